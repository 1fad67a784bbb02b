// Unifont's .hex and raw console fonts: made here, written and read back glyph for glyph.
#include <gtest/gtest.h>

#include "formats/formats.h"
#include "formats/hex.h"
#include "formats/raw.h"
#include "formats/set.h"
#include "tests/formats/files.h"
#include "tests/support/drawing.h"
#include "tests/support/scratch.h"
#include "tests/tools/tool.h"

namespace {

using formats::Font;
using formats_test::ReadAll;
using tools_test::Tool;
using tools_test::ToolRun;
using formats_test::WriteAll;
using ts::ScratchDir;

// A pixel is set when (x * 3 + y * 5 + code) % 7 is below 3, so a step in x, y or code moves the
// remainder and a shifted row, column or glyph shows up in a comparison. For code 65 the top row
// starts with remainders 2, 5, 1, giving on, off, on. Codes 7 apart draw the same glyph, so a
// shift by exactly 7 codes would need the range check to be noticed.
Font PatternFont(int width, int height, int first, int last) {
  Font f = formats::MakeFont(width, height, first, last);
  for (int code = first; code <= last; ++code)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) f.SetPixel(code, x, y, (x * 3 + y * 5 + code) % 7 < 3);
  return f;
}

bool Has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Goes from set to hex and back through the command-line tool, then compares pixels against the
// font in memory, so an error in either direction shows as a pixel at a known code, column and
// row.
TEST(Hex, FontsUpTo32WideComeBackAsTheyWere) {
  ScratchDir s;
  const struct {
    const char* name;
    Font font;
    std::size_t digits;  // a line's rows
  } cases[] = {
      {"narrow.set", PatternFont(8, 16, 0, 255), 32},
      {"wide.set", PatternFont(16, 16, 0x20, 0x7E), 64},
      {"odd.set", PatternFont(11, 16, 0x80, 0xFF), 64},  // padded to 16 on the way, cut back
      {"wider.set", PatternFont(24, 16, 0x41, 0x5A), 96},
      {"widest.set", PatternFont(32, 16, 0x30, 0x39), 128},
      {"odd-wide.set", PatternFont(27, 16, 0x61, 0x7A), 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    formats::SaveSet(c.font, s.File(c.name));
    const ToolRun there = Tool({"convert", s.File(c.name), s.File("f.hex")});
    ASSERT_EQ(there.status, 0) << there.err;
    EXPECT_TRUE(there.err.starts_with("fontedit-font: warning: " + s.File(c.name) +
                                      ": the editor's font files name no encoding")) << there.err;
    // One newline means the encoding warning is the whole of the error output; padding an 11 or 27
    // pixel wide font must not add a warning of its own.
    EXPECT_EQ(std::count(there.err.begin(), there.err.end(), '\n'), 1);
    const std::vector<uint8_t> hex = ReadAll(s.File("f.hex"));
    const std::string text(hex.begin(), hex.end());
    // Counts the characters between the first colon and the end of the first line. A row takes a
    // quarter as many digits as its padded width, times 16 rows: 27 pixels pad to 32, so 8 digits
    // a row and 128 in the line.
    EXPECT_EQ(text.find('\n') - text.find(':') - 1, c.digits) << text.substr(0, 80);
    // The 8 x 16 font widens to its 8 pixels when read back, the others to 16: read them
    // into the cell they had.
    const ToolRun home = Tool({"convert", s.File("f.hex"), s.File("back.set")});
    ASSERT_EQ(home.status, 0) << home.err;
    const Font back = formats::LoadSet(s.File("back.set"));
    // Must stop the test on failure, because the loops below read 16 rows from the font that came
    // back.
    ASSERT_EQ(back.Height, 16);
    for (int code = c.font.First; code <= c.font.Last; ++code)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < back.Width; ++x)
          ASSERT_EQ(back.Pixel(code, x, y), c.font.Pixel(code, x, y)) << code << " " << x << " " << y;
  }
  // Cells that are not 16 rows of at most 32 pixels are refused.
  for (const auto& [w, h] : {std::pair{8, 8}, std::pair{33, 16}}) {
    // The two sizes break one limit each: 8 x 8 has too few rows, 33 x 16 is one pixel too wide.
    formats::SaveSet(PatternFont(w, h, 65, 66), s.File("odd.set"));
    const ToolRun r = Tool({"convert", s.File("odd.set"), s.File("s.hex")});
    EXPECT_EQ(r.status, 1) << w << " x " << h;
    EXPECT_TRUE(Has(r.err, "16 rows of 8, 16, 24 or 32 pixels")) << r.err;
  }
}

