// Glyph boxes, origins, advances and the font's properties, carried from the formats that have
// them to those that hold them, as FreeType reads both; and the BDF reader's own cases.
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H

#include <algorithm>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "formats/bdf.h"
#include "formats/formats.h"
#include "tests/support/scratch.h"
#include "tests/tools/tool.h"

namespace {

using tools_test::Tool;
using tools_test::ToolRun;
using tools_test::WriteAll;
using ts::ScratchDir;

// A proportional font with a glyph reaching left of its origin: A's box starts at x -1 and it
// advances 6; i is 1 wide after a bearing of 1 and advances 3; the space has no raster.
constexpr const char* kMetricsBdf = R"(STARTFONT 2.1
FONT -Test-Lean-Bold-I-Normal--8-80-75-75-P-50-ISO10646-1
SIZE 8 75 75
FONTBOUNDINGBOX 7 9 -1 -2
STARTPROPERTIES 12
FOUNDRY "Test"
FAMILY_NAME "Lean Sans"
WEIGHT_NAME "Bold"
SLANT "I"
PIXEL_SIZE 8
SPACING "P"
COPYRIGHT "Copyright 2026 a ""quoted"" maker"
NOTICE "Free to use"
FONT_ASCENT 7
FONT_DESCENT 2
CHARSET_REGISTRY "ISO10646"
CHARSET_ENCODING "1"
ENDPROPERTIES
CHARS 4
STARTCHAR space
ENCODING 32
SWIDTH 480 0
DWIDTH 4 0
BBX 0 0 0 0
BITMAP
ENDCHAR
STARTCHAR A
ENCODING 65
SWIDTH 720 0
DWIDTH 6 0
BBX 7 7 -1 0
BITMAP
10
28
44
82
FE
82
82
ENDCHAR
STARTCHAR i
ENCODING 105
SWIDTH 360 0
DWIDTH 3 0
BBX 1 6 1 0
BITMAP
80
00
80
80
80
80
ENDCHAR
STARTCHAR g
ENCODING 103
SWIDTH 600 0
DWIDTH 5 0
BBX 4 6 0 -2
BITMAP
70
90
90
70
10
E0
ENDCHAR
ENDFONT
)";

// One glyph as FreeType gives it: its rows of pixels, its offsets and advance.
struct Seen {
  std::vector<std::string> rows;
  int left = 0, top = 0, advance = 0;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
  *os << "left " << s.left << " top " << s.top << " advance " << s.advance;
  for (const std::string& r : s.rows) *os << " " << r;
}

struct Face {
  std::map<FT_ULong, Seen> glyphs;
  std::map<std::string, std::string> properties;  // BDF and PCF fonts' string properties
};

Face FreeTypeReads(const std::string& path) {
  Face out;
  FT_Library lib = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  EXPECT_EQ(FT_New_Face(lib, path.c_str(), 0, &face), 0) << path;
  if (!face) return out;
  EXPECT_EQ(FT_Select_Size(face, 0), 0);
  // A Windows font's one charmap is its own codes, which FreeType does not select itself.
  if (!face->charmap && face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
  for (const char* name : {"FAMILY_NAME", "WEIGHT_NAME", "SLANT", "FOUNDRY", "COPYRIGHT",
                           "NOTICE", "SPACING"}) {
    BDF_PropertyRec p;
    if (FT_Get_BDF_Property(face, name, &p) == 0 && p.type == BDF_PROPERTY_TYPE_ATOM && p.u.atom)
      out.properties[name] = p.u.atom;
  }
  BDF_PropertyRec size;
  if (FT_Get_BDF_Property(face, "PIXEL_SIZE", &size) == 0)
    out.properties["PIXEL_SIZE"] = std::to_string(size.type == BDF_PROPERTY_TYPE_INTEGER ? size.u.integer : int(size.u.cardinal));
  FT_UInt gid = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &gid); gid != 0; c = FT_Get_Next_Char(face, c, &gid)) {
    EXPECT_EQ(FT_Load_Glyph(face, gid, FT_LOAD_DEFAULT), 0);
    const FT_GlyphSlot g = face->glyph;
    Seen s;
    s.left = g->bitmap_left;
    s.top = g->bitmap_top;
    s.advance = int(g->advance.x >> 6);
    for (unsigned y = 0; y < g->bitmap.rows; ++y) {
      std::string row;
      for (unsigned x = 0; x < g->bitmap.width; ++x)
        row += (g->bitmap.buffer[y * unsigned(g->bitmap.pitch) + x / 8] & (0x80 >> (x % 8))) ? '#' : '.';
      s.rows.push_back(row);
    }
    out.glyphs[c] = s;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return out;
}

