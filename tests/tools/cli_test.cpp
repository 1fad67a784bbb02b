// fontedit-font's command line: status codes, info, render, diff and its writes.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "formats/font.h"
#include "formats/formats.h"
#include "formats/png.h"
#include "formats/set.h"
#include "formats/text.h"
#include "formats/yaff.h"
#include "tests/support/scratch.h"
#include "tests/tools/tool.h"
#include "tools/fontedit-font/commands.h"

namespace {

using formats::Font;
using tools_test::ReadAll;
using ts::ScratchDir;
using tools_test::SourceDir;
using tools_test::WriteAll;

using tools_test::Tool;
using tools_test::ToolRun;

using tools_test::Data;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(CommandLine, FontsLargerThanTheEditorsGridAreWrittenWithAWarning) {
  ScratchDir s;
  WriteAll(s.File("big.txt"), formats::WriteText(formats::MakeFont(36, 38, 65, 66)));
  const ToolRun convert = Tool({"convert", s.File("big.txt"), s.File("big.set")});
  EXPECT_EQ(convert.status, 0);
  EXPECT_TRUE(Has(convert.err, "36 x 38 is larger than the editor's grid of 36 x 36")) << convert.err;
  EXPECT_TRUE(std::filesystem::exists(s.File("big.set")));
  const ToolRun info = Tool({"info", s.File("big.txt")});
  EXPECT_EQ(info.status, 0);
  EXPECT_TRUE(Has(info.err, "larger than the editor's grid")) << info.err;
  // 36 x 36 is the editor's own size: no warning.
  WriteAll(s.File("ok.txt"), formats::WriteText(formats::MakeFont(36, 36, 65, 66)));
  EXPECT_EQ(Tool({"convert", s.File("ok.txt"), s.File("ok.set")}).err, "");
  // A PSF higher than the Linux console takes is written, and said so.
  const ToolRun psf = Tool({"convert", s.File("big.txt"), s.File("big.psf")});
  EXPECT_EQ(psf.status, 0);
  EXPECT_TRUE(Has(psf.err, "the Linux console refuses fonts wider or higher than 32")) << psf.err;
}

TEST(CommandLine, BdfExportNamesItsFamilyAndRecordsItsEncoding) {
  ScratchDir s;
  // Exported as latin1, not the default for 0..255, and read back without --encoding: every
  // code comes back where it was.
  ASSERT_EQ(Tool({"convert", Data("8x8font.SET"), s.File("sys.bdf"), "--encoding", "latin1"}).status, 0);
  const std::vector<uint8_t> bdf = ReadAll(s.File("sys.bdf"));
  const std::string text(bdf.begin(), bdf.end());
  EXPECT_TRUE(Has(text, "FAMILY_NAME \"sys\"\n"));
  EXPECT_TRUE(Has(text, "FOUNDRY \"FontEdit\"\n"));
  EXPECT_TRUE(Has(text, "FONTEDIT_ENCODING \"latin1\"\n"));
  ASSERT_EQ(Tool({"convert", s.File("sys.bdf"), s.File("back.set")}).status, 0);
  EXPECT_EQ(ReadAll(s.File("back.set")), ReadAll(Data("8x8font.SET")));
  // --baseline sets the ascent a guess would get wrong.
  ASSERT_EQ(Tool({"convert", Data("normal.set"), s.File("n.bdf"), "--baseline", "2"}).status, 0);
  const std::vector<uint8_t> n = ReadAll(s.File("n.bdf"));
  EXPECT_TRUE(Has(std::string(n.begin(), n.end()), "FONT_ASCENT 18\nFONT_DESCENT 2\n"));
}

TEST(CommandLine, PsfAndSheetsKeepTheirCodesWithoutTheFlagsTheyWereMadeWith) {
  ScratchDir s;
  // A PSF's Unicode table says which encoding its positions are in.
  ASSERT_EQ(Tool({"convert", Data("8x8font.SET"), s.File("l1.psf"), "--encoding", "latin1"}).status, 0);
  const ToolRun info = Tool({"info", s.File("l1.psf")});
  EXPECT_TRUE(Has(info.out, "read as latin1")) << info.out;
  ASSERT_EQ(Tool({"convert", s.File("l1.psf"), s.File("back.set")}).status, 0);
  EXPECT_EQ(ReadAll(s.File("back.set")), ReadAll(Data("8x8font.SET")));

  // A sheet whose text chunk an image program dropped: --first gives the first cell's code,
  // and the grey cells of codes outside the font are left out again.
  ASSERT_EQ(Tool({"convert", Data("normal.set"), s.File("n.png")}).status, 0);
  std::vector<uint8_t> png = ReadAll(s.File("n.png"));
  const formats::GrayImage img = formats::DecodePng(png, "n.png");
  WriteAll(s.File("plain.png"), formats::EncodePng(img.width, img.height, img.pixels));
  const ToolRun lost = Tool({"convert", s.File("plain.png"), s.File("p.set"), "--cell", "10x20", "--first", "32"});
  ASSERT_EQ(lost.status, 0) << lost.err;
  EXPECT_EQ(ReadAll(s.File("p.set")), ReadAll(Data("normal.set")));
  // With its text the sheet knows its codes; a --first that contradicts them is refused.
  const ToolRun contra = Tool({"convert", s.File("n.png"), s.File("q.set"), "--first", "0"});
  EXPECT_EQ(contra.status, 1);
  EXPECT_TRUE(Has(contra.err, "contradicts the sheet's first cell, code 32")) << contra.err;
}

// The help's lines joined into one, so that a phrase the wrapping broke is found whole.
std::string Unwrapped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') {
      out += text[i];
      continue;
    }
    out += ' ';
    while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
  }
  return out;
}

