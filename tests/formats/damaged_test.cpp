// Damaged input that once read without a word: each is refused or warned, naming the line or
// the byte offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/sheet.h"
#include "formats/psf.h"
#include "formats/set.h"
#include "formats/yaff.h"
#include "tests/formats/files.h"
#include "tests/support/scratch.h"

namespace {

using formats_test::Data;
using formats_test::ReadAll;

TEST(DamagedInput, YaffGlyphsShortOfTheCellAndRepeatedLabelsAreWarnedWithTheirLine) {
  const struct {
    const char* what;
    const char* text;
    const char* warning;  // the one warning, "" for none
  } cases[] = {
      {"whole", "cell-size: 3x2\n\n0x41:\n    .@.\n    @.@\n\n0x42:\n    @@.\n    @@.\n", ""},
      {"a row short", "cell-size: 3x2\n\n0x41:\n    .@.\n    @.@\n\n0x42:\n    @@.\n",
       "y.yaff:8: a glyph of 1 rows in a font whose cell-size is 2 rows high"},
      {"a code twice", "0x41:\n    .@.\n\n0x41:\n    @@.\n",
       "y.yaff:5: the label code 65 is the glyph's at line 2 already; this glyph is not used for it"},
      {"a character twice", "u+00e6:\n    .@.\n\n'æ':\n    @@.\n",
       "y.yaff:5: the label U+00E6 æ is the glyph's at line 2 already; this glyph is not used for it"},
      {"two labels of one glyph", "0x41:\nu+0041:\n    .@.\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const formats::SourceFont src = formats::ReadYaff(c.text, "y.yaff");
    if (std::string(c.warning).empty()) {
      // The streamed front() is evaluated only when the check fails, so an empty list is never
      // indexed.
      EXPECT_TRUE(src.warnings.empty()) << src.warnings.front();
    } else {
      // Fatal, since the next line indexes the list; a wrong count also ends the test before the
      // remaining cases.
      ASSERT_EQ(src.warnings.size(), 1u);
      EXPECT_EQ(src.warnings[0], c.warning);
    }
  }
}

// A PSF2 of one 8 x 1 glyph whose Unicode table holds `entry`.
std::vector<uint8_t> OneGlyphPsf(const std::string& entry) {
  std::vector<uint8_t> b = {0x72, 0xB5, 0x4A, 0x86};
  // Little-endian header words: version, header size 32, flags 1 for a Unicode table, one glyph,
  // one byte per glyph, height 1, width 8. The glyph's byte is then at offset 32 and its table
  // entry starts at 33, the offset the cases below expect.
  for (uint32_t v : {0u, 32u, 1u, 1u, 1u, 1u, 8u})
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  b.push_back(0x80);
  b.insert(b.end(), entry.begin(), entry.end());
  // Ends the glyph's table entry.
  b.push_back(0xFF);
  return b;
}

TEST(DamagedInput, BinaryOnesAreRefusedAtTheirByteOffset) {
  const std::vector<uint8_t> png = [] {
    ts::ScratchDir s;
    formats::Report report;
    formats::WriteFont(formats::LoadSet(Data("normal.set")), s.File("n.png"), formats::kSheetFormat, {}, report);
    return ReadAll(s.File("n.png"));
  }();
  // A PNG signature takes 8 bytes and the IHDR chunk 25, so 5 and 20 cut inside them, 33 falls
  // just after IHDR and 36 is three bytes into the next chunk's length and type. The offset
  // expected is the cut length itself, where the bytes run out.
  auto cut = [&](std::size_t n) { return std::vector<uint8_t>(png.begin(), png.begin() + long(n)); };
  // The entries decode to plausible values if the length rule is ignored: C0 AF gives 0x2F, E0 81
  // 81 gives 0x41; ED A0 80 gives the surrogate 0xD800.
  const struct {
    const char* what;
    const formats::Format& format;
    std::vector<uint8_t> bytes;
    long offset;
    const char* says;
  } cases[] = {
      {"PSF2 table: / in two bytes", formats::kPsfFormat, OneGlyphPsf("\xC0\xAF"), 33, "overlong"},
      {"PSF2 table: A in three bytes", formats::kPsfFormat, OneGlyphPsf("\xE0\x81\x81"), 33, "overlong"},
      {"PSF2 table: a surrogate", formats::kPsfFormat, OneGlyphPsf("\xED\xA0\x80"), 33, "invalid UTF-8"},
      {"PNG cut in its signature", formats::kSheetFormat, cut(5), 5, "ends inside its signature"},
      {"PNG cut in its IHDR", formats::kSheetFormat, cut(20), 20, "ends inside its header (IHDR)"},
      {"PNG ending after its IHDR", formats::kSheetFormat, cut(33), 33, "ends before its image data"},
      {"PNG cut in a chunk's type", formats::kSheetFormat, cut(36), 36, "inside a chunk's length and type"},
  };
  ts::ScratchDir s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same file; opening it for output truncates the previous bytes.
    formats_test::WriteAll(s.File("d"), c.bytes);
    try {
      formats::Report report;
      formats::ReadFont(s.File("d"), c.format, {}, report);
      // Reached only if ReadFont returns without throwing.
      ADD_FAILURE() << "read";
    } catch (const formats::Error& e) {
      EXPECT_TRUE(e.is_offset) << e.what();
      EXPECT_EQ(e.where, c.offset) << e.what();
      EXPECT_NE(e.what_wrong.find(c.says), std::string::npos) << e.what();
    }
  }
  // The same table entry written right reads.
  formats_test::WriteAll(s.File("ok.psf"), OneGlyphPsf("/"));
  formats::Report report;
  EXPECT_TRUE(formats::ReadFont(s.File("ok.psf"), formats::kPsfFormat, {}, report).Holds('/'));
}

}  // namespace
