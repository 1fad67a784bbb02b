// The character sets real fonts declare: a PCF of each kind compiled here by bdftopcf, read
// and written again with its characters; fonts naming no set keep their codes; no output gives
// one character two codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "formats/bdf.h"
#include "formats/formats.h"
#include "formats/otb.h"
#include "formats/pcf.h"
#include "formats/psf.h"
#include "formats/set.h"
#include "tests/formats/files.h"
#include "tests/support/scratch.h"

namespace {

using formats::Encoding;
using formats::Font;
using formats_test::ReadAll;
using formats_test::WriteAll;
using ts::ScratchDir;

// A BDF of 8 x 8 glyphs at the codes given, each glyph its code's byte in every row;
// registry "" names no character set.
std::string CodesBdf(const std::string& registry, const std::string& encoding,
                     const std::vector<int>& codes) {
  std::string s = "STARTFONT 2.1\nFONT fixture\nSIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 -2\n";
  s += registry.empty() ? "STARTPROPERTIES 2\n"
                        : "STARTPROPERTIES 4\nCHARSET_REGISTRY \"" + registry +
                              "\"\nCHARSET_ENCODING \"" + encoding + "\"\n";
  s += "FONT_ASCENT 6\nFONT_DESCENT 2\nENDPROPERTIES\nCHARS " + std::to_string(codes.size()) + "\n";
  char row[8];
  for (int code : codes) {
    std::snprintf(row, sizeof row, "%02X\n", unsigned(code));
    s += "STARTCHAR c" + std::to_string(code) + "\nENCODING " + std::to_string(code) +
         "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 -2\nBITMAP\n";
    for (int y = 0; y < 8; ++y) s += row;
    s += "ENDCHAR\n";
  }
  return s + "ENDFONT\n";
}

std::string Pcf(ScratchDir& s, const std::string& bdf, const std::string& name) {
  WriteAll(s.File(name + ".bdf"), bdf);
  const std::string cmd = "bdftopcf -o '" + s.File(name + ".pcf") + "' '" + s.File(name + ".bdf") + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return s.File(name + ".pcf");
}

// The glyph's first row: the code it was drawn for.
int Drawn(const Font& f, int code) { return f.Holds(code) ? f.Glyph(code)[0] : -1; }

TEST(Charsets, APcfOfEachSetGivesItsCharactersToEveryOutput) {
  const struct {
    const char* registry;
    const char* encoding;
    Encoding page;
    int code;        // a letter of the set
    char32_t cp;     // its character
    Encoding other;  // a page with the character at another code
    int other_code;
  } cases[] = {
      {"ISO8859", "7", Encoding::Iso8859_7, 0xC1, 0x0391, Encoding::Cp737, 0x80},   // Α
      {"MICROSOFT", "CP1251", Encoding::Cp1251, 0xC0, 0x0410, Encoding::Cp866, 0x80},  // А
      {"KOI8", "U", Encoding::Koi8U, 0xA4, 0x0454, Encoding::Cp1251, 0xBA},   // є
      {"IBM-CP869", "0", Encoding::Cp869, 0xA4, 0x0391, Encoding::Iso8859_7, 0xC1},
  };
  ScratchDir s;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.registry) + "-" + c.encoding);
    const std::string pcf = Pcf(s, CodesBdf(c.registry, c.encoding, {'A', c.code}), "f");
    formats::Report report;
    const Font f = formats::ReadFont(pcf, formats::kPcfFormat, {}, report);
    EXPECT_EQ(report.encoding, c.page);
    EXPECT_TRUE(report.warnings.empty());
    ASSERT_EQ(Drawn(f, c.code), c.code);
    EXPECT_EQ(formats::ToUnicode(c.page, c.code), c.cp);

    for (const formats::Format* to : {&formats::kBdfFormat, &formats::kOtbFormat, &formats::kPsfFormat}) {
      SCOPED_TRACE(std::string(to->name));
      const std::string out = s.File("out." + std::string(to->name));
      formats::Options write;
      write.encoding = report.encoding;
      formats::Report w;
      formats::WriteFont(f, out, *to, write, w);
      // Read in another page, the glyph is at that page's code of the character.
      formats::Options read;
      read.encoding = c.other;
      formats::Report r;
      const Font back = formats::ReadFont(out, *to, read, r);
      EXPECT_EQ(Drawn(back, c.other_code), c.code);
    }
    const std::vector<uint8_t> bdf = ReadAll(s.File("out.bdf"));
    EXPECT_NE(std::string(bdf.begin(), bdf.end()).find("ENCODING " + std::to_string(c.cp) + "\n"),
              std::string::npos);
  }
}