TEST(CommandLine, TheHelpNamesEveryFormatOfTheTableWithItsCap) {
  const std::string usage = Unwrapped(Tool({"--help"}).out);
  const std::string convert = Unwrapped(Tool({"convert", "--help"}).out);
  // "--from FORMAT, --to FORMAT  set|bdf|... when"
  const std::string from = "--to FORMAT  ";
  const std::size_t at = usage.find(from) + from.size();
  std::set<std::string> names;
  std::istringstream list(usage.substr(at, usage.find(' ', at) - at));
  for (std::string n; std::getline(list, n, '|');) names.insert(n);
  for (const formats::Format* f : formats::Formats()) {
    SCOPED_TRACE(std::string(f->name));
    EXPECT_EQ(names.count(std::string(f->name)), 1u);
    EXPECT_TRUE(Has(usage, std::string(f->listed)));
    EXPECT_TRUE(Has(convert, std::string(f->described)));
    EXPECT_TRUE(Has(convert, "." + std::string(f->extensions.front())));
  }
  EXPECT_EQ(names.size(), formats::Formats().size());
  EXPECT_TRUE(Has(convert, "Inputs larger than their format allows are refused: .set 32 KiB, .txt 4 MiB,"));
  EXPECT_TRUE(Has(convert, ".png 80 MiB."));
}

