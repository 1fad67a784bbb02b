// The text form of a font: reading, writing, and the reader's messages.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "formats/text.h"
#include "tests/support/drawing.h"

namespace {

using formats::Font;
using ts::Drawing;

// Returns the file's whole contents, or an empty string when the file can't be opened, so callers
// must check for empty. Binary mode keeps line ends as they are on disk, which the byte-for-byte
// comparison below depends on.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A 10-pixel-wide font, so that rows take two bytes and the second one is half padding.
constexpr const char* kTiny =
    "# a test font\n"
    "# of two glyphs\n"
    "width 10\n"
    "height 3\n"
    "first 65\n"
    "last 66\n"
    "\n"
    "code 0x41  U+0041 A  latin capital letter a\n"
    "#........#\n"
    ".########.\n"
    "#.#.#.#.#.\n"
    "\n"
    "code 0x42\n"
    "##########\n"
    "..........\n"
    ".........#\n"
    "\n";

TEST(TextForm, ReadsHeaderPixelsLabelsAndComments) {
  // The second argument is the name used in messages; the text itself comes from memory, so no
  // such file is needed.
  const Font f = formats::ReadText(kTiny, "tiny.txt");
  EXPECT_EQ(f.Width, 10);
  EXPECT_EQ(f.Height, 3);
  EXPECT_EQ(f.First, 65);
  EXPECT_EQ(f.Last, 66);
  EXPECT_EQ(Drawing(f, 'A'), "#........#\n.########.\n#.#.#.#.#.\n");
  // Bit 7 of a row's first byte is the leftmost pixel; the padding bits stay clear.
  const std::vector<uint8_t> want = {0x80, 0x40, 0x7F, 0x80, 0xAA, 0x80,
                                     0xFF, 0xC0, 0x00, 0x00, 0x00, 0x40};
  // Row 2 of 'A', ".########.", packs to 0x7F 0x80: pixel 0 is clear, pixels 1 to 7 fill the first
  // byte, and pixel 8 is bit 7 of the second.
  EXPECT_EQ(f.Glyphs, want);
  EXPECT_EQ(f.Label('A'), "U+0041 A  latin capital letter a");
  EXPECT_EQ(f.Label('B'), "");
  EXPECT_EQ(f.Comments, (std::vector<std::string>{"# a test font", "# of two glyphs"}));
}

// Holds as long as kTiny is in the writer's own layout: comments first, header in the order width,
// height, first, last, and a blank line after each glyph, the final one included.
TEST(TextForm, WritesBackWhatItRead) {
  EXPECT_EQ(formats::WriteText(formats::ReadText(kTiny, "tiny.txt")), kTiny);
}

// The data files must stay in the writer's exact layout; a hand edit that still reads correctly
// but is spaced differently fails here.
TEST(TextForm, BundledSourcesSurviveReadAndWriteUnchanged) {
  for (const char* name : {"cp865-8x8.txt", "startup-font.txt"}) {
    SCOPED_TRACE(name);
    const std::string text = Slurp(std::string(FONTEDIT_SOURCE_DIR) + "/data/" + name);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(formats::WriteText(formats::ReadText(text, name)), text);
  }
}

// A pixel row and a comment can both begin with '#', so after a code line the reader has to go by
// position, not by the first character.
TEST(TextForm, RowsStartingWithHashAreRowsNotComments) {
  const Font f = formats::ReadText(
      "width 2\nheight 2\nfirst 0\nlast 0\ncode 0x00\n#.\n##\n", "x.txt");
  EXPECT_EQ(Drawing(f, 0), "#.\n##\n");
}

TEST(TextForm, AcceptsHeaderInAnyOrderAndAFinalLineWithoutLf) {
  const Font f =
      formats::ReadText("last 1\nfirst 0\nheight 1\nwidth 1\n\ncode 0x00\n#\n\ncode 0x01\n.",
                         "x.txt");
  EXPECT_EQ(f.Count(), 2);
  EXPECT_TRUE(f.Pixel(0, 0, 0));
  EXPECT_FALSE(f.Pixel(1, 0, 0));
  EXPECT_TRUE(f.Labels.empty());  // no label anywhere: none kept
}

TEST(TextForm, WriterWithoutLabelsOrCommentsWritesBareCodeLines) {
  // Codes run up to 255, the top of a byte. The header gives them in decimal (254), the code lines
  // in hex (0xFE).
  Font f = formats::MakeFont(3, 1, 0xFE, 0xFF);
  f.SetPixel(0xFF, 2, 0, true);
  EXPECT_EQ(formats::WriteText(f),
            "width 3\nheight 1\nfirst 254\nlast 255\n\n"
            "code 0xFE\n...\n\ncode 0xFF\n..#\n\n");
}

// One malformed text and the error it must raise. The test's name is made from `what`, so two
// cases must not share one, even after punctuation becomes '_'.
struct BadText {
  std::string what;
  std::string text;
  long line;
  std::string message;  // a part of the message
};
// GoogleTest finds this by argument-dependent lookup and prints the case's title instead of the
// struct's raw bytes.
void PrintTo(const BadText& c, std::ostream* os) { *os << c.what; }

constexpr const char* kHead = "width 3\nheight 2\nfirst 65\nlast 66\n\n";  // lines 1-5

class TextFormErrors : public testing::TestWithParam<BadText> {};

TEST_P(TextFormErrors, NameTheFileTheLineAndTheFault) {
  const BadText& c = GetParam();
  try {
    formats::ReadText(c.text, "bad.txt");
    FAIL() << "read without complaint";
  } catch (const formats::Error& e) {
    EXPECT_EQ(e.file, "bad.txt");
    EXPECT_EQ(e.where, c.line) << e.what();
    EXPECT_NE(e.what_wrong.find(c.message), std::string::npos) << e.what();
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test,
    // for example for "bad.txt:7: ".
    EXPECT_EQ(std::string(e.what()).rfind("bad.txt:" + std::to_string(c.line) + ": ", 0), 0u)
        << e.what();
  }
}

std::vector<BadText> Cases() {
  const std::string head = kHead;
  const std::string glyph_a = "code 0x41\n#.#\n.#.\n\n";          // lines 6-9
  const std::string ok = head + glyph_a + "code 0x42\n###\n...\n";  // lines 10-12
  return {
    {"header missing", "width 3\nheight 2\nfirst 65\n\ncode 0x41\n#.#\n.#.\n", 5,
     "\"last N\" is missing"},
    {"empty file", "", 1, "\"width N\" is missing"},
    {"row too narrow", "width 3\nheight 2\nfirst 65\nlast 65\ncode 0x41\n#.#\n.#\n", 7,
     "row 2 of glyph 0x41 has 2 characters, expected 3"},
    {"row too wide", "width 3\nheight 2\nfirst 65\nlast 65\ncode 0x41\n#.##\n.#.\n", 6,
     "has 4 characters"},
    {"row count short, blank line", "width 3\nheight 2\nfirst 65\nlast 66\ncode 0x41\n#.#\n\n"
                                    "code 0x42\n###\n...\n",
     7, "glyph 0x41 has 1 row, expected 2"},
    {"row count short, next code", "width 3\nheight 2\nfirst 65\nlast 66\ncode 0x41\n#.#\n"
                                   "code 0x42\n###\n...\n",
     7, "has 1 row, expected 2"},
    {"row count long", "width 3\nheight 2\nfirst 65\nlast 65\ncode 0x41\n#.#\n.#.\n###\n", 8,
     "a blank line must follow"},
    {"codes out of order", (head + "code 0x42\n###\n...\n"), 6,
     "code 0x42 out of order: 0x41 is missing"},
    {"code repeated", (head + glyph_a + "code 0x41\n###\n...\n"), 10,
     "code 0x41 repeated or out of order (expected 0x42)"},
    {"code past last", (ok + "\ncode 0x43\n###\n...\n"), 14,
     "code 0x43 after the last glyph 0x42"},
    {"glyphs missing at the end", (head + glyph_a), 9,
     "codes 0x42..0x42 are missing"},
    {"file ends in a glyph", (head + glyph_a + "code 0x42\n###"), 11,
     "ends in glyph 0x42 after 1 row of 2"},
    {"bad pixel character", (head + "code 0x41\n#x#\n"), 7,
     "\"x\" at column 2"},
    {"lower-case hex", (head + "code 0x4a\n"), 6, "two upper-case hex"},
    {"label after one space", (head + "code 0x41 A\n"), 6,
     "two spaces"},
    {"header after a glyph", (ok + "\nwidth 3\n"), 14, "after the first glyph"},
    {"header twice", "width 3\nwidth 3\n", 2, "second width line (the first is line 1)"},
    {"header not a number", "width -3\n", 1, "decimal number"},
    {"width out of range", "width 256\n", 1, "outside 1..255"},
    {"last below first", "width 1\nheight 1\nfirst 9\nlast 8\ncode 0x09\n#\n", 4,
     "last 8 is below first 9"},
    {"comment without space", "#comment\n", 1, "\"# \""},
    {"CR LF line ends", "width 3\r\n", 1, "carriage return"},
    {"invalid UTF-8 in a label", (head + "code 0x41  \xC3\x28\n"), 6,
     "UTF-8"},
    {"unknown line", "size 3\n", 1, "unrecognised line \"size 3\""},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, TextFormErrors, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<BadText>& info) {
                           std::string n = info.param.what;
                           // GoogleTest accepts letters, digits and underscores in these names:
                           // "row too wide" becomes "row_too_wide". The cast matters because
                           // isalnum is undefined for negative char values.
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