// The box has 64 digits, 4 a row, so it is 16 wide, while the letter's 32 digits make it 8 wide.
// The cell must follow the letter, with the box cut to fit and the cut reported.
TEST(Hex, UnifontsWidePlaceholderAtCodeZeroDoesNotWidenTheCell) {
  ScratchDir s;
  WriteAll(s.File("u.hex"),
           std::string("0000:") + std::string(64, 'F') + "\n"  // a 16-wide box, as Unifont has it
           "0041:0000000018242442427E424242420000\n");
  const ToolRun run = Tool({"convert", s.File("u.hex"), s.File("u.set"), "--encoding", "cp865"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Compared as a whole, not searched, so a second warning would fail here too.
  EXPECT_EQ(run.err, "fontedit-font: warning: " + s.File("u.hex") +
                         ": the placeholder glyphs of U+0000 are 16 pixels wide and were cut to the 8 "
                         "of the other glyphs kept\n");
  const Font f = formats::LoadSet(s.File("u.set"));
  EXPECT_EQ(f.Width, 8);
  EXPECT_EQ(f.First, 0);
  // A drawn row is 8 pixels and a newline, 9 characters, so this takes row 5 counted from 0. Its
  // byte is 0x24, binary 00100100.
  EXPECT_EQ(ts::Drawing(f, 'A').substr(9 * 5, 9), "..#..#..\n");
  EXPECT_TRUE(f.Pixel(0, 7, 15));  // the box, cut at the cell
  // Alone, the placeholder keeps its width.
  formats::Report report;
  formats::Options only;
  // With the range held to code 0 the letter is left out, and no narrower glyph remains to set the
  // cell width.
  only.range = formats::Range{0, 0};
  EXPECT_EQ(formats::ReadFont(s.File("u.hex"), formats::kHexFormat, only, report).Width, 16);
}

TEST(Hex, MixedWidthsShareOneCellOnUnifontsBaseline) {
  const std::string text =
      "# a comment\n"
      "0041:0000000018242442427E424242420000\n"
      "2588:FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\n";
  formats::Report report;
  const Font f = formats::Assemble(formats::ReadHex(text, "u.hex"), {}, report);
  EXPECT_EQ(f.Width, 16);
  EXPECT_EQ(f.Height, 16);
  EXPECT_EQ(f.Descent, 2);
  // Rows are 17 characters here, 16 pixels and the newline. The 8-wide letter fills the left half
  // and the right half stays blank.
  EXPECT_EQ(ts::Drawing(f, 'A').substr(17 * 5, 17), "..#..#..........\n");  // 0x24, left
  EXPECT_TRUE(f.Pixel(0xDB, 15, 15));  // █ at its cp865 code, the full 16 x 16
  const struct {
    const char* line;
    const char* says;
  } bad[] = {
      {"0041:00FF\n", "4 hex digits"},
      {"0041-0000000018242442427E424242420000\n", "CODE:ROWS"},
      {"00G1:0000000018242442427E424242420000\n", "no hex code point"},
      {"0041:0000000018242442427E4242424200ZZ\n", "not hex"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.line);
    try {
      formats::ReadHex(std::string("0042:0000000018242442427E424242420000\n") + b.line, "b.hex");
      ADD_FAILURE() << "read";
    } catch (const formats::Error& e) {
      EXPECT_EQ(e.where, 2);
      EXPECT_TRUE(Has(e.what(), b.says)) << e.what();
    }
  }
}

// A raw file holds nothing but rows, so its size has to tell the height: 3584 bytes over 256
// glyphs give 14 rows of 8 pixels. The 9 x 16 font takes 8192 bytes, which would equally fit 256
// glyphs of 8 x 32, so that case passes its cell when read back.
TEST(Raw, TheHeightComesFromTheSizeOrTheCell) {
  ScratchDir s;
  const struct {
    const char* out;
    Font font;
    std::vector<std::string> read_flags;
  } cases[] = {
      {"f.f16", PatternFont(8, 16, 0, 255), {}},
      {"f.fnt", PatternFont(8, 14, 0, 255), {}},
      {"f.f08", PatternFont(8, 8, 0, 255), {}},
      {"w.fnt", PatternFont(9, 16, 0, 255), {"--cell", "9x16"}},  // two bytes a row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    formats::SaveSet(c.font, s.File("in.set"));
    const ToolRun there = Tool({"convert", s.File("in.set"), s.File(c.out)});
    ASSERT_EQ(there.status, 0) << there.err;
    EXPECT_EQ(ReadAll(s.File(c.out)).size(), std::size_t(256 * c.font.BytesPerChar()));
    std::vector<std::string> args = {"convert", s.File(c.out), s.File("back.set")};
    args.insert(args.end(), c.read_flags.begin(), c.read_flags.end());
    const ToolRun home = Tool(args);
    ASSERT_EQ(home.status, 0) << home.err;
    // Whole files are compared, so whatever the set format stores beside the pixels has to survive
    // as well.
    EXPECT_EQ(ReadAll(s.File("back.set")), ReadAll(s.File("in.set")));
  }
  // A font of codes 65..90 is written as all 256; the rest are blank.
  formats::SaveSet(PatternFont(8, 16, 65, 90), s.File("part.set"));
  ASSERT_EQ(Tool({"convert", s.File("part.set"), s.File("part.f16")}).status, 0);
  const std::vector<uint8_t> part = ReadAll(s.File("part.f16"));
  ASSERT_EQ(part.size(), 4096u);
  // Codes 0 to 64 come before the first real glyph, 16 bytes each, so the first 1040 bytes must be
  // zero.
  EXPECT_EQ(std::count(part.begin(), part.begin() + 65 * 16, 0), 65 * 16);
  // A size that is no 256 glyphs is refused with what to give; 512 glyphs keep 256.
  WriteAll(s.File("odd.fnt"), std::vector<uint8_t>(3000, 0));
  // 3000 divided by 256 is not whole, so no height can be derived.
  const ToolRun odd = Tool({"info", s.File("odd.fnt")});
  EXPECT_EQ(odd.status, 1);
  EXPECT_TRUE(Has(odd.err, "--cell WxH")) << odd.err;
  WriteAll(s.File("big.raw"), std::vector<uint8_t>(512 * 16, 0xFF));
  const ToolRun big = Tool({"info", s.File("big.raw"), "--cell", "8x16"});
  EXPECT_EQ(big.status, 0) << big.err;
  EXPECT_TRUE(Has(big.err, "256 glyphs after code 255 were left out")) << big.err;
  // With --cell: fewer than 256 glyphs are the codes from 0 on; a size the cell does not
  // divide is refused.
  WriteAll(s.File("few.raw"), std::vector<uint8_t>(26 * 16, 0x81));
  const ToolRun few = Tool({"info", s.File("few.raw"), "--cell", "8x16"});
  ASSERT_EQ(few.status, 0) << few.err;
  EXPECT_TRUE(Has(few.out, "codes: 0..25 (0x00..0x19), 26 glyphs")) << few.out;
  // At 15 bytes a glyph, 416 bytes hold 27 glyphs and leave 11 bytes over.
  const ToolRun uneven = Tool({"info", s.File("few.raw"), "--cell", "8x15"});
  EXPECT_EQ(uneven.status, 1);
  EXPECT_TRUE(Has(uneven.err, "416 bytes are no whole number of 8 x 15 glyphs")) << uneven.err;
}

TEST(Hex, CarriageReturnsAndLowerCaseDigitsReadCodesWithoutACharacterAreCounted) {
  // As an editor on Windows saves it.
  const formats::SourceFont src =
      formats::ReadHex("0041:0000000018242442427e424242420000\r\n00e6:00000000000000000000000000000000\r\n", "w.hex");
  ASSERT_EQ(src.glyphs.size(), 2u);
  EXPECT_EQ(src.glyphs[0].bits[5], 0x24);
  // Row 9 is the one written as 7e, so this checks the lower-case digits; row 5 has no letters in
  // it.
  EXPECT_EQ(src.glyphs[0].bits[9], 0x7E);
  EXPECT_EQ(src.glyphs[1].chars, std::vector<char32_t>{U'\u00E6'});
  // 110000 is one past U+10FFFF, the last Unicode code point; the rows are well formed, so the
  // code is what gets refused.
  EXPECT_THROW(formats::ReadHex("110000:0000000018242442427E424242420000\n", "u.hex"), formats::Error);
  // Written in danish7, the codes above 127 have no character and are left out, counted.
  ScratchDir s;
  formats::SaveSet(PatternFont(8, 16, 0, 255), s.File("f.set"));
  const ToolRun r = Tool({"convert", s.File("f.set"), s.File("f.hex"), "--encoding", "danish7"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "128 codes have no character in danish7 and were left out")) << r.err;
  const std::vector<uint8_t> hex = ReadAll(s.File("f.hex"));
  // A glyph takes one line, so 256 codes less the 128 left out give 128 newlines.
  EXPECT_EQ(std::count(hex.begin(), hex.end(), '\n'), 128);
}

}  // namespace
