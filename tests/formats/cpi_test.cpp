// DOS .cpi and kbd's .cp code page files, built here: each code page entry holds fonts whose
// glyph at a code is the code's byte in every row, so that a glyph read says where it came from.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/cpi.h"
#include "formats/formats.h"
#include "tests/formats/files.h"
#include "tests/support/scratch.h"

namespace {

using formats::Encoding;
using formats::Font;
using formats_test::WriteAll;

struct Bytes {
  std::vector<uint8_t> b;
  Bytes& U8(unsigned v) {
    b.push_back(uint8_t(v));
    return *this;
  }
  Bytes& U16(unsigned v) { return U8(v & 0xFF).U8(v >> 8); }
  Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  Bytes& Text(const std::string& s) {
    for (char c : s) U8(uint8_t(c));
    return *this;
  }
  void Put32(std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = uint8_t(v >> (8 * i));
  }
};

// The fonts' header and fonts of a code page: 256 glyphs 8 wide of each height. The glyph of a
// code is the code in every row, but for its last: the code page's low byte (the page it is from).
void Fonts(Bytes& out, int page, const std::vector<int>& heights) {
  out.U16(1).U16(unsigned(heights.size())).U16(0);
  for (int h : heights) {
    out.U8(unsigned(h)).U8(8).U8(0).U8(0).U16(256);
    for (int code = 0; code < 256; ++code)
      for (int y = 0; y < h; ++y) out.U8(y + 1 < h ? unsigned(code) : unsigned(page & 0xFF));
  }
}

// A code page entry's header; the offsets are filled in by the caller.
std::size_t Entry(Bytes& out, int page, unsigned device = 1) {
  const std::size_t at = out.b.size();
  out.U16(28).U32(0).U16(device).Text(device == 1 ? "EGA     " : "4201    ").U16(unsigned(page));
  out.U16(0).U16(0).U16(0).U32(0);
  return at;
}

// A .cpi of the code pages, each with the fonts given; `nt` lays it out as Windows NT does.
std::vector<uint8_t> Cpi(const std::vector<int>& pages, const std::vector<int>& heights, bool nt = false) {
  Bytes out;
  out.U8(0xFF).Text(nt ? "FONT.NT" : "FONT   ").Text(std::string(8, '\0')).U16(1).U8(1).U32(23);
  out.U16(unsigned(pages.size()));
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::size_t entry = Entry(out, pages[i]);
    const std::size_t fonts = out.b.size();
    out.Put32(entry + 24, uint32_t(nt ? fonts - entry : fonts));
    Fonts(out, pages[i], heights);
    out.Put32(entry + 2, uint32_t(nt ? out.b.size() - entry : out.b.size()));
  }
  return out.b;
}

// kbd's .cp: one entry, its three fonts right after it.
std::vector<uint8_t> Cp(int page) {
  Bytes out;
  Entry(out, page);
  Fonts(out, page, {16, 14, 8});
  return out.b;
}

int Row(const Font& f, int code, int y) { return f.Glyph(code)[y]; }

TEST(CodePageFiles, EveryFontOfACpiAndACpIsReadByItsPageAndSize) {
  ts::ScratchDir s;
  WriteAll(s.File("ega.cpi"), Cpi({437, 850, 865}, {16, 14, 8}));
  WriteAll(s.File("nt.cpi"), Cpi({437, 850, 865}, {16, 14, 8}, true));
  WriteAll(s.File("850.cp"), Cp(850));
  ASSERT_EQ(Cp(850).size(), 9780u);  // as kbd ships them
  const struct {
    const char* file;
    std::optional<Encoding> encoding;
    std::optional<int> size;
    int page, height;
    std::size_t warnings;  // the others named: pages, sizes
  } cases[] = {
      {"ega.cpi", std::nullopt, std::nullopt, 437, 8, 2},
      {"ega.cpi", Encoding::Cp865, 16, 865, 16, 0},
      {"nt.cpi", Encoding::Cp850, 14, 850, 14, 0},
      {"850.cp", std::nullopt, 16, 850, 16, 0},
      {"850.cp", std::nullopt, std::nullopt, 850, 8, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.page) + " " + std::to_string(c.height));
    const formats::Format* format = formats::FormatFromPath(s.File(c.file));
    ASSERT_NE(format, nullptr);
    formats::Options opt;
    opt.encoding = c.encoding;
    opt.size = c.size;
    formats::Report report;
    const Font f = formats::ReadFont(s.File(c.file), *format, opt, report);
    EXPECT_EQ(f.Height, c.height);
    EXPECT_EQ(f.Width, 8);
    EXPECT_EQ(f.First, 0);
    EXPECT_EQ(f.Last, 255);
    EXPECT_EQ(report.warnings.size(), c.warnings);
    EXPECT_EQ(Row(f, 0xC9, 0), 0xC9);
    EXPECT_EQ(Row(f, 0xC9, c.height - 1), c.page & 0xFF);
    EXPECT_EQ(formats::EncodingName(*report.encoding), "cp" + std::to_string(c.page));
  }
  // By content, whatever the name.
  WriteAll(s.File("ega.bin"), Cpi({437}, {8}));
  EXPECT_EQ(formats::FormatFromContent(s.File("ega.bin")), &formats::kCpiFormat);
}

TEST(CodePageFiles, DamagedOnesAreRefusedAtTheirOffset) {
  std::vector<uint8_t> cut = Cpi({437}, {8});
  cut.resize(cut.size() - 100);
  std::vector<uint8_t> circle = Cpi({437, 850}, {8});
  circle[23 + 2 + 2] = 0;  // the first entry's next one is the file's start
  circle[23 + 2 + 3] = 0;
  circle[23 + 2 + 4] = 0;
  circle[23 + 2 + 5] = 0;
  std::vector<uint8_t> printer = Cp(850);
  printer[6] = 2;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool cp;
    long offset;
    const char* says;
  } cases[] = {
      {"cut", cut, false, 65, "the glyphs of the font 8 pixels high end early"},
      {"circle", circle, false, 27, "the code page entries run in a circle"},
      {"printer", printer, true, 6, "for a printer"},
      {"drfont", {0x7F, 'D', 'R', 'F', 'O', 'N', 'T', ' '}, false, 0, "DRFONT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      if (c.cp) formats::ReadCp(c.bytes, "x.cp");
      else formats::ReadCpi(c.bytes, "x.cpi");
      ADD_FAILURE() << "read";
    } catch (const formats::Error& e) {
      EXPECT_TRUE(e.is_offset);
      EXPECT_EQ(e.where, c.offset);
      EXPECT_NE(e.what_wrong.find(c.says), std::string::npos) << e.what_wrong;
    }
  }
}

}  // namespace
