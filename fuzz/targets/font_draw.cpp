// font_draw: a font built from the input's first bytes is loaded, and the rest of the input
// makes DrawGlyph and DrawFontString calls at positions (on and off the screen) and in draw
// modes it chooses, on either display and either graphics segment. Every call is also drawn a
// pixel at a time by a plain transcription of the drawing rules into a copy of the graphics
// segment; at the end the two must be equal, so a wrong pixel and a byte of the segment written
// outside the display are both findings. (Drawing addresses the segment with 16-bit offsets,
// so it cannot reach the rest of the memory map; AddressSanitizer watches beyond the map.)
//
// Input: config byte (bit 0: the 560 x 256 display, bit 1: graphics at 0xF000), fill byte for
// the display (1: a fixed pattern), FirstChar, LastChar - FirstChar, Width, Height (cut to a font
// the format can hold), the glyph bytes, the window for strings (X, Y, W, H, int16 each, cut to the
// screen), then calls: kind (bit 0: string, bit 1 for a glyph: a raw glyph offset), DrawMode, x, y
// (int16), then for a glyph its code (or int16 offset), for a string its length and characters.
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "fontlib/fonts/fonts.h"
#include "fontlib/glyphs/glyphs.h"
#include "fuzz/support.h"
#include "graphics/display/display.h"
#include "graphics/draw/graphics.h"
#include "console/machine/bitrows.h"

namespace {

constexpr int kMaxCalls = 32;

struct Font {
  int first = 0, last = 0, width = 1, height = 1, row_bytes = 1, bpc = 1;
  const uint8_t* block = nullptr;  // the loaded font's glyph block
  uint32_t block_bytes = 0;
};

// The reference: the graphics segment as a plain array, pixels addressed by the strip layout.
class Reference {
 public:
  Reference(std::vector<uint8_t>& mem, const gfx::DisplayState& d) : mem_(mem), d_(d) {}

  FUZZ_MODEL void Pixel(int x, int y, bool glyph_bit, int mode) {
    if (x < 0 || y < 0 || x > d_.MaxX || y > d_.MaxY) return;
    const uint32_t at =
        uint32_t(x / 16) * d_.StripStride + uint32_t(2 * (d_.MaxY - y)) + (x % 16 < 8 ? 1 : 0);
    uint8_t& b = mem_[at];
    const uint8_t bit = machine::PixelBit(x);
    bool on = (b & bit) != 0;
    if (mode == 0)
      on = !glyph_bit;
    else if (mode == 1)
      on = on != glyph_bit;
    else
      on = glyph_bit;
    b = on ? uint8_t(b | bit) : uint8_t(b & ~bit);
  }

  // The cell of RowBytes x 8 pixels by Height rows from (x, y), bottom-left; glyph null: blank.
  FUZZ_MODEL void Glyph(int x, int y, const uint8_t* glyph, const Font& f, int mode) {
    for (int r = 0; r < f.height; ++r)
      for (int i = 0; i < 8 * f.row_bytes; ++i) {
        const bool bit =
            glyph != nullptr && (glyph[r * f.row_bytes + i / 8] & machine::PixelBit(i)) != 0;
        Pixel(x + i, y + f.height - 1 - r, bit, mode);
      }
  }