TEST(CommandLine, StatusCodesSayWhatHappened) {
  ScratchDir s;
  WriteAll(s.File("a.set"), ReadAll(Data("normal.set")));
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;  // in stdout or stderr
  } cases[] = {
      {{"--help"}, 0, "usage: fontedit-font COMMAND"},
      {{"convert", "--help"}, 0, "usage: fontedit-font convert IN OUT"},
      {{"render", "--help"}, 0, "Draws TEXT"},
      {{}, 2, "usage:"},
      {{"frobnicate", "x"}, 2, "unknown command \"frobnicate\""},
      {{"convert", "a.set"}, 2, "convert takes IN and OUT"},
      {{"convert", "a.set", "b.xyz"}, 2, "cannot tell the format"},
      {{"convert", "a.set", "b.bdf", "--encoding", "ebcdic"}, 2, "unknown encoding"},
      {{"convert", "a.set", "b.bdf", "--range", "90-80"}, 2, "--range takes A-B"},
      {{"convert", "a.set", "b.png", "--cell", "0x8"}, 2, "--cell takes WxH"},
      {{"render", "a.set", "x", "r.png", "--scale", "99"}, 2, "--scale takes"},
      // Numbers past the int range are refused, not wrapped round to a small one.
      {{"render", "a.set", "x", "r.png", "--scale", "4294967297"}, 2, "--scale takes"},
      {{"convert", "a.set", "b.png", "--cell", "4294967306x20"}, 2, "--cell takes WxH"},
      {{"convert", "missing.set", "b.bdf"}, 1, "missing.set: cannot open"},
      {{"convert", "a.set", "b.bdf"}, 0, ""},
      {{"convert", "a.set", "b.font", "--to", "yaff"}, 0, ""},
      {{"convert", "b.font", "c.txt", "--from=yaff"}, 0, ""},
      {{"info", "a.set"}, 0, "header: consistent"},
      {{"diff", "a.set", "b.bdf"}, 0, ""},
      {{"--version"}, 0, "fontedit-font 1."},
      // An option a command has no use for is refused, not ignored; each option once.
      {{"convert", "a.set", "b.bdf", "--scale", "2"}, 2, "convert takes no --scale"},
      {{"info", "a.set", "--baseline", "3"}, 2, "info takes no --baseline"},
      {{"convert", "a.set", "b.bdf", "--range", "32-64", "--range", "65-90"}, 2,
       "--range is given twice"},
      // After -- every word is a file, even one that looks like an option.
      {{"convert", "a.set", "--", "--odd.bdf"}, 0, ""},
      {{"info", "--", "--odd.bdf"}, 0, "codes: 32..126"},
      {{"convert", "a.set", "b.pcf"}, 0, ""},
      {{"convert", "a.set", "c.set", "--range", "200-210"}, 1, "no code within the range"},
      {{"convert", "a.set", "d.bdf", "--baseline", "21"}, 1, "outside the cell of 20 rows"},
  };
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(s.path());
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(Has(r.out + r.err, c.says)) << r.out << r.err;
  }
  std::filesystem::current_path(cwd);
}

TEST(Info, NamesWhatIsWrongWithADamagedFontFile) {
  ScratchDir s;
  std::vector<uint8_t> b = ReadAll(Data("normal.set"));
  b[6] = 41;                 // BytesPerChar
  b.resize(1024);            // and cut short
  WriteAll(s.File("bad.set"), b);
  const ToolRun r = Tool({"info", s.File("bad.set")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "BytesPerChar is 41, a 10 x 20 glyph takes 40")) << r.out;
  EXPECT_TRUE(Has(r.out, "Size is 3807, 7 + 95 x 41 = 3902")) << r.out;
  EXPECT_TRUE(Has(r.out, "not whole: it ends after 1024 of the 3807 bytes")) << r.out;
}

TEST(Info, CountsBlankGlyphsAndSetPaddingBits) {
  ScratchDir s;
  Font f = formats::MakeFont(10, 2, 65, 68);
  f.SetPixel('A', 0, 0, true);
  f.SetPixel('C', 9, 1, true);
  f.Glyph('C')[1] |= 0x01;  // a padding bit: the 16th pixel of the first row
  formats::SaveSet(f, s.File("p.set"));
  const ToolRun r = Tool({"info", s.File("p.set")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "codes: 65..68 (0x41..0x44), 4 glyphs")) << r.out;
  EXPECT_TRUE(Has(r.out, "blank glyphs: 2 (0x42, 0x44)")) << r.out;
  EXPECT_TRUE(Has(r.out, "padding bits: set in 1 glyph (0x43)")) << r.out;
}

