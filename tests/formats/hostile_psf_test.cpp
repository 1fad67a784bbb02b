// PSF2 Unicode tables far longer than any font's: millions of characters for one glyph read (a
// glyph keeps each character once), and many glyphs listing many characters each are refused
// with the bound on the glyphs' memory, not read into gigabytes. Their time is bench/'s.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/encoding.h"
#include "formats/formats.h"
#include "formats/gzip.h"
#include "formats/psf.h"
#include "tests/support/scratch.h"
#include "tests/tools/tool.h"

namespace {

using tools_test::Tool;
using tools_test::WriteAll;
using ts::ScratchDir;

// A PSF2 header of `glyphs` glyphs of 8 x `height` with a Unicode table, and the glyphs (blank
// but for the first byte of each, its number), ready for the table.
std::vector<uint8_t> Psf2(uint32_t glyphs, uint32_t height) {
  std::vector<uint8_t> b = {0x72, 0xB5, 0x4A, 0x86};
  for (uint32_t v : {0u, 32u, 1u, glyphs, height, height, 8u})
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  for (uint32_t g = 0; g < glyphs; ++g) {
    b.push_back(uint8_t(g + 1));
    b.insert(b.end(), height - 1, 0);
  }
  return b;
}

void Append(std::vector<uint8_t>& b, const std::string& s, std::size_t times = 1) {
  for (std::size_t i = 0; i < times; ++i) b.insert(b.end(), s.begin(), s.end());
}

TEST(HostilePsf, MillionsOfCharactersForOneGlyphReadAsTheFewTheyAre) {
  // Glyph 0 stands for 'A' eight million times and for a character no code page has (U+4E00)
  // a million times; glyph 1 for 'B'. Gzipped, the file is some 30 KB.
  std::vector<uint8_t> b = Psf2(2, 8);
  Append(b, "A", 8'000'000);
  Append(b, "\xE4\xB8\x80", 1'000'000);
  Append(b,
         "\xFF"
         "B\xFF");
  ScratchDir s;
  const std::vector<uint8_t> z = formats::Gzip(b);
  EXPECT_LT(z.size(), std::size_t(100'000));
  WriteAll(s.File("long.psf.gz"), z);
  formats::Report report;
  const formats::Font f = formats::ReadFont(s.File("long.psf.gz"), formats::kPsfFormat, {}, report);
  // The character of no code page is counted as one glyph of the font left out: the font is
  // read in cp865, not danish7.
  EXPECT_EQ(report.encoding, formats::Encoding::Cp865);
  EXPECT_EQ(f.First, 'A');
  EXPECT_EQ(f.Last, 'B');
  EXPECT_EQ(f.Glyph('A')[0], 1);
  EXPECT_EQ(f.Glyph('B')[0], 2);
}

TEST(HostilePsf, ManyGlyphsListingEveryPrintableCharacterAreRefusedWithTheBound) {
  // 150,000 one-row glyphs, each standing for all 95 printable ASCII characters: 14 MB of
  // table for 60 MB of characters kept.
  constexpr uint32_t kGlyphs = 150'000;
  std::vector<uint8_t> b = Psf2(kGlyphs, 1);
  std::string entry;
  for (char c = ' '; c <= '~'; ++c) entry += c;
  entry += '\xFF';
  Append(b, entry, kGlyphs);
  ScratchDir s;
  WriteAll(s.File("many.psf.gz"), formats::Gzip(b));
  const auto run = Tool({"info", s.File("many.psf.gz")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the glyphs take more than 16 MiB unpacked"), std::string::npos)
      << run.err;
}

TEST(HostilePsf, ATableOfSequencesOnlyGivesTheGlyphNoCharacter) {
  // Sequences are skipped however long; the glyph after them still gets its character.
  std::vector<uint8_t> b = Psf2(2, 8);
  Append(b,
         "\xFE"
         "A\xCC\x8A",
         100'000);
  Append(b,
         "\xFF"
         "B\xFF");
  ScratchDir s;
  WriteAll(s.File("seq.psf"), b);
  formats::Report report;
  const formats::Font f = formats::ReadFont(s.File("seq.psf"), formats::kPsfFormat, {}, report);
  EXPECT_EQ(f.First, 'B');
  EXPECT_EQ(f.Last, 'B');
  EXPECT_EQ(f.Glyph('B')[0], 2);
}

// The plain search FromUnicode once was: the lowest code whose character is cp.
std::optional<int> SearchedCode(formats::Encoding e, char32_t cp) {
  for (int code = 0; code < 256; ++code)
    if (formats::ToUnicode(e, code) == cp) return code;
  return std::nullopt;
}

TEST(Encodings, FromUnicodeGivesWhatASearchThroughTheCodesGives) {
  for (formats::Encoding e : formats::AllEncodings()) {
    SCOPED_TRACE(formats::EncodingName(e));
    for (char32_t cp = 0; cp < 0x2700; ++cp)
      ASSERT_EQ(formats::FromUnicode(e, cp), SearchedCode(e, cp)) << unsigned(cp);
    for (char32_t cp :
         {char32_t(0xFFFD), char32_t(0x10FFFF), char32_t(0x110000), char32_t(0xFFFFFFFF)})
      ASSERT_EQ(formats::FromUnicode(e, cp), SearchedCode(e, cp)) << unsigned(cp);
  }
}

}  // namespace
