// Glyphs spliced into the file they were read from: the file's bytes kept but for the bitmaps
// of the glyphs edited, in the file's own line ends and hex case; a box grown only where the
// glyph's pixels need it; what a format cannot hold refused.
#include "formats/splice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/bdf.h"
#include "formats/hex.h"
#include "formats/psf.h"

namespace {

using formats::GlyphEdit;
using formats::SourceGlyph;

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}
std::string Text(const std::vector<uint8_t>& b) {
  return {b.begin(), b.end()};
}

// A glyph drawn in rows of '#' and '.', top first, its bottom-left pixel at (left, bottom).
SourceGlyph Drawn(int left, int bottom, const std::vector<std::string>& rows) {
  SourceGlyph g;
  g.width = int(rows[0].size());
  g.height = int(rows.size());
  g.left = left;
  g.bottom = bottom;
  g.bits.assign(std::size_t(g.RowBytes() * g.height), 0);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) g.SetPixel(x, y, rows[std::size_t(y)][std::size_t(x)] == '#');
  return g;
}

const std::string kBdf =
    "STARTFONT 2.1\r\nCOMMENT kept\r\nFONTBOUNDINGBOX 8 4 0 0\r\nCHARS 2\r\n"
    "STARTCHAR a\r\nENCODING 97\r\nDWIDTH 8 0\r\nBBX  2 2 1 0\r\nBITMAP\r\nc0\r\n40\r\nENDCHAR\r\n"
    "STARTCHAR b\r\nENCODING 98\r\nDWIDTH 8 0\r\nBBX 2 2 0 0\r\nBITMAP\r\n80\r\n40\r\nENDCHAR\r\n"
    "ENDFONT\r\n";

TEST(Splice, ABdfGlyphKeepsItsLineEndsAndCaseAndGrowsItsBoxOnlyForItsPixels) {
  struct Case {
    const char* what;
    SourceGlyph glyph;
    std::string record;  // glyph 0's record as written
  };
  const Case cases[] = {
      {"in its box: the BBX line as it stood", Drawn(1, 0, {"#.", "##"}),
       "BBX  2 2 1 0\r\nBITMAP\r\n80\r\nc0\r\n"},
      {"a pixel above and right of it: the box takes it in", Drawn(1, 0, {"..#", "#..", "##."}),
       "BBX 3 3 1 0\r\nBITMAP\r\n20\r\n80\r\nc0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<GlyphEdit> edits = {{0, c.glyph}};
    const std::string out = Text(formats::SpliceGlyphs(formats::kBdfFormat, Bytes(kBdf), edits));
    std::string want = kBdf;
    const std::size_t at = want.find("BBX  2 2 1 0");
    want.replace(at, want.find("ENDCHAR", at) - at, c.record);
    EXPECT_EQ(out, want);
  }
}

TEST(Splice, AHexGlyphGrowsToTheWidthItsPixelsNeedAndNoOtherLineChanges) {
  const std::string zeros(32, '0');
  const std::string hex = "# a comment\n0041:" + zeros + "\n0042:" + zeros + "\n";
  SourceGlyph g;
  g.width = 10;
  g.height = 16;
  g.bottom = -2;
  g.bits.assign(std::size_t(g.RowBytes() * g.height), 0);
  g.SetPixel(9, 0, true);  // beyond the eighth column of the top row
  const std::vector<GlyphEdit> edits = {{1, g}};
  const std::string out = Text(formats::SpliceGlyphs(formats::kHexFormat, Bytes(hex), edits));
  EXPECT_EQ(out, "# a comment\n0041:" + zeros + "\n0042:0040" + std::string(60, '0') + "\n");

  // A pixel below the 16 rows of a .hex glyph cannot be written.
  SourceGlyph low = Drawn(0, -3, {"#"});
  const std::vector<GlyphEdit> too_low = {{0, low}};
  try {
    formats::SpliceGlyphs(formats::kHexFormat, Bytes(hex), too_low);
    ADD_FAILURE() << "no refusal";
  } catch (const formats::SpliceError& e) {
    EXPECT_EQ(e.kind, formats::SpliceError::Kind::OutsideCell);
    EXPECT_EQ(e.index, 0u);
  }
}

TEST(Splice, APsfGlyphIsItsBytesAndAnIndexPastTheFontIsRefused) {
  // PSF1: 256 glyphs of 8 x 2, no table.
  std::vector<uint8_t> psf = {0x36, 0x04, 0x00, 0x02};
  psf.resize(4 + 256 * 2, 0x11);
  const std::vector<GlyphEdit> edits = {{3, Drawn(0, 0, {"#.......", "........"})}};
  std::vector<uint8_t> want = psf;
  want[4 + 6] = 0x80;
  want[4 + 7] = 0x00;
  EXPECT_EQ(formats::SpliceGlyphs(formats::kPsfFormat, psf, edits), want);

  const std::vector<GlyphEdit> past = {{256, Drawn(0, 0, {"#"})}};
  EXPECT_THROW(formats::SpliceGlyphs(formats::kPsfFormat, psf, past), formats::SpliceError);
}

}  // namespace
