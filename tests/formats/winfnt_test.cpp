// Windows bitmap fonts: .fnt resources of versions 2 and 3 and a .fon holding several, made
// here byte by byte and read glyph for glyph.
#include <gtest/gtest.h>

#include "formats/formats.h"
#include "formats/winfnt.h"
#include "tests/formats/files.h"
#include "tests/support/drawing.h"
#include "tests/support/scratch.h"
#include "tests/tools/tool.h"
#include "console/machine/bitrows.h"

namespace {

using formats::Font;
using tools_test::Tool;
using tools_test::ToolRun;
using formats_test::WriteAll;
using ts::ScratchDir;

void Put(std::vector<uint8_t>& b, std::size_t at, uint32_t v, int n) {
  if (b.size() < at + std::size_t(n)) b.resize(at + std::size_t(n), 0);
  for (int i = 0; i < n; ++i) b[at + std::size_t(i)] = uint8_t(v >> (8 * i));
}

// A proportional font of codes 'A'..'C': 'A' 3 wide, 'B' 10 wide (two columns of bytes), 'C'
// 1 wide; `height` rows, `ascent` of them above the baseline. Each glyph's top row is full,
// its left column too.
std::vector<uint8_t> Fnt(int version, int height, int ascent, int charset) {
  const int widths[] = {3, 10, 1};
  const std::size_t header = version == 2 ? 118 : 148, entry = version == 2 ? 4 : 6;
  std::vector<uint8_t> b(header + 4 * entry, 0);
  Put(b, 0, uint32_t(version << 8), 2);
  Put(b, 66, 0, 2);  // raster
  Put(b, 74, uint32_t(ascent), 2);
  Put(b, 85, uint32_t(charset), 1);
  Put(b, 86, 0, 2);  // proportional
  Put(b, 88, uint32_t(height), 2);
  Put(b, 95, 'A', 1);
  Put(b, 96, 'C', 1);
  for (int i = 0; i < 3; ++i) {
    const std::size_t at = header + std::size_t(i) * entry;
    Put(b, at, uint32_t(widths[i]), 2);
    const std::size_t bits = b.size();
    Put(b, at + 2, uint32_t(bits), version == 2 ? 2 : 4);
    const int columns = (widths[i] + 7) / 8;
    for (int c = 0; c < columns; ++c)
      for (int y = 0; y < height; ++y) {
        uint8_t v = 0;
        for (int x = c * 8; x < std::min(widths[i], c * 8 + 8); ++x)
          if (y == 0 || x == 0) v |= machine::PixelBit(x);
        b.push_back(v);
      }
  }
  Put(b, 2, uint32_t(b.size()), 4);
  return b;
}

// A 16-bit executable holding the fonts as FONT resources; with `directory`, a FONTDIR resource
// listed before them, as every .fon Windows made has.
std::vector<uint8_t> Fon(const std::vector<std::vector<uint8_t>>& fonts, bool directory = false) {
  std::vector<uint8_t> b(64, 0);
  b[0] = 'M', b[1] = 'Z';
  Put(b, 0x3C, 64, 4);
  const std::size_t ne = 64, table = ne + 64;
  b.resize(table, 0);
  b[ne] = 'N', b[ne + 1] = 'E';
  Put(b, ne + 0x24, uint32_t(table - ne), 2);
  Put(b, table, 4, 2);  // offsets in 16-byte units
  std::size_t type = table + 2;
  if (directory) {  // one entry; what it points at is no font
    Put(b, type, 0x8007, 2);
    Put(b, type + 2, 1, 2);
    Put(b, type + 8, 0, 2);
    Put(b, type + 10, 1, 2);
    type += 8 + 12;
  }
  Put(b, type, 0x8008, 2);
  Put(b, type + 2, uint32_t(fonts.size()), 2);
  std::size_t data = (type + 8 + 12 * fonts.size() + 2 + 15) / 16 * 16;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const std::size_t at = type + 8 + 12 * i;
    Put(b, at, uint32_t(data / 16), 2);
    Put(b, at + 2, uint32_t((fonts[i].size() + 15) / 16), 2);
    Put(b, at + 6, uint32_t(0x8001 + i), 2);
    b.resize(data, 0);
    b.insert(b.end(), fonts[i].begin(), fonts[i].end());
    data = (b.size() + 15) / 16 * 16;
  }
  Put(b, type + 8 + 12 * fonts.size(), 0, 2);
  return b;
}