TEST(Info, DescribesOtherFormatsAsTheEditorWouldHoldThem) {
  const ToolRun r = Tool({"info", SourceDir() + "/tests/formats/fonts/6x13.bdf", "--range", "32-126"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "(read as danish7)")) << r.out;
  EXPECT_TRUE(Has(r.out, "cell: 6 x 13 pixels")) << r.out;
  EXPECT_TRUE(Has(r.out, "baseline: 2 rows above the cell's bottom")) << r.out;
}

// The rendered picture as '#' (lit) and '.' rows.
std::string Picture(const std::string& png_path) {
  const formats::GrayImage img = formats::DecodePng(ReadAll(png_path), png_path);
  std::string out;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) out += img.At(x, y) > 128 ? '#' : '.';
    out += '\n';
  }
  return out;
}

TEST(Render, DrawsTheSampleAsTheEditorDoes) {
  ScratchDir s;
  // A 3 x 2 font of 32..126: '{' holds æ in a user font; 'A' and the space are known shapes.
  Font f = formats::MakeFont(3, 2, 32, 126);
  for (int x = 0; x < 3; ++x) f.SetPixel('A', x, 0, true);
  f.SetPixel('A', 1, 1, true);
  f.SetPixel('{', 0, 1, true);
  f.SetPixel('{', 2, 1, true);
  f.Glyph('~')[0] = 0x01;  // a padding bit at pixel 8 of the first row
  formats::SaveSet(f, s.File("f.set"));
  const struct {
    const char* text;
    std::vector<std::string> options;
    const char* picture;
  } cases[] = {
      // Glyphs advance by the Width (3); the last one's whole cell of 8 pixels is painted.
      {"Aæ", {}, "###........\n.#.#.#.....\n"},
      // A code the font does not hold draws the space's glyph.
      {"A\x7F", {"--encoding", "cp865"}, "###........\n.#.........\n"},
      // A padding bit is painted like a pixel, and painted over by the next glyph.
      {"~A", {}, "...###.....\n....#......\n"},
      {"A~", {}, "###.......#\n.#.........\n"},
      {"A", {"--scale", "2"},
       "######..........\n######..........\n..##............\n..##............\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> args = {"render", s.File("f.set"), c.text, s.File("r.png")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun r = Tool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Picture(s.File("r.png")), c.picture);
  }
}

TEST(Diff, ShowsTheCodesThatDifferSideBySide) {
  ScratchDir s;
  Font a = formats::MakeFont(4, 2, 65, 67);
  a.SetPixel('B', 0, 0, true);
  Font b = a;
  b.SetPixel('B', 3, 1, true);
  Font c = formats::MakeFont(4, 2, 65, 68);
  std::copy(a.Glyphs.begin(), a.Glyphs.end(), c.Glyphs.begin());
  formats::SaveSet(a, s.File("a.set"));
  formats::SaveSet(b, s.File("b.set"));
  formats::SaveSet(c, s.File("c.set"));
  formats::Report report;
  formats::WriteFont(a, s.File("a.yaff"), formats::kYaffFormat, {}, report);

  EXPECT_EQ(Tool({"diff", s.File("a.set"), s.File("a.yaff")}).status, 0);
  const ToolRun ab = Tool({"diff", s.File("a.set"), s.File("b.set")});
  EXPECT_EQ(ab.status, 1);
  EXPECT_EQ(ab.out,
            "code 0x42\n"
            "  #...   #...\n"
            "  ....   ...#   <\n"
            "1 code differs\n");
  const ToolRun ac = Tool({"diff", s.File("a.set"), s.File("c.set")});
  EXPECT_EQ(ac.status, 1);
  EXPECT_TRUE(Has(ac.out, "code 0x44: only in " + s.File("c.set"))) << ac.out;
}

TEST(Writes, AFailedConversionLeavesTheOldFileAlone) {
  ScratchDir s;
  WriteAll(s.File("out.bdf"), std::string("old content"));
  WriteAll(s.File("bad.txt"), std::string("width 3\n"));
  EXPECT_EQ(Tool({"convert", s.File("bad.txt"), s.File("out.bdf")}).status, 1);
  EXPECT_EQ(ReadAll(s.File("out.bdf")), (std::vector<uint8_t>{'o', 'l', 'd', ' ', 'c', 'o', 'n',
                                                               't', 'e', 'n', 't'}));
  // No temporary file is left behind either.
  for (const auto& entry : std::filesystem::directory_iterator(s.path()))
    EXPECT_TRUE(entry.path().filename() == "out.bdf" || entry.path().filename() == "bad.txt")
        << entry.path();
}

TEST(Writes, AReplacedFileKeepsItsPermissionBits) {
  ScratchDir s;
  WriteAll(s.File("out.bdf"), std::string("old content"));
  namespace fs = std::filesystem;
  fs::permissions(s.File("out.bdf"), fs::perms::owner_read | fs::perms::owner_write |
                                         fs::perms::group_read);
  ASSERT_EQ(Tool({"convert", Data("normal.set"), s.File("out.bdf")}).status, 0);
  EXPECT_EQ(fs::status(s.File("out.bdf")).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_NE(ReadAll(s.File("out.bdf")).size(), 11u);
}

TEST(Writes, AFolderWhereAFileShouldBeIsNamedWithWhatWentWrong) {
  ScratchDir s;
  std::filesystem::create_directories(s.File("in.bdf"));
  std::filesystem::create_directories(s.File("out.set"));
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"convert", s.File("in.bdf"), s.File("x.set")}, s.File("in.bdf") + ": cannot read: "},
      {{"convert", Data("normal.set"), s.File("out.set")},
       s.File("out.set") + ": cannot write: is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, c.message)) << r.err;
  }
  // The temporary file of the failed save is gone.
  for (const auto& entry : std::filesystem::directory_iterator(s.path()))
    EXPECT_TRUE(entry.path().filename() == "in.bdf" || entry.path().filename() == "out.set")
        << entry.path();
}

