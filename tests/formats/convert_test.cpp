// fontedit-font's conversions: exact round trips, the real BDF fonts, the readers' placement
// of glyphs and their messages on damaged files.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "formats/bdf.h"
#include "formats/formats.h"
#include "formats/png.h"
#include "formats/png_codec.h"
#include "formats/psf.h"
#include "formats/set.h"
#include "formats/sheet.h"
#include "formats/text.h"
#include "formats/yaff.h"
#include "tests/formats/files.h"
#include "tests/support/drawing.h"
#include "tests/support/scratch.h"
#include "tests/tools/tool.h"
#include "tools/fontedit-font/commands.h"

namespace {

using formats::Font;
using ts::Drawing;
using formats_test::ReadAll;
using ts::ScratchDir;
using formats_test::SourceDir;
using formats_test::WriteAll;

using tools_test::Tool;
using tools_test::ToolRun;

using formats_test::Data;
// Fonts kept only for these tests come from here; the fonts bundled with the editor are reached
// through Data().
std::string TestFont(const std::string& name) { return SourceDir() + "/tests/formats/fonts/" + name; }

// A font whose rows take two and three bytes, so that padding and byte order matter.
Font PatternFont(int width, int height, int first, int last) {
  Font f = formats::MakeFont(width, height, first, last);
  // For code 65 the top row starts with remainders 0, 2, 4, 1, 3, which gives "#..#." repeated. A
  // period of 5 does not line up with the 8 pixels of a byte, so swapped or shifted bytes show up
  // as a different picture. The next code moves the pattern by one, so neighbouring glyphs differ.
  // A 1 x 1 glyph at 0x7F comes out blank, as 127 % 5 is 2.
  for (int code = first; code <= last; ++code)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) f.SetPixel(code, x, y, (x * 7 + y * 3 + code) % 5 < 2);
  return f;
}

// The parameter is a format's name. It serves both as the extension of the intermediate file and
// as the key for FormatFromName, so it has to be valid as both.
class RoundTrip : public testing::TestWithParam<const char*> {};

// Sends font files through the tool to the format under test and back, then compares bytes rather
// than pixels. That also catches a changed header, code range or padding bit.
TEST_P(RoundTrip, EveryFontComesBackToTheSameBytes) {
  ScratchDir s;
  struct Source {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  // A font saved as the editor saves it, through the font library.
  const auto saved = [&](const Font& f, const std::string& name) {
    // Writing to disk and reading back gives the exact bytes the library produces, which then
    // serve as the reference for the round trip.
    formats::SaveSet(f, s.File(name));
    return ReadAll(s.File(name));
  };
  // The two bundled fonts are real data; the made ones cover odd shapes. A row of 12 pixels takes
  // two bytes with 4 padding bits, one of 17 takes three bytes with 7, and the last font is a
  // single code of a single pixel. The encodings noted beside them are the defaults their code
  // ranges lead to.
  const std::vector<Source> fonts = {
      {"8x8font.SET", ReadAll(Data("8x8font.SET"))},
      {"normal.set", ReadAll(Data("normal.set"))},
      {"odd.set", saved(PatternFont(12, 5, 0x41, 0x44), "odd.set")},    // danish7
      {"wide.set", saved(PatternFont(17, 3, 0xF0, 0xFF), "wide.set")},  // cp865
      {"one.set", saved(PatternFont(1, 1, 0x7F, 0x7F), "one.set")},
  };
  const std::string format = GetParam();
  for (const Source& src : fonts) {
    SCOPED_TRACE(src.name + " through " + format);
    // Two empty files would compare equal further down, so a source without bytes has to stop the
    // test here.
    ASSERT_FALSE(src.bytes.empty());
    const std::string in = s.File(src.name);
    WriteAll(in, src.bytes);
    // No format is passed to the tool, so the extension of this name is what tells it which format
    // to write. The file is overwritten for the next font of the loop.
    const std::string mid = s.File("mid." + format);
    const std::string back = s.File("back.set");
    const ToolRun there = Tool({"convert", in, mid});
    ASSERT_EQ(there.status, 0) << there.err;
    // No warning but the one line naming the encoding taken (the default covers every code).
    const bool said = formats::FormatFromName(format)->names_encoding && format != "set";
    // The whole of stderr is compared, so an additional warning fails the test as much as a
    // missing one. The encoding's name is worked out from the source's own first and last code:
    // 0x41 to 0x44 gives danish7, 0xF0 to 0xFF gives cp865.
    EXPECT_EQ(there.err, said ? "fontedit-font: warning: " + in +
                                                 ": the editor's font files name no encoding; its codes were taken as " +
                                                 formats::EncodingName(formats::DefaultEncodingFor(
                                                     formats::ReadSet(src.bytes, in).First,
                                                     formats::ReadSet(src.bytes, in).Last)) +
                                                 " (--encoding names another)\n"
                                           : "");
    const ToolRun home = Tool({"convert", mid, back});
    ASSERT_EQ(home.status, 0) << home.err;
    // The way home must be silent: the intermediate file has to carry enough for its codes to be
    // restored without a guess.
    EXPECT_EQ(home.err, "");
    EXPECT_EQ(ReadAll(back), src.bytes);
  }
}

// Each name here becomes its own run of the test above. A new format that can be both written and
// read losslessly needs its name added to be covered.
INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip,
                         testing::Values("set", "bdf", "psf", "yaff", "txt", "png", "otb"));

