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

// How a glyph byte meets the screen: the glyph column of gfx::ReadDrawMode.
using Mode = gfx::ByteOp;

// A glyph's cell clipped to the screen. Byte position k (0..rowBytes, the last one the
// trailing byte) is the display byte holding pixel x + 8k of a row; positions kFirst..kLast
// and glyph rows rFirst..rLast are on the screen.
struct Cell {
  const uint8_t* src;  // glyph row rFirst
  int rowBytes;
  int s;    // x mod 8
  int top;  // display row of glyph row 0
  int kFirst, kLast, rFirst, rLast;
  uint16_t column[kMaxCellBytes];
};

template <Mode M>
void PaintCell(const Cell& c, uint8_t* bitmap, const uint16_t* rowTable) {
  constexpr uint8_t kFlip = M == Mode::StoreInverted ? 0xFF : 0x00;
  const int shift = 8 - c.s;
  const uint8_t keepLeft = M == Mode::Xor ? uint8_t{0x00} : kLeftMask[c.s];
  const uint8_t keepRight = M == Mode::Xor ? uint8_t{0xFF} : uint8_t(~kLeftMask[c.s]);
  const int kBodyLast = std::min(c.kLast, c.rowBytes - 1);
  const bool trailing = c.kLast == c.rowBytes;
  const uint8_t* src = c.src;
  for (int r = c.rFirst; r <= c.rLast; ++r, src += c.rowBytes) {
    const uint16_t rowBase = rowTable[c.top - r];
    auto at = [&](int k) -> uint8_t& { return bitmap[uint16_t(c.column[k] + rowBase)]; };
    // What the first drawn byte keeps: the screen's pixels left of x, or, when the cell's
    // left part is off the screen, the spill of the glyph byte before it.
    uint8_t carry = c.kFirst == 0 ? uint8_t(at(0) & keepLeft)
                                  : uint8_t((uint16_t(src[c.kFirst - 1] ^ kFlip) << shift) & 0xFF);
    for (int k = c.kFirst; k <= kBodyLast; ++k) {
      const auto w = uint16_t(uint16_t(src[k] ^ kFlip) << shift);
      const auto hi = uint8_t((w >> 8) | carry);
      uint8_t& b = at(k);
      b = M == Mode::Xor ? uint8_t(b ^ hi) : hi;
      carry = uint8_t(w & 0xFF);
    }
    if (trailing) {
      uint8_t& b = at(c.rowBytes);
      b = uint8_t((b & keepRight) ^ carry);
    }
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

  // Clip once. A position is drawn when its pixel is on the screen; at a multiple of 8 the
  // trailing byte would be written back unchanged, so it is left alone.
  const int maxX = std::min<int>(d.MaxX, gfx::kMaxWidthPx - 1);
  const int maxY = std::min<int>(d.MaxY, gfx::kMaxHeightPx - 1);
  Cell c;
  c.rowBytes = rowBytes;
  c.s = ((x % 8) + 8) % 8;
  c.top = y + height - 1;
  c.kFirst = x >= 0 ? 0 : (-x + 7) / 8;
  c.kLast = std::min(c.s == 0 ? rowBytes - 1 : rowBytes, maxX >= x ? (maxX - x) / 8 : -1);
  c.rFirst = std::max(0, c.top - maxY);
  c.rLast = std::min(height - 1, c.top);
  if (c.kFirst > c.kLast || c.rFirst > c.rLast) return;
  for (int k = c.kFirst; k <= c.kLast; ++k) c.column[k] = d.ColumnTable[x + 8 * k];
  c.src = f.Glyphs + glyph + c.rFirst * rowBytes;

  switch (gfx::ReadDrawMode(gfx::Drawing().DrawMode).glyph) {
    case Mode::Store:
      PaintCell<Mode::Store>(c, d.Bitmap, d.RowTable);
      break;
    case Mode::StoreInverted:
      PaintCell<Mode::StoreInverted>(c, d.Bitmap, d.RowTable);
      break;
    case Mode::Xor:
      PaintCell<Mode::Xor>(c, d.Bitmap, d.RowTable);
      break;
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
