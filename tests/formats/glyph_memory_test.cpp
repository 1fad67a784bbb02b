// The bound on a font's unpacked glyphs: files of a few hundred kilobytes whose glyphs share
// their bitmap bytes, or whose header states a glyph for every byte, are refused with the
// bound's message before they take gigabytes; a font as large as real ones come still reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/hex.h"
#include "formats/pcf.h"
#include "formats/psf.h"
#include "tests/formats/files.h"
#include "tests/support/scratch.h"
#include "tests/tools/tool.h"

namespace {

using tools_test::Tool;
using formats_test::WriteAll;
using ts::ScratchDir;

const std::string kTooLarge = "the glyphs take more than 16 MiB unpacked";

// Little-endian bytes.
struct Le {
  std::vector<uint8_t> b;
  Le& U8(unsigned v) {
    b.push_back(uint8_t(v & 0xFF));
    return *this;
  }
  Le& U16(unsigned v) { return U8(v).U8(v >> 8); }
  Le& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  Le& Zeros(std::size_t n) {
    b.resize(b.size() + n, 0);
    return *this;
  }
};

// A PCF of `glyphs` glyphs of 512 x 512 pixels, every one at the same 32 KB of bitmap, with a
// code each: 64 KB of file for 0.5 MB of glyphs a hundred glyphs.
std::vector<uint8_t> SharedBitmapPcf(unsigned glyphs) {
  constexpr unsigned kSide = 512, kBytes = kSide / 8 * kSide;
  Le metrics;
  metrics.U32(0).U32(glyphs);
  for (unsigned i = 0; i < glyphs; ++i) metrics.U16(0).U16(kSide).U16(kSide).U16(kSide).U16(0).U16(0);
  Le bitmaps;
  bitmaps.U32(0).U32(glyphs);
  for (unsigned i = 0; i < glyphs; ++i) bitmaps.U32(0);
  bitmaps.U32(kBytes).U32(kBytes).U32(kBytes).U32(kBytes).Zeros(kBytes);
  const unsigned rows = (glyphs + 255) / 256;
  Le encodings;
  encodings.U32(0).U16(0).U16(255).U16(0).U16(rows - 1).U16(0);
  for (unsigned code = 0; code < rows * 256; ++code) encodings.U16(code < glyphs ? code : 0xFFFF);

  // Its codes are code points: a font naming no character set keeps codes 0..255 only.
  const std::string strings = std::string("CHARSET_REGISTRY") + '\0' + "ISO10646" + '\0';
  Le properties;
  properties.U32(0).U32(1).U32(0).U8(1).U32(17).U8(0).U8(0).U8(0).U32(uint32_t(strings.size()));
  for (char c : strings) properties.U8(uint8_t(c));
  const std::vector<std::pair<uint32_t, const Le*>> tables = {
      {1u << 0, &properties}, {1u << 2, &metrics}, {1u << 3, &bitmaps}, {1u << 5, &encodings}};
  Le file;
  file.U8(1).U8('f').U8('c').U8('p').U32(uint32_t(tables.size()));
  uint32_t at = uint32_t(8 + 16 * tables.size());
  for (const auto& [type, t] : tables) {
    file.U32(type).U32(0).U32(uint32_t(t->b.size())).U32(at);
    at += uint32_t(t->b.size());
  }
  for (const auto& t : tables) file.b.insert(file.b.end(), t.second->b.begin(), t.second->b.end());
  return file.b;
}

// A PSF2 whose header states `glyphs` glyphs of one byte and a Unicode table: the file holds
// the glyphs, the table is left out (the header alone must be refused).
std::vector<uint8_t> OneByteGlyphsPsf(uint32_t glyphs) {
  Le f;
  f.U8(0x72).U8(0xB5).U8(0x4A).U8(0x86).U32(0).U32(32).U32(1).U32(glyphs).U32(1).U32(1).U32(8);
  return f.Zeros(glyphs).b;
}

struct TooLargeCase {
  const char* file;
  const formats::Format& format;
  std::function<std::vector<uint8_t>()> make;
  long where;  // the byte offset the refusal names; -1: any past the header
};

TEST(GlyphMemory, FilesStatingFarMoreGlyphsThanTheyHoldAreRefusedWithTheBound) {
  const std::vector<TooLargeCase> cases = {
      // 2,300 glyphs of 32 KB: 75 MB from 150 KB.
      {"shared.pcf", formats::kPcfFormat, [] { return SharedBitmapPcf(2300); }, -1},
      // 700,000 glyphs (each one a glyph record besides its byte) from 700 KB; the refusal
      // names the header's glyph count.
      {"many.psf", formats::kPsfFormat, [] { return OneByteGlyphsPsf(700000); }, 16},
  };
  ScratchDir s;
  for (const TooLargeCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = c.make();
    EXPECT_LT(bytes.size(), std::size_t(1) << 20);
    WriteAll(s.File(c.file), bytes);
    formats::Report report;
    try {
      formats::ReadFont(s.File(c.file), c.format, {}, report);
      ADD_FAILURE() << "read";
    } catch (const formats::Error& e) {
      EXPECT_EQ(e.what_wrong.substr(0, kTooLarge.size()), kTooLarge) << e.what();
      EXPECT_TRUE(e.is_offset);
      if (c.where >= 0) {
        EXPECT_EQ(e.where, c.where);
      }
    }
    // The tool says so as it says any file it cannot read.
    const auto run = Tool({"info", s.File(c.file)});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(kTooLarge), std::string::npos) << run.err;
  }
  // Below the bound the same shape reads: the bound refuses it, not the sharing.
  EXPECT_EQ(formats::ReadPcf(SharedBitmapPcf(300), "few.pcf").glyphs.size(), 300u);
}

TEST(GlyphMemory, AllOfTheBasicPlaneAtSixteenBySixteenReads) {
  // As large as GNU Unifont: 65,536 glyphs of 16 x 16 in .hex, of which the editor takes 256.
  std::string hex;
  for (unsigned cp = 0; cp < 0x10000; ++cp) {
    char line[80];
    std::snprintf(line, sizeof line, "%04X:%064X\n", cp, cp);
    hex += line;
  }
  ScratchDir s;
  WriteAll(s.File("unifont.hex"), hex);
  formats::Report report;
  const formats::Font f = formats::ReadFont(s.File("unifont.hex"), formats::kHexFormat, {}, report);
  EXPECT_EQ(f.Count(), 256);
  EXPECT_EQ(f.Width, 16);
  EXPECT_EQ(f.Height, 16);
}

}  // namespace