 private:
  std::vector<uint8_t>& mem_;
  const gfx::DisplayState& d_;
};

// The glyph a code is drawn with: its own, else the space's, else a blank one (null).
const uint8_t* GlyphOf(const Font& f, int code) {
  if (f.first <= code && code <= f.last) return f.block + f.bpc * (code - f.first);
  if (f.first <= 32 && 32 <= f.last) return f.block + f.bpc * (32 - f.first);
  return nullptr;
}

// User fonts hold the Danish letters at the codes of { | } [ \ ].
uint8_t UserFontCode(uint8_t c) {
  static constexpr uint8_t kDanish[6] = {0x91, 0x9B, 0x86, 0x92, 0x9D, 0x8F};
  static constexpr uint8_t kNational[6] = {'{', '|', '}', '[', '\\', ']'};
  for (int k = 0; k < 6; ++k)
    if (c == kDanish[k]) return kNational[k];
  return c;
}

FUZZ_MODEL const std::vector<uint8_t>& Pattern() {
  static const std::vector<uint8_t> kPattern = [] {
    std::vector<uint8_t> p(0x10000);
    uint32_t v = 12345;
    for (uint8_t& b : p) b = uint8_t((v = v * 1103515245u + 12345u) >> 24);
    return p;
  }();
  return kPattern;
}

machine::Machine& MachineFor(int config) {
  static std::array<std::unique_ptr<machine::Machine>, 4> machines;
  if (!machines[config]) {
    machine::Config c;
    c.variant = (config & 1) ? machine::Variant::Narrow560x256 : machine::Variant::Wide720x344;
    c.graphics_at_F000 = (config & 2) != 0;
    machines[config] = std::make_unique<machine::Machine>(c);
  }
  return *machines[config];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static fz::Scratch scratch;
  static const std::string kFile = scratch.File("draw.set");

  static std::vector<uint8_t> expect(0x10000);
  fz::Input in(data, size);
  const int config = in.Byte() & 3;
  const uint8_t fill = in.Byte();

  // The font: any header the input gives, cut to one the format can hold.
  Font f;
  f.first = in.Byte();
  const int count = std::min(in.Byte() + 1, 256 - f.first);
  f.width = std::max<int>(in.Byte(), 1);
  f.row_bytes = machine::RowBytesFor(f.width);
  f.height = std::clamp<int>(in.Byte(), 1, 255 / f.row_bytes);
  f.bpc = f.height * f.row_bytes;
  const int glyphs = std::min(count, (32767 - 7) / f.bpc);
  f.last = f.first + glyphs - 1;
  const int file_size = 7 + glyphs * f.bpc;
  // The glyph bytes the input has, zeros for the rest.
  std::vector<uint8_t> file(std::size_t(file_size), 0);
  const uint8_t header[7] = {
      uint8_t(file_size & 0xFF), uint8_t(file_size >> 8), uint8_t(glyphs - 1), uint8_t(f.first),
      uint8_t(f.width),         uint8_t(f.height),      uint8_t(f.bpc)};
  std::copy(std::begin(header), std::end(header), file.begin());
  const std::string_view bits = in.Take(std::size_t(glyphs * f.bpc));
  std::copy(bits.begin(), bits.end(), file.begin() + 7);
  if (!fz::WriteFile(kFile, file.data(), file.size())) return 0;

  machine::Machine& m = MachineFor(config);
  font::ResetFonts();
  ts::Boot(m);
  const fz::HeapGivenBack heap_back;
  FUZZ_CHECK(fz::ExitCodeOf([] { gfx::InitDisplay(); }) == -1);
  const gfx::DisplayState& d = gfx::Display();
  bool failed = true;
  FUZZ_CHECK(fz::ExitCodeOf([&] { font::LoadFont(1, kFile, failed); }) == -1);
  FUZZ_CHECK(!failed);
  font::SelectFont(1);
  f.block = font::Slot(1).Glyphs;
  f.block_bytes = font::Slot(1).BlockSize;

  // A display that is not blank, so that kept pixels show: one byte throughout, or a pattern.
  uint8_t* mem = m.Mem().SegmentBase(d.GraphicsSegment);
  if (fill == 0x01)
    std::memcpy(mem, Pattern().data(), Pattern().size());
  else
    std::memset(mem, fill, 0x10000);

  gfx::DrawingState& w = gfx::Drawing();
  w = gfx::DrawingState{};
  w.X = int16_t(in.Range(0, d.MaxX));
  w.Y = int16_t(in.Range(0, d.MaxY));
  w.W = int16_t(in.Range(0, d.MaxX - w.X));
  w.H = int16_t(in.Range(0, d.MaxY - w.Y));

  std::memcpy(expect.data(), mem, expect.size());
  Reference ref(expect, d);
  for (int call = 0; call < kMaxCalls && !in.Empty(); ++call) {
    const uint8_t kind = in.Byte();
    w.DrawMode = in.Byte();
    const int mode = w.DrawMode == 0 ? 0 : w.DrawMode == 1 ? 1 : 255;
    const int16_t x = in.Int16(), y = in.Int16();
    if ((kind & 1) == 0) {
      uint16_t offset = 0;
      const uint8_t* glyph = nullptr;
      if (kind & 2) {
        offset = uint16_t(in.Int16());
        // An offset whose glyph reaches past the block is not drawn at all.
        if (uint32_t(offset) + uint32_t(f.bpc) > f.block_bytes) {
          font::DrawGlyph(x, y, offset);
          continue;
        }
        glyph = f.block + offset;
      } else {
        const uint8_t code = in.Byte();
        offset = font::CurrentFont().GlyphOffset[code];
        glyph = GlyphOf(f, code);
      }
      font::DrawGlyph(x, y, offset);
      ref.Glyph(x, y, glyph, f, mode);
    } else {
      const std::string_view chars = in.Take(in.Byte());
      rt::PString<255> s(chars);
      font::DrawFontString(x, y, s);
      // Nothing unless the first cell's font width and the font's height fit the window; the
      // string is cut to the characters whose Width, and one Width more, fit.
      if (y < 0 || y + f.height - 1 > w.H || x < 0 || x + f.width - 1 > w.W) continue;
      int n = int(chars.size());
      if (x + f.width * (n + 1) > w.W) n = (w.W - x) / f.width;
      for (int i = 0; i < n; ++i)
        ref.Glyph(w.X + x + i * f.width, w.Y + y, GlyphOf(f, UserFontCode(uint8_t(chars[i]))), f,
                  mode);
    }
  }
  FUZZ_CHECK(std::memcmp(expect.data(), mem, expect.size()) == 0);
  return 0;
}