TEST(Charsets, AFontNamingNoSetKeepsItsCodesWithAWarning) {
  ScratchDir s;
  const std::string bdf = CodesBdf("", "", {'A', 0xC8, 0xF0});
  WriteAll(s.File("own.bdf"), bdf);
  // No properties at all.
  std::string bare = bdf;
  bare.erase(bare.find("STARTPROPERTIES"), bare.find("CHARS") - bare.find("STARTPROPERTIES"));
  WriteAll(s.File("bare.bdf"), bare);
  for (const auto& [path, format] :
       {std::pair{s.File("own.bdf"), &formats::kBdfFormat},
        std::pair{s.File("bare.bdf"), &formats::kBdfFormat},
        std::pair{Pcf(s, bdf, "own"), &formats::kPcfFormat}}) {
    SCOPED_TRACE(path);
    formats::Report report;
    const Font f = formats::ReadFont(path, *format, {}, report);
    EXPECT_EQ(report.encoding, Encoding::Unknown);
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_NE(report.warnings[0].find("names no character set; its codes are kept as its own"),
              std::string::npos);
    for (int code : {0x41, 0xC8, 0xF0}) EXPECT_EQ(Drawn(f, code), code);

    // Written again, the codes stay and no character is claimed for them.
    formats::Options write;
    write.encoding = report.encoding;
    formats::Report w;
    formats::WriteFont(f, s.File("again.bdf"), formats::kBdfFormat, write, w);
    const std::vector<uint8_t> again = ReadAll(s.File("again.bdf"));
    const std::string text(again.begin(), again.end());
    EXPECT_NE(text.find("CHARSET_REGISTRY \"FontSpecific\""), std::string::npos);
    EXPECT_NE(text.find("ENCODING 200\n"), std::string::npos);
    formats::Report r;
    EXPECT_EQ(Drawn(formats::ReadFont(s.File("again.bdf"), formats::kBdfFormat, {}, r), 0xC8), 0xC8);
    // A format that knows its glyphs by character only has none to write.
    EXPECT_THROW(formats::WriteFont(f, s.File("again.otb"), formats::kOtbFormat, write, w), formats::Error);
  }
}

TEST(Charsets, NoCharacterHasTwoCodesAndCp850GoesToBdfAndBackWhole) {
  // cp850 has § at 0x15 (among the display's symbols) and at 0xF5, ¶ at 0x14 and 0xF4.
  EXPECT_EQ(formats::FromUnicode(Encoding::Cp850, 0x00A7), 0xF5);
  EXPECT_FALSE(formats::ToUnicode(Encoding::Cp850, 0x15));
  EXPECT_EQ(formats::ToUnicode(Encoding::Cp865, 0x15), char32_t(0x00A7));
  for (Encoding e : formats::AllEncodings()) {
    std::vector<char32_t> seen;
    for (int code = 0; code < 256; ++code)
      if (const auto cp = formats::ToUnicode(e, code)) seen.push_back(*cp);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << formats::EncodingName(e);
  }

  ScratchDir s;
  const std::string pcf = Pcf(s, CodesBdf("IBM-CP850", "0", {0x14, 0x15, 'A', 0xF4, 0xF5}), "dos");
  formats::Report report;
  const Font f = formats::ReadFont(pcf, formats::kPcfFormat, {}, report);
  ASSERT_EQ(report.encoding, Encoding::Cp850);
  formats::Options opt;
  opt.encoding = report.encoding;
  formats::SaveSet(f, s.File("direct.set"));
  formats::Report w;
  formats::WriteFont(f, s.File("dos.bdf"), formats::kBdfFormat, opt, w);
  const std::vector<uint8_t> bdf = ReadAll(s.File("dos.bdf"));
  const std::string text(bdf.begin(), bdf.end());
  for (const char* once : {"ENCODING 167\n", "ENCODING 182\n"}) {
    const std::size_t at = text.find(once);
    EXPECT_NE(at, std::string::npos) << once;
    EXPECT_EQ(text.find(once, at + 1), std::string::npos) << once;
  }
  formats::Report r;
  const Font back = formats::ReadFont(s.File("dos.bdf"), formats::kBdfFormat, {}, r);
  EXPECT_EQ(r.encoding, Encoding::Cp850);
  formats::SaveSet(back, s.File("back.set"));
  EXPECT_EQ(ReadAll(s.File("back.set")), ReadAll(s.File("direct.set")));

  // A PSF of the same layout from elsewhere, whose table lists § at both places, keeps both.
  std::vector<uint8_t> psf = {0x72, 0xB5, 0x4A, 0x86};
  for (uint32_t v : {0u, 32u, 1u, 256u, 1u, 1u, 8u})
    for (int i = 0; i < 4; ++i) psf.push_back(uint8_t(v >> (8 * i)));
  for (int code = 0; code < 256; ++code) psf.push_back(uint8_t(code));
  for (int code = 0; code < 256; ++code) {
    if (code == 0x15 || code == 0xF5) psf.insert(psf.end(), {0xC2, 0xA7});
    if (code == 'A') psf.push_back('A');
    psf.push_back(0xFF);
  }
  WriteAll(s.File("dos.psf"), psf);
  formats::Report p;
  const Font from_psf = formats::ReadFont(s.File("dos.psf"), formats::kPsfFormat, {}, p);
  EXPECT_EQ(p.encoding, Encoding::Cp850);
  EXPECT_EQ(Drawn(from_psf, 0x15), 0x15);
  EXPECT_EQ(Drawn(from_psf, 0xF5), 0xF5);
}

}  // namespace
