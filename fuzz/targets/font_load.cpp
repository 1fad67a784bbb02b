// font_load: the input as a .set file through LoadFont. A file that loads must be the font its
// header describes, and SelectFont must give a GlyphOffset table that keeps every glyph inside
// the block; a file that does not load must have had a header that describes no font, or
// fewer bytes than its Size. No drawing, so that it runs fast.
#include <cstring>

#include "fontlib/fonts/fonts.h"
#include "fuzz/support.h"
#include "console/machine/bitrows.h"

namespace {

constexpr int kHeader = 7;

// The header rules, written out from the file format: a cell of at least one pixel, glyphs of
// Height whole rows, Size counting the header and every glyph, no code beyond 255.
FUZZ_MODEL bool Describes(const uint8_t* d, std::size_t size) {
  if (size < kHeader) return false;
  const int file_size = int16_t(uint16_t(d[0] | (d[1] << 8)));
  const int count = d[2] + 1, first = d[3], width = d[4], height = d[5], bpc = d[6];
  return width > 0 && height > 0 && bpc == height * machine::RowBytesFor(width) &&
         file_size == kHeader + count * bpc && first + count - 1 <= 255 &&
         std::size_t(file_size) <= size;
}

// The loaded slot against the file, and the GlyphOffset table SelectFont made from it.
FUZZ_MODEL void CheckLoaded(const uint8_t* data) {
  const font::FontEntry& e = font::Slot(1);
  const int first = data[3], last = data[3] + data[2], bpc = data[6];
  FUZZ_CHECK(e.Size == int16_t(uint16_t(data[0] | (data[1] << 8))));
  FUZZ_CHECK(e.FirstChar == first && e.LastChar == last);
  FUZZ_CHECK(e.Width == data[4] && e.Height == data[5] && e.BytesPerChar == bpc);
  const std::size_t glyph_bytes = std::size_t(e.Size) - kHeader;
  FUZZ_CHECK(e.Glyphs != nullptr && e.BlockSize >= glyph_bytes);
  FUZZ_CHECK(std::memcmp(e.Glyphs, data + kHeader, glyph_bytes) == 0);

  const font::CurrentFontState& c = font::CurrentFont();
  FUZZ_CHECK(c.Glyphs == e.Glyphs && c.RowBytes == machine::RowBytesFor(e.Width) && c.FontKind == 1);
  FUZZ_CHECK(c.GlyphBytes <= e.BlockSize);
  const bool space_in = first <= 32 && 32 <= last;
  for (int code = 0; code < 256; ++code) {
    const uint32_t at = c.GlyphOffset[code];
    FUZZ_CHECK(at + uint32_t(bpc) <= c.GlyphBytes);
    if (first <= code && code <= last) {
      FUZZ_CHECK(at == uint32_t(bpc * (code - first)));
    } else if (space_in) {
      FUZZ_CHECK(at == uint32_t(bpc * (32 - first)));
    } else {
      // Neither the code nor the space is in the font: a blank glyph.
      for (int i = 0; i < bpc; ++i) FUZZ_CHECK(c.Glyphs[at + uint32_t(i)] == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static fz::Scratch scratch;
  static const std::string kFile = scratch.File("f.set");

  static machine::Machine m{machine::Config{}};
  if (!fz::WriteFile(kFile, data, size)) return 0;
  font::ResetFonts();
  ts::Boot(m);
  const fz::HeapGivenBack heap_back;

  bool failed = false;
  FUZZ_CHECK(fz::ExitCodeOf([&] { font::LoadFont(1, kFile, failed); }) == -1);
  FUZZ_CHECK(failed == !Describes(data, size));
  if (failed) {
    FUZZ_CHECK(font::Slot(1).Glyphs == nullptr);
    return 0;
  }

  FUZZ_CHECK(fz::ExitCodeOf([] { font::SelectFont(1); }) == -1);
  CheckLoaded(data);
  return 0;
}
