// OpenType bitmap fonts: written by the tool, loaded through FreeType glyph for glyph, listed
// by fc-scan with family, size and charset, and read back.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "formats/formats.h"
#include "formats/otb.h"
#include "formats/set.h"
#include "tests/formats/files.h"
#include "tests/support/scratch.h"
#include "tests/tools/tool.h"
#include "console/machine/bitrows.h"

namespace {

using formats::Font;
using formats_test::Data;
using formats_test::ReadAll;
using tools_test::Tool;
using tools_test::ToolRun;
using ts::ScratchDir;

Font PatternFont(int width, int height, int first, int last) {
  Font f = formats::MakeFont(width, height, first, last);
  for (int code = first; code <= last; ++code)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) f.SetPixel(code, x, y, (x * 5 + y * 3 + code) % 7 < 3);
  return f;
}

std::string Output(const std::string& cmd) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p.get())) > 0;) out.append(buf, n);
  return out;
}

// Every code of the font with a character loads through FreeType as the .set's bitmap: the
// whole cell, its top `ascent` rows above the baseline.
void ExpectFreeTypeSees(const std::string& otb, const Font& f, formats::Encoding e, int ascent) {
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(lib, otb.c_str(), 0, &face), 0);
  EXPECT_FALSE(FT_IS_SCALABLE(face));  // bitmaps only, no outlines
  ASSERT_EQ(face->num_fixed_sizes, 1);
  EXPECT_EQ(face->available_sizes[0].y_ppem, f.Height * 64);
  ASSERT_EQ(FT_Select_Size(face, 0), 0);
  int checked = 0;
  for (int code = f.First; code <= f.Last; ++code) {
    const auto cp = formats::ToUnicode(e, code);
    if (!cp) continue;
    SCOPED_TRACE("code " + std::to_string(code));
    const FT_UInt gid = FT_Get_Char_Index(face, *cp);
    ASSERT_NE(gid, 0u);
    ASSERT_EQ(FT_Load_Glyph(face, gid, FT_LOAD_DEFAULT), 0);
    const FT_GlyphSlot g = face->glyph;
    ASSERT_EQ(g->format, FT_GLYPH_FORMAT_BITMAP);
    ASSERT_EQ(g->bitmap.pixel_mode, FT_PIXEL_MODE_MONO);
    ASSERT_EQ(int(g->bitmap.width), f.Width);
    ASSERT_EQ(int(g->bitmap.rows), f.Height);
    EXPECT_EQ(g->bitmap_left, 0);
    EXPECT_EQ(g->bitmap_top, ascent);
    EXPECT_EQ(g->advance.x, f.Width * 64);
    for (int y = 0; y < f.Height; ++y)
      for (int x = 0; x < f.Width; ++x) {
        const uint8_t byte = g->bitmap.buffer[y * g->bitmap.pitch + x / 8];
        ASSERT_EQ((byte & machine::PixelBit(x)) != 0, f.Pixel(code, x, y)) << "x " << x << " y " << y;
      }
    ++checked;
  }
  EXPECT_GT(checked, 0);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

TEST(Otb, EveryGlyphLoadsInFreeTypeAsTheSetHasIt) {
  ScratchDir s;
  struct Case {
    const char* name;
    Font font;
    formats::Encoding encoding;
  };
  const std::vector<Case> cases = {
      {"normal", formats::LoadSet(Data("normal.set")), formats::Encoding::Danish7},
      {"system", formats::LoadSet(Data("8x8font.SET")), formats::Encoding::Cp865},
      {"wide", PatternFont(17, 9, 0xC0, 0xFF), formats::Encoding::Cp865},
      {"tall", PatternFont(5, 40, 'A', 'C'), formats::Encoding::Danish7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    formats::Report report;
    const int descent = formats::GuessDescent(c.font, c.encoding);
    const std::vector<uint8_t> otb = formats::WriteOtb(c.font, c.encoding, descent, c.name, report);
    EXPECT_TRUE(report.warnings.empty());
    const std::string path = s.File(std::string(c.name) + ".otb");
    formats_test::WriteAll(path, otb);
    ExpectFreeTypeSees(path, c.font, c.encoding, c.font.Height - descent);
  }
}

TEST(Otb, FcScanListsFamilySizeAndCharset) {
  ScratchDir s;
  ASSERT_EQ(Tool({"convert", Data("normal.set"), s.File("Mit Font.otb")}).status, 0);
  const std::string out = Output("fc-scan --format '%{family}|%{pixelsize}|%{scalable}|%{spacing}|%{charset}' '" +
                              s.File("Mit Font.otb") + "' 2>&1");
  // The start-up font in danish7: ASCII but [ \ ] { | } as Æ Ø Å æ ø å.
  EXPECT_EQ(out, "Mit Font|20|False|100|20-5a 5e-7a 7e c5-c6 d8 e5-e6 f8");
}

TEST(Otb, ComesBackWithItsEncodingAndBaseline) {
  ScratchDir s;
  // latin1 is not the default for a font of 0..255: the name table says it, so the codes
  // come back as they were.
  ASSERT_EQ(Tool({"convert", Data("8x8font.SET"), s.File("l1.otb"), "--encoding", "latin1"}).status, 0);
  ASSERT_EQ(Tool({"convert", s.File("l1.otb"), s.File("back.set")}).status, 0);
  EXPECT_EQ(ReadAll(s.File("back.set")), ReadAll(Data("8x8font.SET")));
  // --baseline sets the rows below it; the reader puts the glyphs back in the same cell.
  ASSERT_EQ(Tool({"convert", Data("normal.set"), s.File("b.otb"), "--baseline", "6"}).status, 0);
  const ToolRun info = Tool({"info", s.File("b.otb")});
  EXPECT_NE(info.out.find("baseline: 6 rows"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("cell: 10 x 20"), std::string::npos) << info.out;
}

TEST(Otb, CellsTheStrikeCannotHoldAreRefused) {
  ScratchDir s;
  formats::Report report;
  const Font tall = PatternFont(8, 200, 'A', 'A');
  EXPECT_THROW(formats::WriteOtb(tall, formats::Encoding::Danish7, 0, "t", report), formats::Error);
  // Damaged files: cut anywhere, they are refused or read, never read past their end.
  const std::vector<uint8_t> good =
      formats::WriteOtb(PatternFont(6, 7, 'A', 'E'), formats::Encoding::Danish7, 1, "g", report);
  for (std::size_t n = 0; n < good.size(); n += 5) {
    const std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
    try {
      formats::ReadOtb(cut, "cut.otb");
    } catch (const formats::Error& e) {
      EXPECT_TRUE(e.is_offset) << e.what();
    }
  }
}

}  // namespace