// BDF -> each format that keeps metrics -> BDF: FreeType reads every step as it reads the source
// (OpenType has no place for all the X11 properties).
class KeepsMetrics : public testing::TestWithParam<const char*> {};

TEST_P(KeepsMetrics, FreeTypeReadsTheSourceAgain) {
  ScratchDir s;
  WriteAll(s.File("lean.bdf"), std::string(kMetricsBdf));
  const Face source = FreeTypeReads(s.File("lean.bdf"));
  ASSERT_EQ(source.glyphs.size(), 4u);
  ASSERT_EQ(source.glyphs.at('A').left, -1);
  const std::string mid = s.File(std::string("mid.") + GetParam());
  const ToolRun there = Tool({"convert", s.File("lean.bdf"), mid, "--encoding", "latin1"});
  ASSERT_EQ(there.status, 0) << there.err;
  if (std::string(GetParam()) != "yaff") {  // FreeType reads no yaff
    EXPECT_EQ(FreeTypeReads(mid).glyphs, source.glyphs);
  }
  const ToolRun back = Tool({"convert", mid, s.File("back.bdf")});
  ASSERT_EQ(back.status, 0) << back.err;
  const Face again = FreeTypeReads(s.File("back.bdf"));
  EXPECT_EQ(again.glyphs, source.glyphs);
  if (std::string(GetParam()) != "otb") {
    EXPECT_EQ(again.properties, source.properties);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, KeepsMetrics, testing::Values("bdf", "pcf", "otb", "yaff"));

// A PCF from bdftopcf, converted to BDF, is what FreeType reads in the PCF; fontconfig names the
// PCF written as the source's family, weight and slant.
TEST(KeepsMetrics, PcfToBdfAndFontconfig) {
  ScratchDir s;
  WriteAll(s.File("lean.bdf"), std::string(kMetricsBdf));
  ASSERT_EQ(std::system(("bdftopcf -o '" + s.File("ref.pcf") + "' '" + s.File("lean.bdf") + "'").c_str()), 0);
  const ToolRun r = Tool({"convert", s.File("ref.pcf"), s.File("back.bdf")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FreeTypeReads(s.File("back.bdf")).glyphs, FreeTypeReads(s.File("ref.pcf")).glyphs);

  ASSERT_EQ(Tool({"convert", s.File("lean.bdf"), s.File("lean.pcf"), "--encoding", "latin1"}).status, 0);
  const std::string scan = s.File("scan.txt");
  ASSERT_EQ(std::system(("fc-scan --format '%{family}|%{weight}|%{slant}|%{pixelsize}' '" +
                         s.File("lean.pcf") + "' > '" + scan + "'").c_str()), 0);
  const std::vector<uint8_t> seen = tools_test::ReadAll(scan);
  EXPECT_EQ(std::string(seen.begin(), seen.end()), "Lean Sans|200|100|8");  // bold, italic
}

// The ink of a glyph against its origin (x right, y up) and its advance: what a format that
// keeps no box (a Windows font's glyphs are their advance wide and the cell high) must keep.
std::map<FT_ULong, std::pair<std::set<std::pair<int, int>>, int>> Ink(const Face& face) {
  std::map<FT_ULong, std::pair<std::set<std::pair<int, int>>, int>> out;
  for (const auto& [c, g] : face.glyphs) {
    auto& ink = out[c];
    ink.second = g.advance;
    for (std::size_t y = 0; y < g.rows.size(); ++y)
      for (std::size_t x = 0; x < g.rows[y].size(); ++x)
        if (g.rows[y][x] == '#') ink.first.emplace(g.left + int(x), g.top - int(y));
  }
  return out;
}

// A .fon and a .fnt written from a proportional BDF: FreeType finds the same ink and advances.
TEST(KeepsMetrics, WindowsFontsWrittenAsFreeTypeReadsThem) {
  std::string upright = kMetricsBdf;  // A without its bearing: a .fnt has none
  upright.replace(upright.find("DWIDTH 6 0\nBBX 7 7 -1 0"), 23, "DWIDTH 7 0\nBBX 7 7 0 0");
  ScratchDir s;
  WriteAll(s.File("up.bdf"), upright);
  const Face source = FreeTypeReads(s.File("up.bdf"));
  for (const char* out : {"up.fon", "up.win"}) {
    const ToolRun r = Tool({"convert", s.File("up.bdf"), s.File(out), "--encoding", "cp1252"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << out;
    const Face written = FreeTypeReads(s.File(out));
    auto ink = Ink(written);
    std::erase_if(ink, [&](const auto& kv) { return !source.glyphs.contains(kv.first); });
    EXPECT_EQ(ink, Ink(source)) << out;
    // The codes between the glyphs show the default character, the space.
    EXPECT_EQ(Ink(written).at('B'), Ink(source).at(' ')) << out;
  }
}

// A cell format takes the union of the glyphs and says what it widened and shifted.
TEST(KeepsMetrics, ACellFormatSaysHowItReducedTheFont) {
  ScratchDir s;
  WriteAll(s.File("lean.bdf"), std::string(kMetricsBdf));
  const ToolRun r = Tool({"convert", s.File("lean.bdf"), s.File("lean.psf"), "--encoding", "latin1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("one cell of 7x9: 4 of 4 glyphs advance other than 7 pixels and now advance 7; glyphs reaching 1 pixels left of their origin are moved right by 1"), std::string::npos) << r.err;
  const ToolRun info = Tool({"info", s.File("lean.bdf"), "--encoding", "latin1"});
  EXPECT_NE(info.out.find("properties: family \"Lean Sans\", weight \"Bold\", slant \"I\""), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("glyph metrics: each glyph's box and advance (advances 3..6; the origin 1 columns"), std::string::npos) << info.out;
}

// head's dates: SOURCE_DATE_EPOCH's time (seconds since 1970) as OpenType counts it (since 1904).
TEST(KeepsMetrics, AnOpenTypeFontIsDatedBySourceDateEpoch) {
  ScratchDir s;
  WriteAll(s.File("lean.bdf"), std::string(kMetricsBdf));
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  const ToolRun r = Tool({"convert", s.File("lean.bdf"), s.File("lean.otb"), "--encoding", "latin1"});
  unsetenv("SOURCE_DATE_EPOCH");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> otb = tools_test::ReadAll(s.File("lean.otb"));
  std::size_t head = 0;
  for (std::size_t i = 0; i < (std::size_t(otb[4]) << 8 | otb[5]); ++i)
    if (std::string(otb.begin() + std::ptrdiff_t(12 + 16 * i), otb.begin() + std::ptrdiff_t(16 + 16 * i)) == "head")
      for (int k = 0; k < 4; ++k) head = head << 8 | otb[12 + 16 * i + 8 + std::size_t(k)];
  ASSERT_NE(head, 0u);
  for (std::size_t date : {head + 20, head + 28}) {  // created, modified
    uint64_t v = 0;
    for (int k = 0; k < 8; ++k) v = v << 8 | otb[date + std::size_t(k)];
    EXPECT_EQ(v, 1700000000u + 2082844800u);
  }
}

// The BDF reader's cases: each a file and what comes of it.
struct BdfCase {
  const char* what;
  std::string text;
  const char* message;  // in the error or a warning; "" none
  bool refused;
};

std::string Glyphs(const std::string& chars, int count) {
  return "STARTFONT 2.1\nFONTBOUNDINGBOX 1 1 0 0\nCHARS " + std::to_string(count) + "\n" + chars +
         "ENDFONT\n";
}
std::string Glyph(int code) {
  return "STARTCHAR g\nENCODING " + std::to_string(code) + "\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n";
}

TEST(BdfReader, CommentsEncodingsAndDamage) {
  const std::vector<BdfCase> cases = {
      {"comments before STARTFONT", "COMMENT made by hand\nCOMMENT two\n" + Glyphs(Glyph(65), 1), "", false},
      {"one code twice", Glyphs(Glyph(65) + Glyph(66) + Glyph(65), 3), ":16: glyph \"g\" has ENCODING 65 again (first at line 4)", false},
      {"ENCODING twice in a glyph", Glyphs("STARTCHAR g\nENCODING 65\nENCODING 66\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n", 1), ":6: glyph \"g\" has a second ENCODING", true},
      {"no STARTFONT", "COMMENT only\nFONTBOUNDINGBOX 1 1 0 0\n", "starts with STARTFONT", true},
      {"bitmap short", Glyphs("STARTCHAR g\nENCODING 65\nBBX 1 2 0 0\nBITMAP\n80\nENDCHAR\n", 1), "has 1 rows, its BBX says 2", true},
      {"not hex", Glyphs("STARTCHAR g\nENCODING 65\nBBX 1 1 0 0\nBITMAP\nG0\nENDCHAR\n", 1), "is not hex", true},
      {"not a number", Glyphs("STARTCHAR g\nENCODING 6x\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n", 1), "\"6x\" is not a number", true},
  };
  for (const BdfCase& c : cases) {
    ScratchDir s;
    WriteAll(s.File("c.bdf"), c.text);
    const ToolRun r = Tool({"convert", s.File("c.bdf"), s.File("c.set")});
    EXPECT_EQ(r.status != 0, c.refused) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
  }
}

// Glyphs a conversion drops are not decoded: a bad bitmap outside --range is passed over, the
// same inside it refused.
TEST(BdfReader, GlyphsOutsideTheRangeAreNotDecoded) {
  const std::string bad = "STARTCHAR bad\nENCODING 233\nBBX 1 1 0 0\nBITMAP\nZZ\nENDCHAR\n";
  ScratchDir s;
  WriteAll(s.File("r.bdf"), Glyphs(Glyph(65) + bad, 2));
  EXPECT_EQ(Tool({"convert", s.File("r.bdf"), s.File("r.set"), "--range", "32-127"}).status, 0);
  EXPECT_NE(Tool({"convert", s.File("r.bdf"), s.File("r.set")}).status, 0);
}

}  // namespace

namespace {

// A PSF2 of 8x1 glyphs, each listing its characters (UTF-8) in the table.
std::vector<uint8_t> Psf2(const std::vector<std::pair<uint8_t, std::string>>& glyphs) {
  std::vector<uint8_t> b = {0x72, 0xB5, 0x4A, 0x86};
  for (uint32_t v : {0u, 32u, 1u, uint32_t(glyphs.size()), 1u, 1u, 8u})
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  for (const auto& g : glyphs) b.push_back(g.first);
  for (const auto& g : glyphs) {
    b.insert(b.end(), g.second.begin(), g.second.end());
    b.push_back(0xFF);
  }
  return b;
}

// The table entry of glyph `position` in a PSF2 of 8x1 glyphs.
std::string TableEntry(const std::vector<uint8_t>& psf, std::size_t glyphs, std::size_t position) {
  std::size_t at = 32 + glyphs;
  for (std::size_t i = 0; i < position; ++i) at = std::size_t(std::find(psf.begin() + std::ptrdiff_t(at), psf.end(), 0xFF) - psf.begin()) + 1;
  const auto end = std::find(psf.begin() + std::ptrdiff_t(at), psf.end(), 0xFF);
  return std::string(psf.begin() + std::ptrdiff_t(at), end);
}

TEST(PsfTable, AGlyphOfSeveralCharactersListsThemAllWhenWritten) {
  ScratchDir s;
  // A serves Greek Alpha and Cyrillic A, B Greek Beta; each character once in the file written.
  WriteAll(s.File("in.psf"), Psf2({{0x81, "A\u0391\u0410"}, {0x42, "B\u0392"}, {0x00, " "}}));
  ASSERT_EQ(Tool({"convert", s.File("in.psf"), s.File("out.psf"), "--encoding", "cp437"}).status, 0);
  const std::vector<uint8_t> out = tools_test::ReadAll(s.File("out.psf"));
  EXPECT_EQ(TableEntry(out, 256, 'A'), "A\u0391\u0410");
  EXPECT_EQ(TableEntry(out, 256, 'B'), "B\u0392");
  EXPECT_EQ(out[32 + 'A'], 0x81);
  // Read again, the font is the same, its table too.
  ASSERT_EQ(Tool({"convert", s.File("out.psf"), s.File("again.psf"), "--encoding", "cp437"}).status, 0);
  EXPECT_EQ(tools_test::ReadAll(s.File("again.psf")), out);
}

TEST(PsfTable, APsf1Of512GlyphsGoesByItsTable) {
  std::vector<uint8_t> b = {0x36, 0x04, 0x03, 0x01};  // 512 glyphs, a table, 1 row
  for (int i = 0; i < 512; ++i) b.push_back(i == 300 ? 0xF0 : 0x00);
  for (int i = 0; i < 512; ++i) {
    const unsigned cp = i == 300 ? 'Q' : i == 32 ? ' ' : 0xFFFF;
    if (cp != 0xFFFF) b.push_back(uint8_t(cp)), b.push_back(0);
    b.push_back(0xFF), b.push_back(0xFF);
  }
  ScratchDir s;
  WriteAll(s.File("big.psf"), b);
  const ToolRun r = Tool({"convert", s.File("big.psf"), s.File("big.set")});
  ASSERT_EQ(r.status, 0) << r.err;
  formats::Report report;
  const formats::Font f = formats::ReadFont(s.File("big.set"), *formats::FormatFromName("set"), {}, report);
  ASSERT_TRUE(f.Holds('Q'));
  EXPECT_EQ(f.Glyph('Q')[0], 0xF0);
}

}  // namespace