TEST(Writes, FontFilesWorkInFoldersOfLongNames) {
  // The font library takes names of up to 100 characters; a longer path still works.
  ScratchDir s;
  const std::string deep = s.File(std::string(60, 'a') + "/" + std::string(60, 'b'));
  std::filesystem::create_directories(deep);
  const std::string out = deep + "/copy.set";
  ASSERT_GT(out.size(), 100u);
  const ToolRun w = Tool({"convert", Data("normal.set"), out});
  ASSERT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(ReadAll(out), ReadAll(Data("normal.set")));
  const ToolRun r = Tool({"convert", out, deep + "/copy.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  // A name without a '.' is written as given; the library would have added ".set".
  const ToolRun bare = Tool({"convert", Data("normal.set"), deep + "/bare", "--to", "set"});
  EXPECT_EQ(bare.status, 0) << bare.err;
  EXPECT_TRUE(std::filesystem::exists(deep + "/bare"));
}

TEST(Writes, AFileNameTheFontLibraryCannotSpellIsRefusedNotMistaken) {
  // The library spells names in code page 865 and gives its codes below 32 back as they
  // are, so "☺" (code 1) would come back as the control character 1: another file.
  ScratchDir s;
  WriteAll(s.File("☺.set"), ReadAll(Data("normal.set")));
  WriteAll(s.File("\x01.set"), ReadAll(Data("8x8font.SET")));
  const ToolRun r = Tool({"info", s.File("☺.set")});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.err, "outside code page 865")) << r.err;
}

TEST(Writes, TextFormOutputCarriesCharacterLabels) {
  ScratchDir s;
  const ToolRun r = Tool({"convert", Data("normal.set"), s.File("n.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> b = ReadAll(s.File("n.txt"));
  const std::string text(b.begin(), b.end());
  EXPECT_TRUE(Has(text, "code 0x20  U+0020\n")) << text.substr(0, 200);
  EXPECT_TRUE(Has(text, "code 0x5B  U+00C6 Æ\n"));
}

}  // namespace
