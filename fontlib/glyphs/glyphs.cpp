// Glyph and string drawing in the current font.
#include "fontlib/glyphs/glyphs.h"

#include <algorithm>

#include "fontlib/fonts/fonts.h"
#include "graphics/display/display.h"
#include "graphics/draw/graphics.h"

namespace font {
namespace {

// The pixels of a byte that lie left of pixel x, by x mod 8.
constexpr uint8_t kLeftMask[8] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

// A cell is at most 32 bytes wide (Width 255), and one trailing byte follows it.
constexpr int kMaxCellBytes = 33;

enum class Mode : uint8_t { Store, Invert, Xor };

// Only the low byte of DrawMode counts; values other than 0 and 1 store, as 255 does.
Mode ModeOf(int16_t drawMode) {
  switch (drawMode & 0xFF) {
    case 0: return Mode::Invert;
    case 1: return Mode::Xor;
    default: return Mode::Store;
  }
}

}  // namespace

void DrawGlyph(int16_t x, int16_t y, uint16_t glyph) {
  const CurrentFontState& f = CurrentFont();
  const gfx::DisplayState& d = gfx::Display();
  const int rowBytes = f.RowBytes;
  const int height = f.Height;
  if (d.Bitmap == nullptr || f.Glyphs == nullptr || height == 0) return;
  if (rowBytes == 0 || rowBytes >= kMaxCellBytes) return;
  if (uint32_t(glyph) + uint32_t(rowBytes * height) > f.GlyphBytes) return;

  const Mode mode = ModeOf(gfx::Drawing().DrawMode);
  const int s = ((x % 8) + 8) % 8;
  const int shift = 8 - s;
  const uint8_t keepLeft = mode == Mode::Xor ? uint8_t{0x00} : kLeftMask[s];
  const uint8_t keepRight = mode == Mode::Xor ? uint8_t{0xFF} : uint8_t(~kLeftMask[s]);
  const uint8_t flip = mode == Mode::Invert ? 0xFF : 0x00;
  const int maxX = std::min<int>(d.MaxX, gfx::kMaxWidthPx - 1);
  const int maxY = std::min<int>(d.MaxY, gfx::kMaxHeightPx - 1);

  // Clip the cell to the screen once. Byte position k (0..rowBytes, the last the trailing
  // byte) holds pixel x + 8k; a position is drawn when that pixel is on the screen. At a
  // multiple of 8 the trailing byte would be written back unchanged, so it is left alone.
  const int lastK = s == 0 ? rowBytes - 1 : rowBytes;
  int kFirst = x >= 0 ? 0 : (-x + 7) / 8;
  int kLast = std::min(lastK, (maxX - x) >= 0 ? (maxX - x) / 8 : -1);
  const int top = y + height - 1;  // display row of glyph row 0
  int rFirst = std::max(0, top - maxY);
  int rLast = std::min(height - 1, top);
  if (kFirst > kLast || rFirst > rLast) return;

  uint16_t column[kMaxCellBytes];
  for (int k = kFirst; k <= kLast; ++k) column[k] = d.ColumnTable[x + 8 * k];
  uint8_t* const bitmap = d.Bitmap;
  const uint8_t* src = f.Glyphs + glyph + rFirst * rowBytes;
  const int kBodyLast = std::min(kLast, rowBytes - 1);

  for (int r = rFirst; r <= rLast; ++r, src += rowBytes) {
    const uint16_t rowBase = d.RowTable[top - r];
    auto at = [&](int k) -> uint8_t& { return bitmap[uint16_t(column[k] + rowBase)]; };
    // What the first drawn byte keeps: the screen's pixels left of x, or, when the cell's
    // left part is off the screen, the spill of the glyph byte before it.
    uint8_t carry = kFirst == 0 ? uint8_t(at(0) & keepLeft)
                                : uint8_t((uint16_t(src[kFirst - 1] ^ flip) << shift) & 0xFF);
    for (int k = kFirst; k <= kBodyLast; ++k) {
      const uint16_t w = uint16_t(uint16_t(src[k] ^ flip) << shift);
      const uint8_t hi = uint8_t((w >> 8) | carry);
      uint8_t& b = at(k);
      b = mode == Mode::Xor ? uint8_t(b ^ hi) : hi;
      carry = uint8_t(w & 0xFF);
    }
    if (kLast == rowBytes) {
      uint8_t& b = at(rowBytes);
      b = uint8_t((b & keepRight) ^ carry);
    }
  }
}

void DrawFontString(int16_t x, int16_t y, rt::PString<255>& s) {
  const CurrentFontState& f = CurrentFont();
  const gfx::DrawingState& v = gfx::Drawing();
  gfx::MapDanishLetters(s, f.FontKind);
  const int width = f.Width;
  if (width == 0 || f.Height == 0) return;
  if (y < 0 || y + f.Height - 1 > v.H) return;
  if (x < 0 || x + width - 1 > v.W) return;
  int n = int(s.size());
  if (x + width * (n + 1) > v.W) n = (v.W - x) / width;
  int px = x + v.X;
  const auto py = static_cast<int16_t>(y + v.Y);
  for (int i = 1; i <= n; ++i, px += width)
    DrawGlyph(static_cast<int16_t>(px), py, f.GlyphOffset[s[std::size_t(i)]]);
}

void DrawFontText(double wx, double wy, std::string_view s) {
  rt::PString<255> copy(s.substr(0, 100));
  const int16_t x = gfx::WorldToPixelX(wx);
  const int16_t y = gfx::WorldToPixelY(wy);
  DrawFontString(x, y, copy);
}

}  // namespace font
