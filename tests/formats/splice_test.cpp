// Glyphs spliced into the file they were read from: the file's bytes kept but for the bitmaps
// of the glyphs edited, in the file's own line ends and hex case; a box grown only where the
// glyph's pixels need it; what a format cannot hold refused.
#include "formats/splice.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <fstream>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/bdf.h"
#include "formats/hex.h"
#include "formats/otb.h"
#include "formats/pcf.h"
#include "formats/psf.h"
#include "formats/winfnt.h"
#include "formats/yaff.h"
#include "tests/support/shell.h"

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
    std::string font_box = "FONTBOUNDINGBOX 8 4 0 0";
  };
  const Case cases[] = {
      {"in its box: the BBX line as it stood", Drawn(1, 0, {"#.", "##"}),
       "BBX  2 2 1 0\r\nBITMAP\r\n80\r\nc0\r\n"},
      {"a pixel above and right of it: the box takes it in", Drawn(1, 0, {"..#", "#..", "##."}),
       "BBX 3 3 1 0\r\nBITMAP\r\n20\r\n80\r\nc0\r\n"},
      {"a pixel below the font's box: the font's box takes it in too", Drawn(1, -1, {"#.", "##", "#."}),
       "BBX 2 3 1 -1\r\nBITMAP\r\n80\r\nc0\r\n80\r\n", "FONTBOUNDINGBOX 8 5 0 -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<GlyphEdit> edits = {{0, c.glyph}};
    const std::string out = Text(formats::SpliceGlyphs(formats::kBdfFormat, Bytes(kBdf), edits));
    std::string want = kBdf;
    const std::size_t at = want.find("BBX  2 2 1 0");
    want.replace(at, want.find("ENDCHAR", at) - at, c.record);
    want.replace(want.find("FONTBOUNDINGBOX 8 4 0 0"), 23, c.font_box);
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

TEST(Splice, AYaffGlyphKeepsTheFileAsItIsAndStatesItsBearingsWhenItsBoxGrows) {
  const std::string yaff =
      "# kept\r\nshift-up: -1\r\n\r\nu+0061:\r\n  @.\r\n  .@\r\n\r\n"
      "u+0062:\r\n  @@\r\n\r\n  right-bearing: 1\r\n  tag: kept\r\n";
  struct Case {
    const char* what;
    std::size_t index;
    SourceGlyph glyph;
    std::string want;
  };
  const Case cases[] = {
      {"in its box: its rows alone", 0, Drawn(0, -1, {"..", "##"}),
       "# kept\r\nshift-up: -1\r\n\r\nu+0061:\r\n  ..\r\n  @@\r\n\r\n"
       "u+0062:\r\n  @@\r\n\r\n  right-bearing: 1\r\n  tag: kept\r\n"},
      {"grown, no bearings of its own yet: they follow its rows", 0, Drawn(0, -1, {"..#", "#..", ".#."}),
       "# kept\r\nshift-up: -1\r\n\r\nu+0061:\r\n  ..@\r\n  @..\r\n  .@.\r\n\r\n"
       "  left-bearing: 0\r\n  shift-up: 0\r\n  right-bearing: -1\r\n\r\n"
       "u+0062:\r\n  @@\r\n\r\n  right-bearing: 1\r\n  tag: kept\r\n"},
      {"grown, its own bearings replaced and its other properties kept", 1, Drawn(-1, -1, {"###"}),
       "# kept\r\nshift-up: -1\r\n\r\nu+0061:\r\n  @.\r\n  .@\r\n\r\n"
       "u+0062:\r\n  @@@\r\n\r\n  tag: kept\r\n  left-bearing: -1\r\n  shift-up: 0\r\n  right-bearing: 1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SourceGlyph g = c.glyph;
    g.chars = {c.index == 0 ? U'a' : U'b'};
    g.advance = c.index == 0 ? 2 : 3;  // as read
    const std::vector<GlyphEdit> edits = {{c.index, g}};
    const std::string out = Text(formats::SpliceGlyphs(formats::kYaffFormat, Bytes(yaff), edits));
    EXPECT_EQ(out, c.want);
    // Read back: the glyph edited where it was drawn, advancing as before.
    const formats::SourceFont back = formats::ReadYaff(out, "back");
    const SourceGlyph& b = back.glyphs[c.index];
    EXPECT_EQ(b.advance, g.advance);
    EXPECT_EQ(b.left, c.glyph.left);
    EXPECT_EQ(b.bottom, c.glyph.bottom);
    EXPECT_EQ(b.bits, c.glyph.bits);
  }
}

TEST(Splice, AYaffGlyphGrownAtTheFilesEndOrBeforeABlankLineOfSpacesReadsBack) {
  // Glyph a is followed by a "blank" line of spaces, b ends the file without a line end.
  const std::string yaff = "u+0061:\n  @.\n  \nu+0062:\n  @@";
  for (std::size_t index : {0u, 1u}) {
    SCOPED_TRACE(index);
    SourceGlyph g = Drawn(0, 0, {"..#", "#.."});
    g.advance = 2;
    const std::vector<GlyphEdit> edits = {{index, g}};
    const std::string out = Text(formats::SpliceGlyphs(formats::kYaffFormat, Bytes(yaff), edits));
    const formats::SourceFont back = formats::ReadYaff(out, "back");
    ASSERT_EQ(back.glyphs.size(), 2u);
    EXPECT_EQ(back.glyphs[index].bits, g.bits);
    EXPECT_EQ(back.glyphs[index].advance, 2);
    EXPECT_EQ(out.substr(0, index == 0 ? 0 : 14), yaff.substr(0, index == 0 ? 0 : 14));
  }
}

TEST(Splice, AWindowsGlyphIsItsBitmapInPlaceAndAPixelPastItsAdvanceIsRefused) {
  // Two glyphs, 3 and 5 wide, 4 high, the baseline at the bottom.
  formats::Font f = formats::MakeFont(5, 4, 65, 66);
  f.Metrics = {{0, 0, 3, 4, 3, true}, {0, 0, 5, 4, 5, true}};
  f.Descent = 0;
  formats::Report report;
  const std::vector<uint8_t> fnt = formats::WriteFnt(f, formats::Encoding::Cp1252, 0, "t", report);
  const std::vector<GlyphEdit> edits = {{0, Drawn(0, 0, {"#..", "...", "...", "..#"})}};
  const std::vector<uint8_t> out = formats::SpliceGlyphs(formats::kWinFormat, fnt, edits);
  ASSERT_EQ(out.size(), fnt.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < out.size(); ++i) differ += out[i] != fnt[i];
  EXPECT_EQ(differ, 2u);  // the glyph's top and bottom rows, one byte each
  const formats::SourceFont back = formats::ReadWinFont(out, "back");
  EXPECT_EQ(back.glyphs[0].bits, edits[0].glyph.bits);
  EXPECT_EQ(back.glyphs[1].bits, formats::ReadWinFont(fnt, "fnt").glyphs[1].bits);

  const std::vector<GlyphEdit> past = {{0, Drawn(3, 0, {"#"})}};
  try {
    formats::SpliceGlyphs(formats::kWinFormat, fnt, past);
    ADD_FAILURE() << "no refusal";
  } catch (const formats::SpliceError& e) {
    EXPECT_EQ(e.kind, formats::SpliceError::Kind::OutsideCell);
  }
}

TEST(Splice, APcfGlyphGrownPastWhatCompressedMetricsHoldIsWrittenUncompressed) {
  ts::ScratchDir s;
  const std::string bdf =
      "STARTFONT 2.1\nFONT -t-t-Medium-R-Normal--4-40-75-75-P-40-ISO10646-1\nSIZE 4 75 75\n"
      "FONTBOUNDINGBOX 2 4 0 0\nSTARTPROPERTIES 4\nFONT_ASCENT 4\nFONT_DESCENT 0\n"
      "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\n"
      "CHARS 2\n"
      "STARTCHAR a\nENCODING 97\nSWIDTH 1000 0\nDWIDTH 4 0\nBBX 2 4 0 0\nBITMAP\n80\n40\n80\n40\nENDCHAR\n"
      "STARTCHAR b\nENCODING 98\nSWIDTH 750 0\nDWIDTH 3 0\nBBX 2 4 0 0\nBITMAP\nC0\n00\nC0\n00\nENDCHAR\n"
      "ENDFONT\n";
  std::ofstream(s.File("t.bdf"), std::ios::binary) << bdf;
  ASSERT_EQ(ts::RunInFolder(s.path(), "bdftopcf -o t.pcf t.bdf").status, 0);
  const std::string pcf_text = ts::ReadAll(s.File("t.pcf"));
  const std::vector<uint8_t> pcf(pcf_text.begin(), pcf_text.end());
  // The metrics table's format in the table of contents: compressed (0x100) or not.
  auto metrics_format = [](const std::vector<uint8_t>& b) {
    auto le = [&](std::size_t at) {
      return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    for (uint32_t i = 0; i < le(4); ++i)
      if (le(8 + 16 * i) == 4u) return le(8 + 16 * i + 4) & 0xFFFFFF00u;
    return 0xFFFFFFFFu;
  };
  ASSERT_EQ(metrics_format(pcf), 0x100u);
  const formats::SourceFont was = formats::ReadPcf(pcf, "t.pcf");
  ASSERT_EQ(was.glyphs.size(), 2u);
  // Glyph a with a pixel 200 columns right of its origin: a box 201 wide, its advance kept.
  SourceGlyph g = was.glyphs[0];
  SourceGlyph wide;
  formats::Reframe(g, 0, 0, 201, 4, wide);
  wide.SetPixel(200, 0, true);
  const std::vector<GlyphEdit> edits = {{0, wide}};
  const std::vector<uint8_t> out = formats::SpliceGlyphs(formats::kPcfFormat, pcf, edits);
  EXPECT_EQ(metrics_format(out), 0u);
  const formats::SourceFont is = formats::ReadPcf(out, "out.pcf");
  ASSERT_EQ(is.glyphs.size(), 2u);
  const SourceGlyph& a = is.glyphs[0];
  EXPECT_EQ(a.width, 201);
  EXPECT_EQ(a.left, 0);
  EXPECT_EQ(a.advance, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 201; ++x) EXPECT_EQ(a.Pixel(x, y), wide.Pixel(x, y)) << x << "," << y;
  EXPECT_EQ(is.glyphs[1].bits, was.glyphs[1].bits);
  EXPECT_EQ(is.glyphs[1].advance, was.glyphs[1].advance);
  // FreeType sees the same: the pixel 200 right of the origin, the advance 4.
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(lib, out.data(), FT_Long(out.size()), 0, &face), 0);
  ASSERT_EQ(FT_Select_Size(face, 0), 0);
  ASSERT_EQ(FT_Load_Char(face, 'a', FT_LOAD_DEFAULT), 0);
  EXPECT_EQ(face->glyph->bitmap.width, 201u);
  EXPECT_EQ(face->glyph->bitmap_left, 0);
  EXPECT_EQ(face->glyph->advance.x, 4 * 64);
  EXPECT_NE(face->glyph->bitmap.buffer[200 / 8] & (0x80 >> (200 % 8)), 0);
  ASSERT_EQ(FT_Load_Char(face, 'b', FT_LOAD_DEFAULT), 0);
  EXPECT_EQ(face->glyph->advance.x, 3 * 64);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  // Written again, from the file as it now is, the glyph as it was: the bitmap shrinks back.
  const std::vector<GlyphEdit> back = {{0, g}};
  const formats::SourceFont again =
      formats::ReadPcf(formats::SpliceGlyphs(formats::kPcfFormat, out, back), "again.pcf");
  EXPECT_EQ(again.glyphs[0].width, 201);  // a box does not shrink
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 201; ++x) EXPECT_EQ(again.glyphs[0].Pixel(x, y), g.Pixel(x, y)) << x;
}

// The glyphs FreeType gives for a font in memory, by glyph index: the pixels set against the
// origin (x right, y up) and the advance.
std::map<unsigned, std::pair<std::set<std::pair<int, int>>, long>> SeenByFreeType(
    const std::vector<uint8_t>& font) {
  std::map<unsigned, std::pair<std::set<std::pair<int, int>>, long>> seen;
  FT_Library lib = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  EXPECT_EQ(FT_New_Memory_Face(lib, font.data(), FT_Long(font.size()), 0, &face), 0);
  if (face != nullptr) {
    EXPECT_EQ(FT_Select_Size(face, 0), 0);
    for (FT_Long gid = 0; gid < face->num_glyphs; ++gid) {
      EXPECT_EQ(FT_Load_Glyph(face, FT_UInt(gid), FT_LOAD_DEFAULT), 0) << gid;
      const FT_GlyphSlot g = face->glyph;
      auto& [pixels, advance] = seen[unsigned(gid)];
      advance = g->advance.x;
      for (unsigned y = 0; y < g->bitmap.rows; ++y)
        for (unsigned x = 0; x < g->bitmap.width; ++x)
          if (g->bitmap.buffer[int(y) * g->bitmap.pitch + int(x / 8)] & (0x80 >> (x % 8)))
            pixels.insert({g->bitmap_left + int(x), g->bitmap_top - 1 - int(y)});
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return seen;
}

TEST(Splice, AnOtbOfOneCellGivesAGlyphGrownPastItAnImageOfItsOwn) {
  // The writer's strike of cells (index format 2, image format 5): glyphs A..E, 4 x 4.
  formats::Font f = formats::MakeFont(4, 4, 65, 69);
  for (int c = 65; c <= 69; ++c) f.SetPixel(c, c - 65 < 4 ? c - 65 : 0, c - 65 < 4 ? c - 65 : 3, true);
  formats::Report report;
  const std::vector<uint8_t> otb = formats::WriteOtb(f, formats::Encoding::Latin1, 1, "t", report);
  const formats::SourceFont was = formats::ReadOtb(otb, "t.otb");
  ASSERT_EQ(was.glyphs.size(), 5u);
  // C, the middle one, with a pixel right of its cell and one above it.
  SourceGlyph c;
  formats::Reframe(was.glyphs[2], 0, -1, 5, 5, c);
  c.SetPixel(4, 0, true);
  const std::vector<GlyphEdit> edits = {{2, c}};
  const std::vector<uint8_t> out = formats::SpliceGlyphs(formats::kOtbFormat, otb, edits);
  const auto before = SeenByFreeType(otb), after = SeenByFreeType(out);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [gid, g] : before) {
    SCOPED_TRACE(gid);
    EXPECT_EQ(after.at(gid).second, g.second);
    if (gid != 3) {  // glyph 0 is .notdef
      EXPECT_EQ(after.at(gid).first, g.first);
      continue;
    }
    std::set<std::pair<int, int>> want = g.first;
    want.insert({4, 3});
    EXPECT_EQ(after.at(gid).first, want);
  }
  // Read back by the reader, in the same order, the others as they were.
  const formats::SourceFont is = formats::ReadOtb(out, "out.otb");
  ASSERT_EQ(is.glyphs.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    if (i == 2) continue;
    EXPECT_EQ(is.glyphs[i].bits, was.glyphs[i].bits) << i;
  }
  EXPECT_EQ(is.glyphs[2].width, 5);
  EXPECT_EQ(is.glyphs[2].height, 5);
}

}  // namespace