TEST(RealFonts, TenByTwentyBdfGivesTheStartupFontForDanish7) {
  ScratchDir s;
  // Both lists must lead to the same file; the second checks that the range alone is enough to
  // select danish7.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--range", "32-126", "--encoding", "danish7"},
        std::vector<std::string>{"--range", "32-126"}}) {  // danish7 is the default there
    std::vector<std::string> args = {"convert", TestFont("10x20.bdf"), s.File("n.set")};
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun r = Tool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The source font has far more characters than danish7, so success comes with a warning about
    // those dropped. It is searched for a phrase only, which leaves the count of glyphs free.
    EXPECT_NE(r.err.find("have no code in danish7 and were left out"), std::string::npos);
    EXPECT_EQ(ReadAll(s.File("n.set")), ReadAll(Data("normal.set")));
  }
}

// Ties the editable text sources to the binary fonts beside them: a change to one without
// regenerating the other fails here.
TEST(RealFonts, TextSourcesOfTheBundledFontsMakeTheCommittedFiles) {
  ScratchDir s;
  for (const auto& [source, set] : {std::pair{"cp865-8x8.txt", "8x8font.SET"},
                                    std::pair{"startup-font.txt", "normal.set"}}) {
    SCOPED_TRACE(source);
    const ToolRun r = Tool({"convert", Data(source), s.File(set)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadAll(s.File(set)), ReadAll(Data(set)));
  }
}

TEST(RealFonts, ARangeCutFromTheSystemFontKeepsItsCodePage) {
  // 32..126 of the cp865 font are still cp865 glyphs: '[' is a bracket, not Æ.
  ScratchDir s;
  // No encoding is given. The range 32 to 126 taken alone would lead to danish7, where code 0x5B
  // is Æ, so the choice has to rest on the whole source font before the cut.
  const ToolRun r = Tool({"convert", Data("8x8font.SET"), s.File("a.bdf"), "--range", "32-126"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> b = ReadAll(s.File("a.bdf"));
  const std::string bdf(b.begin(), b.end());
  // The BDF stores Unicode values: code 0x5B appears as 91 if read as cp865 and would appear as
  // 198, the value of Æ, if read as danish7. The next check rules out the second.
  EXPECT_NE(bdf.find("STARTCHAR uni005B\nENCODING 91\n"), std::string::npos);
  EXPECT_EQ(bdf.find("ENCODING 198\n"), std::string::npos);
}

TEST(RealFonts, AllThreeBdfFontsImportAsCp865WithTheirBoundingBox) {
  struct Case {
    const char* file;
    int width, height, descent;
  };
  for (const Case c : {Case{"10x20.bdf", 10, 20, 4}, Case{"9x18.bdf", 9, 18, 4},
                       Case{"6x13.bdf", 6, 13, 2}}) {
    SCOPED_TRACE(c.file);
    formats::Report report;
    // Empty options mean no range and no encoding, so the full 0 to 255 expected below comes from
    // the reader's own choice of encoding.
    const Font f = formats::ReadFont(TestFont(c.file), formats::kBdfFormat, {}, report);
    EXPECT_EQ(f.Width, c.width);
    EXPECT_EQ(f.Height, c.height);
    EXPECT_EQ(f.Descent, c.descent);
    EXPECT_EQ(f.First, 0);
    EXPECT_EQ(f.Last, 255);
    // The frames of the editor's windows need the double-line corner at 0xC9.
    bool inked = false;
    // One set pixel anywhere in the cell is enough. A character that the font lacks would leave a
    // blank glyph instead of an error, and the code range alone would not reveal it.
    for (int y = 0; y < f.Height; ++y)
      for (int x = 0; x < f.Width; ++x) inked = inked || f.Pixel(0xC9, x, y);
    EXPECT_TRUE(inked);
  }
}

// A small BDF: a 4 x 6 cell with its baseline two rows above the bottom.
std::string SmallBdf(const std::string& glyphs, int chars) {
  return "STARTFONT 2.1\nFONT test\nSIZE 6 75 75\nFONTBOUNDINGBOX 4 6 0 -2\n"
         "STARTPROPERTIES 1\nCHARSET_REGISTRY \"ISO10646\"\nENDPROPERTIES\nCHARS " +
         std::to_string(chars) + "\n" + glyphs + "ENDFONT\n";
}

TEST(BdfReader, TheCellIsTheUnionOfTheGlyphsKeptOnTheirCommonBaseline) {
  // The font's bounding box (4 x 6) says nothing: the glyphs reach 6 pixels wide.
  const std::string glyphs =
      "STARTCHAR A\nENCODING 65\nBBX 2 2 1 0\nBITMAP\nC0\n40\nENDCHAR\n"   // on the baseline
      "STARTCHAR g\nENCODING 103\nBBX 3 3 0 -2\nBITMAP\nE0\n20\nE0\nENDCHAR\n"  // descends
      "STARTCHAR wide\nENCODING 66\nBBX 6 1 0 3\nBITMAP\nFC\nENDCHAR\n";
  // With y counted up from the baseline, A covers rows 0 to 1, g covers -2 to 0 and the wide glyph
  // row 3. The union runs from -2 to 3, six rows, and from column 0 to 5. A's top row, y = 1,
  // therefore lands in cell row 3 - 1 = 2, and the two rows below the baseline become the descent.
  formats::Report report;
  const formats::SourceFont src = formats::ReadBdf(SmallBdf(glyphs, 3), "small.bdf");
  const Font f = formats::Assemble(src, {}, report);
  EXPECT_EQ(f.First, 65);
  EXPECT_EQ(f.Last, 103);
  EXPECT_EQ(f.Descent, 2);
  EXPECT_EQ(Drawing(f, 'A'),
            "......\n"
            "......\n"
            ".##...\n"
            "..#...\n"
            "......\n"
            "......\n");
  EXPECT_EQ(Drawing(f, 'g'),
            "......\n"
            "......\n"
            "......\n"
            "###...\n"
            "..#...\n"
            "###...\n");
  EXPECT_EQ(Drawing(f, 'B'), "######\n......\n......\n......\n......\n......\n");
  // A font covers an unbroken run of codes, so those between the first and last without a glyph,
  // such as C, are filled with blanks.
  EXPECT_EQ(Drawing(f, 'C'), "......\n......\n......\n......\n......\n......\n");  // blank
  EXPECT_TRUE(report.warnings.empty());

  // Under a range the cell is that of the glyphs kept: the wide one and the descender go,
  // the baseline stays the cell's bottom edge, and the advance keeps the cell 4 wide.
  const std::string with_advance =
      "STARTCHAR A\nENCODING 65\nDWIDTH 4 0\nBBX 2 2 1 0\nBITMAP\nC0\n40\nENDCHAR\n" + glyphs.substr(glyphs.find("STARTCHAR g"));
  formats::Options opt;
  // The range is inclusive at both ends, so this keeps the single code 65.
  opt.range = formats::Range{65, 65};
  const Font a = formats::Assemble(formats::ReadBdf(SmallBdf(with_advance, 3), "s.bdf"), opt, report);
  EXPECT_EQ(a.Descent, 0);
  // A's ink ends at column 2, which alone would make the cell 3 wide; its DWIDTH of 4 supplies the
  // last column. The height is just the two rows of its own box.
  EXPECT_EQ(Drawing(a, 'A'), ".##.\n..#.\n");
}

TEST(BdfReader, GlyphsWithoutACodeAreCountedOnceAndRangeRestricts) {
  const std::string glyphs =
      "STARTCHAR A\nENCODING 65\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n"
      "STARTCHAR alpha\nENCODING 945\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n"  // α: cp865 has it
      "STARTCHAR snowman\nENCODING 9731\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n"
      "STARTCHAR none\nENCODING -1\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n";
  // Parsed once and assembled three times below under different options, so Assemble must leave
  // the source as it found it.
  const formats::SourceFont src = formats::ReadBdf(SmallBdf(glyphs, 4), "small.bdf");
  formats::Report report;
  formats::Options opt;
  opt.encoding = formats::Encoding::Cp865;
  const Font f = formats::Assemble(src, opt, report);
  EXPECT_EQ(f.First, 65);
  EXPECT_EQ(f.Last, 0xE0);  // α
  // The snowman has no place in cp865 and the last glyph has no character at all. Both are counted
  // in one warning rather than given a line each.
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_NE(report.warnings[0].find("2 glyphs have no code in cp865"), std::string::npos);

  // The encoding set earlier stays in force; only the range changes. Code 64 lies inside it
  // without a glyph, so the font starts there all the same, while α at 0xE0 is cut off.
  opt.range = formats::Range{64, 66};
  formats::Report r2;
  const Font g = formats::Assemble(src, opt, r2);
  EXPECT_EQ(g.First, 64);
  EXPECT_EQ(g.Last, 66);
  EXPECT_EQ(Drawing(g, 64), ".\n");  // no glyph: blank, in the one-pixel cell of 'A'
  EXPECT_TRUE(g.Pixel('A', 0, 0));

  // A range that holds none of the glyphs is refused rather than written blank.
  opt.range = formats::Range{200, 210};
  formats::Report r3;
  EXPECT_THROW(formats::Assemble(src, opt, r3), formats::Error);
}

TEST(BdfReader, TheCharsetSaysWhatTheEncodingsMean) {
  // In the rows with `characters` set, ENCODING 230 is read as the Unicode value of æ and moves to
  // 0x7B in danish7. In the others 230 is a position in the named character set and must stay
  // where it is. The lower-case registry checks that case does not matter.
  const struct {
    const char* registry;
    const char* encoding;
    bool characters;
    formats::Encoding imported;  // without --encoding
    int code;                    // where ENCODING 230 lands
  } cases[] = {
      {"\"ISO10646\"", "\"1\"", true, formats::Encoding::Danish7, 0x7B},  // æ at {
      {"\"iso10646\"", "\"1\"", true, formats::Encoding::Danish7, 0x7B},
      {"\"ISO8859\"", "\"1\"", true, formats::Encoding::Danish7, 0x7B},
      {"\"ISO8859\"", "\"2\"", false, formats::Encoding::Iso8859_2, 230},  // c acute
      {"\"KOI8\"", "\"R\"", false, formats::Encoding::Koi8R, 230},
      {"\"IBM-CP850\"", "\"0\"", false, formats::Encoding::Cp850, 230},
      {"\"ISO8859\"", "\"7\"", false, formats::Encoding::Iso8859_7, 230},
      {"\"MICROSOFT\"", "\"CP1251\"", false, formats::Encoding::Cp1251, 230},
      {"\"KOI8\"", "\"U\"", false, formats::Encoding::Koi8U, 230},
      // Not known, or no registry at all: the code kept as the font's own, and a warning.
      {"\"FontSpecific\"", "\"0\"", false, formats::Encoding::Unknown, 230},
      {"\"\"", "\"\"", false, formats::Encoding::Unknown, 230},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.registry) + "-" + c.encoding);
    const std::string text = std::string("STARTFONT 2.1\nFONTBOUNDINGBOX 1 1 0 0\n") +
                             "STARTPROPERTIES 2\nCHARSET_REGISTRY " + c.registry +
                             "\nCHARSET_ENCODING " + c.encoding + "\nENDPROPERTIES\n" +
                             "STARTCHAR x\nENCODING 230\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n" +
                             "ENDFONT\n";
    const formats::SourceFont src = formats::ReadBdf(text, "c.bdf");
    ASSERT_EQ(src.glyphs.size(), 1u);
    // A glyph is known either by its characters or by its code: where the reader cannot treat the
    // number as Unicode, the character list stays empty and the code carries it.
    if (c.characters) {
      EXPECT_EQ(src.glyphs[0].chars, std::vector<char32_t>{0xE6});
    } else {
      EXPECT_TRUE(src.glyphs[0].chars.empty());
      EXPECT_EQ(src.glyphs[0].code, 230);
    }
    EXPECT_EQ(formats::ImportEncoding(src, {}), c.imported);
    // The warning comes from parsing and is held in the source itself, before any report exists.
    EXPECT_EQ(src.warnings.size(), c.imported == formats::Encoding::Unknown ? 1u : 0u);
    formats::Report report;
    const Font f = formats::Assemble(src, {}, report);
    EXPECT_EQ(f.First, c.code);
  }
}

TEST(BdfReader, ADeclaredEncodingWithoutTheGlyphsCodesGivesWayToOneWithThem) {
  // Codes kept as the font's own (a character set not known) under a FONTEDIT_ENCODING of
  // danish7, which has no character at 230: the registry holds, and the code is kept.
  const std::string text =
      "STARTFONT 2.1\nFONTBOUNDINGBOX 1 1 0 0\nSTARTPROPERTIES 3\n"
      "CHARSET_REGISTRY \"FontSpecific\"\nCHARSET_ENCODING \"0\"\n"
      "FONTEDIT_ENCODING \"danish7\"\nENDPROPERTIES\n"
      "STARTCHAR x\nENCODING 230\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\nENDFONT\n";
  const formats::SourceFont src = formats::ReadBdf(text, "d.bdf");
  // The file's FONTEDIT_ENCODING alone would give danish7, under which code 230 could not be
  // placed and the only glyph would be lost.
  ASSERT_EQ(formats::ImportEncoding(src, {}), formats::Encoding::Unknown);
  formats::Report report;
  const Font f = formats::Assemble(src, {}, report);
  ASSERT_EQ(f.First, 230);
  // cp865 has a character for code 230, so the glyph can be written with a Unicode value. Reading
  // the result must turn that value back into 230, which needs the encoding recorded in the file.
  const std::string again = formats::WriteBdf(f, formats::Encoding::Cp865, 0, "d", report);
  const Font back = formats::Assemble(formats::ReadBdf(again, "again.bdf"), {}, report);
  EXPECT_EQ(back.First, 230);
  EXPECT_TRUE(back.Pixel(230, 0, 0));
}

TEST(BdfReader, AGlyphSizeWithoutItsRowsCostsNothing) {
  // A damaged file may give its glyphs rasters of 4096 x 4096 and no BITMAP at all.
  std::string glyphs;
  // One raster of this size takes 2 MB even at one bit a pixel, so setting room aside for all of
  // them would cost over 400 MB. These codes start at 0xE000, in Unicode's private use area, and
  // so find no place in the font.
  for (int i = 0; i < 200; ++i)
    glyphs += "STARTCHAR x\nENCODING " + std::to_string(0xE000 + i) + "\nBBX 4096 4096 0 0\nENDCHAR\n";
  // Unlike the glyphs before it, B has a code and is kept. Its declared size must still not
  // stretch the cell, since no row backs it up.
  glyphs += "STARTCHAR B\nENCODING 66\nBBX 4096 4096 0 0\nENDCHAR\n";
  glyphs += "STARTCHAR A\nENCODING 65\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n";
  const auto start = std::chrono::steady_clock::now();
  formats::Report report;
  const Font f = formats::Assemble(formats::ReadBdf(SmallBdf(glyphs, 202), "big.bdf"), {}, report);
  // A generous bound: it is meant to tell work in proportion to the file from work in proportion
  // to the declared sizes, not to measure speed. The steady clock keeps changes of the system time
  // out of it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(f.First, 'A');
  EXPECT_EQ(f.Last, 'B');
  // The cell is the one pixel of A, the only glyph with rows, and B is blank in it.
  EXPECT_EQ(Drawing(f, 'B'), ".\n");
}

TEST(Refusals, AFontTheEditorCannotHoldIsRefusedAndNothingWritten) {
  ScratchDir s;
  // A row of 300 pixels needs 38 bytes, hence the 76 hex digits. The BDF itself is well formed, so
  // the refusal comes from the editor's limits and not from the parser.
  WriteAll(s.File("big.bdf"),
           "STARTFONT 2.1\nFONTBOUNDINGBOX 300 20 0 0\nCHARS 1\nSTARTCHAR A\nENCODING 65\n"
           "BBX 300 1 0 0\nBITMAP\n" + std::string(76, 'F') + "\nENDCHAR\nENDFONT\n");
  // 64 x 32 glyphs take 256 bytes each.
  WriteAll(s.File("fat.txt"), formats::WriteText(formats::MakeFont(64, 32, 65, 65)));
  // The font file's header keeps the bytes per glyph in its last single byte, so 255 is the most
  // it can state; 64 x 32 pixels is 8 * 32 = 256, one too many.
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {{"big.bdf", "300 pixels wide"}, {"fat.txt", "256 bytes"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ToolRun r = Tool({"convert", s.File(c.file), s.File("out.set")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the editor cannot hold this font"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // Exactly one newline means that the refusal is the whole output, with no warnings before it
    // and no usage text after.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    EXPECT_FALSE(std::filesystem::exists(s.File("out.set")));
  }
}

TEST(Refusals, ARangeCutsAFontTooLargeAsAWholeToOneTheEditorHolds) {
  // A PSF without a table: 256 glyphs of 8 x 200, 51,207 bytes as a font file.
  ScratchDir s;
  std::vector<uint8_t> psf = {0x72, 0xB5, 0x4A, 0x86};
  // The header's seven 32-bit words, low byte first: version, header size, flags, glyph count,
  // bytes per glyph, height and width. Flags of 0 mean no Unicode table, so a glyph's position is
  // its code.
  for (uint32_t v : {0u, 32u, 0u, 256u, 200u, 200u, 8u})
    for (int i = 0; i < 4; ++i) psf.push_back(uint8_t((v >> (8 * i)) & 0xFF));
  psf.resize(32 + 256 * 200, 0);
  // Glyph 65 starts 65 * 200 bytes after the header, and the top bit of its first byte is the
  // leftmost pixel.
  psf[32 + 'A' * 200] = 0x80;
  WriteAll(s.File("tall.psf"), psf);
  const ToolRun whole = Tool({"convert", s.File("tall.psf"), s.File("out.set")});
  EXPECT_EQ(whole.status, 1);
  // The size is the 7-byte header plus 256 * 200 bytes of glyphs. Cut to 65 to 90 it is 7 + 26 *
  // 200 = 5207, so the limit has to be applied after the range, not to the source as read.
  EXPECT_NE(whole.err.find("51207 bytes"), std::string::npos) << whole.err;
  const ToolRun part = Tool({"convert", s.File("tall.psf"), s.File("out.set"), "--range", "65-90"});
  ASSERT_EQ(part.status, 0) << part.err;
  const Font f = formats::LoadSet(s.File("out.set"));
  EXPECT_EQ(f.First, 65);
  EXPECT_EQ(f.Last, 90);
  EXPECT_TRUE(f.Pixel('A', 0, 0));
}

// One damaged file and the start and a part of the message it must lead to. `where` begins with
// the same name as `file`, because the test puts the scratch folder's path in front of it to build
// the expected start.
struct Damage {
  const char* what;
  const char* file;  // written to the scratch folder
  std::string bytes;
  const char* where;    // "file:line:" or "file: byte N:"
  const char* message;  // a part of the message
};

// Copies by iterators, so zero bytes inside binary data survive.
std::string Bytes(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A PNG of a few dozen bytes whose header declares `width` x `height` pixels (its data is
// the one pixel of a 1 x 1 image).
std::vector<uint8_t> PngDeclaring(uint32_t width, uint32_t height) {
  // A PNG opens with an 8-byte signature, then the IHDR chunk: its length at 8, type at 12, width
  // at 16, height at 20 and checksum at 29. Numbers are stored high byte first.
  std::vector<uint8_t> png = formats::EncodePng(1, 1, {255});
  for (int i = 0; i < 4; ++i) {
    png[std::size_t(16 + i)] = uint8_t(width >> (24 - 8 * i));
    png[std::size_t(20 + i)] = uint8_t(height >> (24 - 8 * i));
  }
  // Without a fresh checksum the file could be refused for a damaged header, and the tests of the
  // size limit would not reach it. The 17 bytes are 4 of type and 13 of data.
  const uint32_t crc = formats::Crc32(png.data() + 12, 17);  // IHDR's type and data
  for (int i = 0; i < 4; ++i) png[std::size_t(29 + i)] = uint8_t(crc >> (24 - 8 * i));
  return png;
}

std::vector<Damage> Damages() {
  const std::string normal_bdf = [] {
    formats::Report r;
    const Font f = formats::LoadSet(Data("normal.set"));
    return formats::WriteBdf(f, formats::Encoding::Danish7, formats::GuessDescent(f, formats::Encoding::Danish7), "n", r);
  }();
  // Glyphs of 8 x 4 take 4 bytes each, the figure the messages below quote. The header words
  // changed there are the header size at byte 8, the glyph count at 16 and the bytes per glyph at
  // 20.
  const std::vector<uint8_t> psf = [] {
    formats::Report r;
    return formats::WritePsf(PatternFont(8, 4, 65, 66), formats::Encoding::Danish7, r);
  }();
  // Overwrites bytes of a copy from offset `at` and keeps the length, so only the field aimed at
  // is wrong. Bytes that would fall past the end are dropped.
  auto with = [](std::vector<uint8_t> b, std::size_t at, std::vector<uint8_t> v) {
    // A plain loop: g++ 12 at -O2 warns falsely (-Wstringop-overflow) on std::copy here.
    for (std::size_t i = 0; i < v.size() && at + i < b.size(); ++i) b[at + i] = v[i];
    return Bytes(b);
  };
  // This font has 95 codes of 40 bytes after a 7-byte header, which gives the 3807 quoted in the
  // message for the shortened file.
  const std::vector<uint8_t> set = ReadAll(Data("normal.set"));
  std::string short_row = normal_bdf;
  // The 7 skips "BITMAP\n" itself. The first glyph is the space, and its rows of 10 pixels are
  // padded to two bytes, so 4 digits are replaced by 2.
  short_row.replace(short_row.find("BITMAP\n") + 7, 4, "00");
  std::string not_hex = normal_bdf;
  // Four characters replace four, so the length is right and only the G can be at fault.
  not_hex.replace(not_hex.find("BITMAP\n") + 7, 4, "00G0");
  std::string no_endchar = SmallBdf("STARTCHAR A\nENCODING 65\nBBX 1 1 0 0\nBITMAP\n80\n", 1);
  // Strings that hold zero bytes are given with their length, as a plain literal would end at the
  // first zero. The cut at 33 in the PNG entry falls right after the signature and the IHDR chunk
  // (8 + 25 bytes), so the false chunk length is the next thing read.
  return {
      {"truncated BDF", "t.bdf", normal_bdf.substr(0, 900), "t.bdf:", "the file ends"},
      {"BDF cut after a glyph", "c.bdf", normal_bdf.substr(0, normal_bdf.rfind("ENDFONT")),
       "c.bdf:", "ends before ENDFONT"},
      {"BITMAP line too short", "s.bdf", short_row, "s.bdf:32:",
       "BITMAP row 1 of glyph \"uni0020\" has 2 hex digits, a row 10 pixels wide needs 4"},
      {"BITMAP line not hex", "h.bdf", not_hex, "h.bdf:32:", "is not hex"},
      {"ENDCHAR missing", "e.bdf", no_endchar, "e.bdf:14:", "ENDFONT inside glyph \"A\""},
      {"not BDF at all", "x.bdf", "hello\n", "x.bdf:1:", "starts with STARTFONT"},
      {"PSF glyph count lies", "n.psf", with(psf, 16, {0x00, 0x00, 0x01, 0x00}), "n.psf: byte",
       "the header says 65536 glyphs of 4 bytes"},
      {"PSF glyph size lies", "b.psf", with(psf, 20, {5, 0, 0, 0}), "b.psf: byte 20:",
       "bytes per glyph is 5, a 8x4 glyph takes 4"},
      {"PSF header size lies", "z.psf", with(psf, 8, {0xFF, 0xFF, 0, 0}), "z.psf: byte 8:",
       "header size 65535 lies outside the file"},
      {"PSF table cut", "u.psf", Bytes(psf).substr(0, psf.size() - 10), "u.psf: byte",
       "the Unicode table ends early"},
      {"PSF1 cut in the glyphs", "v1.psf", std::string("\x36\x04\x00\x08", 4) + "abc",
       "v1.psf: byte 7:", "256 glyphs of 8 bytes"},
      {"no PSF magic", "m.psf", "PSF!", "m.psf: byte 0:", "not a PC Screen Font"},
      {"font file cut short", "s.set", Bytes(set).substr(0, 2000), "s.set: byte 2000:",
       "ends after 2000 of 3807 bytes"},
      {"font file header lies", "l.set", with(set, 6, {39}), "l.set: byte 6:",
       "bytes per glyph is 39"},
      {"font file too short for a header", "h.set", "abc", "h.set: byte 3:",
       "inside the 7-byte header"},
      {"yaff rows of two lengths", "r.yaff", "0x41:\n    .@.\n    @@\n", "r.yaff:3:",
       "a glyph row of 2 pixels after rows of 3"},
      {"yaff stray characters", "q.yaff", "0x41:\n    .x.\n", "q.yaff:2:", "only '.' and '@'"},
      {"PNG that is none", "p.png", "not a png", "p.png:", "not a readable PNG"},
      // A chunk that says it is 2 GB long, in a file of a few bytes, is refused before any
      // room is taken for it.
      {"PNG chunk longer than the file", "c.png",
       Bytes(formats::EncodePng(1, 1, {255})).substr(0, 33) + std::string("\x7F\xFF\xFF\xFFtEXtfont", 12),
       "c.png: byte 33:", "a chunk of 2147483647 bytes"},
      // 100,000 pixels a side would take 40 GB as RGBA: refused from the header.
      {"PNG declaring a huge image", "h.png", Bytes(PngDeclaring(100000, 100000)), "h.png:",
       "the image is 100000x100000 pixels, more than 4097 a side"},
  };
}

TEST(DamagedInput, GetsAMessageWithTheFileAndPlaceNotACrash) {
  for (const Damage& d : Damages()) {
    SCOPED_TRACE(d.what);
    // A new folder for each case, so an output file found at the end can only come from that case.
    ScratchDir s;
    WriteAll(s.File(d.file), d.bytes);
    const ToolRun r = Tool({"convert", s.File(d.file), s.File("out.txt")});
    EXPECT_EQ(r.status, 1);
    const std::string place = "fontedit-font: " + s.File(d.where);
    // rfind with position 0 matches only at the very start, so this is a prefix check: nothing may
    // be printed before the message.
    EXPECT_EQ(r.err.rfind(place, 0), 0u) << r.err << "expected it to start with " << place;
    EXPECT_NE(r.err.find(d.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(s.File("out.txt")));
  }
}

TEST(Psf, ReadsVersionOneWithItsTableAndWithoutOne) {
  // Two glyphs of 8 x 2: 'A' at position 0, 'B' at position 1; 256 glyphs in all.
  std::vector<uint8_t> b = {0x36, 0x04, 0x02, 2};  // mode: has a table; height 2
  std::vector<uint8_t> glyphs(256 * 2, 0);
  // Two bytes a glyph: the first two are glyph 0, and the third is the top row of glyph 1, whose
  // second row stays blank.
  glyphs[0] = 0x81, glyphs[1] = 0x42, glyphs[2] = 0xFF;
  b.insert(b.end(), glyphs.begin(), glyphs.end());
  std::vector<uint8_t> table;
  for (int i = 0; i < 256; ++i) {
    // A glyph's entry lists single characters and ends with 0xFFFF. 0xFFFE opens a sequence of
    // combined characters, here A with an acute accent, which is not a character of its own and
    // must not be added to the list. Unused positions still need their end mark, or later entries
    // would shift.
    for (uint16_t v : i == 0 ? std::vector<uint16_t>{'A', 0x0391, 0xFFFE, 'A', 0x0301, 0xFFFF}
                     : i == 1 ? std::vector<uint16_t>{'B', 0xFFFF}
                              : std::vector<uint16_t>{0xFFFF}) {
      table.push_back(uint8_t(v & 0xFF));
      table.push_back(uint8_t(v >> 8));
    }
  }
  b.insert(b.end(), table.begin(), table.end());
  std::optional<Font> direct;
  formats::Report report;
  const formats::SourceFont src = formats::ReadPsf(b, "v1.psf", &direct, report);
  // With a table the glyphs go through their characters, so the ready-made font must stay unset;
  // it is filled only when positions are themselves the codes.
  ASSERT_FALSE(direct);
  ASSERT_EQ(src.glyphs.size(), 256u);
  EXPECT_EQ(src.glyphs[0].chars, (std::vector<char32_t>{'A', 0x0391}));  // sequence skipped
  const Font f = formats::Assemble(src, {}, report);
  EXPECT_EQ(f.First, 'A');
  EXPECT_EQ(f.Last, 'B');
  EXPECT_EQ(Drawing(f, 'A'), "#......#\n.#....#.\n");
  // Glyph 0 is placed by its A, so its second character, which gets no code here, is no cause for
  // a warning.
  EXPECT_TRUE(report.warnings.empty());

  b[2] = 0;  // no table: positions are codes
  // Drops the table along with the flag, leaving the 4-byte header and 512 bytes of glyphs.
  b.resize(4 + 256 * 2);
  formats::ReadPsf(b, "v1.psf", &direct, report);
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->First, 0);
  EXPECT_EQ(direct->Last, 255);
  EXPECT_EQ(Drawing(*direct, 1), "########\n........\n");
}

TEST(Yaff, ReadsTheCommonSubsetOfAFileFromElsewhere) {
  const std::string text =
      "# a global comment\n"
      "name: Test 4px\n"
      "notice:\n"
      "    two lines\n"
      "    of notice\n"
      "encoding: totally-made-up\n"
      "shift-up: -1\n"
      "\n"
      "u+0041:\n"
      "latin_a:\n"
      "    .@.\n"
      "    @.@\n"
      "    @@@\n"
      "    @.@\n"
      "\n"
      "'B':\n"
      "    @@.\n"
      "    @@@\n"
      "\n"
      "    shift-up: 1\n"
      "\n"
      "0x43:\n"
      "    .@@\n"
      "    @..\n"
      "    .@@\n"
      "    ...\n"
      "\n"
      "empty:\n"
      "    -\n";
  // The text mixes labels by character, name, quoted letter and code, a comment, a property over
  // several lines and a glyph without pixels. The last has only a name, and it must neither
  // stretch the font nor cause a warning.
  const formats::SourceFont src = formats::ReadYaff(text, "t.yaff");
  EXPECT_FALSE(src.declared);  // an encoding of its own we do not know
  formats::Report report;
  const Font f = formats::Assemble(src, {}, report);
  EXPECT_EQ(f.First, 'A');
  EXPECT_EQ(f.Last, 'C');
  EXPECT_EQ(Drawing(f, 'A'), ".#.\n#.#\n###\n#.#\n");
  // The two shifts add up: -1 + 1 = 0 puts B's bottom row on the baseline. A and C, shifted by -1
  // alone, reach one row lower, hence the blank row under B; the one above it is there because
  // they are taller.
  EXPECT_EQ(Drawing(f, 'B'), "...\n##.\n###\n...\n");  // shift-up 1 over the global -1
  EXPECT_EQ(Drawing(f, 'C'), ".##\n#..\n.##\n...\n");  // by its code label
  // The message is evaluated only when the check fails, and then there is a first warning to
  // print.
  EXPECT_TRUE(report.warnings.empty()) << report.warnings[0];
}

TEST(Yaff, CodesOfItsOwnEncodingGoThroughTheirCharactersToAnother) {
  // Latin-1 codes only: 0xE6 is æ, which danish7 holds at '{'; 0xE9 é it does not hold.
  const std::string text =
      "encoding: latin-1\n\n0x41:\n    @.\n\n0xE6:\n    .@\n\n0xE9:\n    @@\n";
  const formats::SourceFont src = formats::ReadYaff(text, "l.yaff");
  formats::Options opt;
  opt.encoding = formats::Encoding::Danish7;
  formats::Report report;
  // Code 0xE6 becomes the character æ and then code 0x7B, so the font ends at '{' although the
  // file's codes run to 0xE9.
  const Font f = formats::Assemble(src, opt, report);
  EXPECT_EQ(f.First, 'A');
  EXPECT_EQ(f.Last, '{');
  EXPECT_EQ(Drawing(f, '{'), ".#\n");
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_NE(report.warnings[0].find("1 glyph has no code in danish7"), std::string::npos);
  // Without --encoding the file's own codes hold.
  formats::Report own;
  // The same source is assembled anew with empty options, so é keeps its place and ends the font.
  EXPECT_EQ(formats::Assemble(src, {}, own).Last, 0xE9);
}

TEST(Yaff, EveryLabelNamesTheGlyphThatFollows) {
  // One encoding is known and one is not. The result must be the same, since nothing asks for a
  // translation to another encoding.
  for (const char* encoding : {"cp437", "made-up"}) {  // codes used as they are either way
    SCOPED_TRACE(encoding);
    const std::string text = std::string("encoding: ") + encoding +
                             "\n\n0x01:\n0x02:\n255:\nsmiley:\n    @.@\n    .@.\n";
    formats::Report report;
    const Font f = formats::Assemble(formats::ReadYaff(text, "m.yaff"), {}, report);
    EXPECT_EQ(f.First, 1);
    EXPECT_EQ(f.Last, 255);
    // All three code labels, the decimal 255 among them, get their own copy of the picture. The
    // name before the rows adds no code.
    for (int code : {1, 2, 255}) EXPECT_EQ(Drawing(f, code), "#.#\n.#.\n") << code;
  }
}

TEST(Sheet, ReadsASheetOfAnotherProgramByItsCellSize) {
  // 16 cells of 2 x 2 a row, no grid, one row: code 1 has its top-left pixel set.
  std::vector<uint8_t> px(32 * 2, 255);
  // Black is ink. Column 2 of the top row is the first column of the second cell, as cells are 2
  // wide.
  px[2] = 0;
  // Rows are 32 pixels long, so this is row 1, column 31: the second column of cell 15.
  px[32 + 31] = 0;  // code 15, bottom-right
  const std::vector<uint8_t> png = formats::EncodePng(32, 2, px);
  formats::Options opt;
  formats::Report report;
  // With no grid lines in the image there is nothing to tell the cell size from, so leaving it out
  // is an error rather than a guess.
  EXPECT_THROW(formats::ReadSheet(png, "s.png", opt, report), formats::Error);
  opt.cell = std::make_pair(2, 2);
  const Font f = formats::ReadSheet(png, "s.png", opt, report);
  EXPECT_EQ(f.First, 0);
  EXPECT_EQ(f.Last, 15);
  EXPECT_EQ(Drawing(f, 1), "#.\n..\n");
  EXPECT_EQ(Drawing(f, 15), "..\n.#\n");
  opt.cell = std::make_pair(3, 2);
  // Sixteen cells 3 pixels wide would need 48 columns and the image has 32.
  EXPECT_THROW(formats::ReadSheet(png, "s.png", opt, report), formats::Error);
}

TEST(Sheet, AnImageLargerThanTheLargestSheetIsRefusedFromItsHeader) {
  // The bound is the sheet of the largest cells: 16 of 255 pixels with 17 grid lines around and
  // between them, 4080 + 17 = 4097.
  static_assert(formats::kLargestSheetSide == 16 * 256 + 1);
  const struct {
    uint32_t width, height;
    const char* message;  // a part of it
  } cases[] = {
      {4098, 4097, "the image is 4098x4097 pixels, more than 4097 a side"},
      {4097, 4098, "the image is 4097x4098 pixels, more than 4097 a side"},
      {100000, 100000, "the image is 100000x100000 pixels, more than 4097 a side"},
      // At the bound the size passes and the decoder finds only one pixel of data.
      {4097, 4097, "PNG data damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    formats::Options opt;
    // The largest cell is given so that a missing cell size cannot be the reason for the refusal.
    opt.cell = std::make_pair(255, 255);
    formats::Report report;
    try {
      formats::ReadSheet(PngDeclaring(c.width, c.height), "h.png", opt, report);
      // Reached only if nothing was thrown, which the catch below would otherwise let pass
      // unnoticed.
      ADD_FAILURE() << "read";
    } catch (const formats::Error& e) {
      EXPECT_EQ(e.file, "h.png");
      EXPECT_NE(e.what_wrong.find(c.message), std::string::npos) << e.what_wrong;
    }
  }
}

TEST(Sheet, TheLargestSheetReadsBack) {
  // 256 codes of 255 x 255: the sheet is 4097 pixels a side.
  Font f = formats::MakeFont(255, 255, 0, 255);
  // These codes sit in the four corners of the 16 x 16 sheet, where an error in the spacing of
  // cells would have added up the most.
  for (int code : {0, 15, 240, 255}) {
    f.SetPixel(code, 0, 0, true);
    f.SetPixel(code, 254, 254, true);
    // A pixel on the rising diagonal that differs with the code: 15 gives (15, 239) and 240 gives
    // (240, 14). The remainder keeps code 255 inside the cell, at (0, 254).
    f.SetPixel(code, code % 255, 254 - code % 255, true);
  }
  const std::vector<uint8_t> png = formats::WriteSheet(f);
  const formats::GrayImage img = formats::DecodePng(png, "big.png");
  EXPECT_EQ(img.width, formats::kLargestSheetSide);
  EXPECT_EQ(img.height, formats::kLargestSheetSide);
  formats::Report report;
  // No cell size is passed: unlike a sheet without a grid, one written by WriteSheet has to be
  // readable on its own.
  const Font back = formats::ReadSheet(png, "big.png", {}, report);
  EXPECT_EQ(back.Width, 255);
  EXPECT_EQ(back.Height, 255);
  EXPECT_EQ(back.First, 0);
  EXPECT_EQ(back.Last, 255);
  EXPECT_TRUE(back.Glyphs == f.Glyphs);
  EXPECT_TRUE(report.warnings.empty());
}

TEST(Encodings, MapCodesToCharactersAndBack) {
  using formats::Encoding;
  struct Case {
    Encoding e;
    int code;
    char32_t cp;  // 0xFFFFFFFF: none
  };
  // cp865 and cp437 agree on most codes, so the rows for cp437 pick places where they differ, such
  // as 0x9B: ø in one, the cent sign in the other. In danish7 the letters Æ and ø replace ASCII
  // signs, and codes from 0x80 up have no character.
  const Case cases[] = {
      {Encoding::Cp865, 0x00, 0x0000}, {Encoding::Cp865, 0x01, 0x263A},
      {Encoding::Cp865, 0x9B, 0x00F8}, {Encoding::Cp865, 0xC9, 0x2554},
      {Encoding::Cp865, 0xFF, 0x00A0}, {Encoding::Cp437, 0x9B, 0x00A2},
      {Encoding::Cp437, 0x9D, 0x00A5}, {Encoding::Cp437, 0xAF, 0x00BB},
      {Encoding::Danish7, 0x5B, 0x00C6}, {Encoding::Danish7, 0x7C, 0x00F8},
      {Encoding::Danish7, 0x41, 0x0041}, {Encoding::Danish7, 0x80, 0xFFFFFFFF},
      {Encoding::Latin1, 0xE6, 0x00E6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(formats::EncodingName(c.e)) + " " + std::to_string(c.code));
    const auto cp = formats::ToUnicode(c.e, c.code);
    // "None" is an empty result, which must be told apart from code 0, whose character is U+0000.
    if (c.cp == 0xFFFFFFFF) {
      EXPECT_FALSE(cp);
    } else {
      ASSERT_TRUE(cp);
      EXPECT_EQ(*cp, c.cp);
    }
  }
  // Each table is one to one, so that every code survives a trip through Unicode.
  for (Encoding e : {Encoding::Cp865, Encoding::Cp437, Encoding::Latin1, Encoding::Danish7})
    for (int code = 0; code < (e == Encoding::Danish7 ? 128 : 256); ++code)
      EXPECT_EQ(formats::FromUnicode(e, *formats::ToUnicode(e, code)), code)
          << formats::EncodingName(e) << " " << code;
  // Code 0x7B holds æ in danish7, so the brace itself has no code and must not fall back to its
  // ASCII value.
  EXPECT_FALSE(formats::FromUnicode(Encoding::Danish7, U'{'));
}

}  // namespace