TEST(WinFnt, VersionsTwoAndThreeReadTheirGlyphsOnTheirBaseline) {
  for (int version : {2, 3}) {
    SCOPED_TRACE("version " + std::to_string(version));
    const std::vector<uint8_t> fnt = Fnt(version, 5, 4, 0);
    EXPECT_TRUE(formats::LooksLikeWinFnt(fnt));
    formats::Report report;
    const Font f = formats::Assemble(formats::ReadWinFont(fnt, "t.fnt"), {}, report);
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_EQ(f.First, 'A');
    EXPECT_EQ(f.Last, 'C');
    EXPECT_EQ(f.Width, 10);  // the widest glyph
    EXPECT_EQ(f.Descent, 1);
    EXPECT_EQ(ts::Drawing(f, 'A'), "###.......\n#.........\n#.........\n#.........\n#.........\n");
    EXPECT_EQ(ts::Drawing(f, 'B'), "##########\n#.........\n#.........\n#.........\n#.........\n");
  }
}

TEST(WinFnt, AFonGivesItsSmallestFontOrTheSizeAskedFor) {
  ScratchDir s;
  WriteAll(s.File("t.fon"), Fon({Fnt(2, 9, 7, 255), Fnt(3, 6, 5, 255)}));
  const ToolRun info = Tool({"info", s.File("t.fon")});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("cell: 10 x 6"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("read as cp437"), std::string::npos) << info.out;  // OEM
  EXPECT_NE(info.err.find("holds fonts 6, 9 pixels high; read the 6"), std::string::npos) << info.err;
  const ToolRun nine = Tool({"info", s.File("t.fon"), "--size", "9"});
  EXPECT_NE(nine.out.find("cell: 10 x 9"), std::string::npos) << nine.out;
  EXPECT_EQ(nine.err, "");
  EXPECT_EQ(Tool({"info", s.File("t.fon"), "--size", "12"}).status, 1);
  // The font directory before the fonts is passed over.
  WriteAll(s.File("d.fon"), Fon({Fnt(2, 9, 7, 255), Fnt(3, 6, 5, 255)}, true));
  const ToolRun dir = Tool({"info", s.File("d.fon"), "--size", "9"});
  ASSERT_EQ(dir.status, 0) << dir.err;
  EXPECT_NE(dir.out.find("cell: 10 x 9"), std::string::npos) << dir.out;
  // A .fnt is told from a raw console font by its header.
  WriteAll(s.File("w.fnt"), Fnt(3, 5, 4, 0));
  const ToolRun w = Tool({"convert", s.File("w.fnt"), s.File("w.set")});
  EXPECT_EQ(w.status, 0) << w.err;
  const ToolRun wi = Tool({"info", s.File("w.fnt")});
  EXPECT_NE(wi.out.find("read as cp1252"), std::string::npos) << wi.out;
}

TEST(WinFnt, TheCharacterSetByteNamesTheCodePage) {
  const struct {
    int charset;
    formats::Encoding page;
    std::size_t warnings;
  } cases[] = {
      {0, formats::Encoding::Cp1252, 0},   {161, formats::Encoding::Cp1253, 0},
      {204, formats::Encoding::Cp1251, 0}, {238, formats::Encoding::Cp1250, 0},
      {222, formats::Encoding::Cp874, 0},  {255, formats::Encoding::Cp437, 0},
      {128, formats::Encoding::Unknown, 1},  // Shift-JIS: two bytes a character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    const formats::SourceFont src = formats::ReadWinFont(Fnt(3, 4, 3, c.charset), "c.fnt");
    EXPECT_EQ(src.declared, c.page);
    EXPECT_EQ(src.warnings.size(), c.warnings);
  }
}

TEST(WinFnt, DamagedFontsAreRefusedWithTheirOffset) {
  const std::vector<uint8_t> good = Fon({Fnt(2, 9, 7, 255), Fnt(3, 6, 5, 238)});
  for (std::size_t n = 0; n < good.size(); n += 3) {
    const std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
    try {
      formats::ReadWinFont(cut, "cut.fon");
    } catch (const formats::Error& e) {
      EXPECT_TRUE(e.is_offset || e.where < 0) << e.what();
    }
  }
  std::vector<uint8_t> vector_font = Fnt(2, 5, 4, 0);
  vector_font[66] = 1;
  EXPECT_THROW(formats::ReadWinFont(vector_font, "v.fnt"), formats::Error);
  std::vector<uint8_t> version1 = Fnt(2, 5, 4, 0);
  version1[1] = 1;
  try {
    formats::ReadWinFont(version1, "1.fnt");
    ADD_FAILURE() << "read";
  } catch (const formats::Error& e) {
    EXPECT_EQ(e.what_wrong, "Windows font version 1.0 (2.0 and 3.0 are read)");
  }
}

}  // namespace
