// Pixels, lines, rectangles, byte fills, screen blocks, 8 x 8 text and text output in either
// display mode.
//
// The absolute-coordinate operations skip every pixel, cell and text cell that is off the
// screen, so no caller can make them write outside display memory; on the screen they go
// byte by byte through the address tables.

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

#include "console/console.h"
#include "fontlib/fonts/fonts.h"
#include "graphics/display/display.h"
#include "graphics/display/errors.h"
#include "graphics/draw/graphics.h"
#include "graphics/draw/internal.h"
#include "runtime/textio.h"

namespace gfx {

using detail::LowByte;
using detail::BlockOp;
using detail::CopyBlock;
using detail::FillBlock;
using detail::PutWord;

namespace {

DrawingState g_drawing;

constexpr int kTextRowBytes = machine::kTextColumns * 2;
constexpr int kLastTextRow = machine::kTextRows - 1;
constexpr std::size_t kMaxText = 100;
constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

bool PixelOnScreen(int x, int y) {
  const DisplayState& d = Display();
  return x >= 0 && y >= 0 && x <= d.MaxX && y <= d.MaxY;
}

// The display byte of an on-screen pixel.
uint8_t& ScreenByte(int x, int y) {
  return PixelByte(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

// Byte `index` (0..159) of text line `line`, or nullptr off the text screen.
uint8_t* TextByte(int line, int index) {
  if (line < 0 || line > kLastTextRow || index < 0 || index >= kTextRowBytes) return nullptr;
  machine::FarPtr p = TextLineTable()[line];
  p.Offset = static_cast<uint16_t>(p.Offset + index);
  return &machine::TheMachine().Mem().Byte(p);
}

void Plot(int x, int y) {
  if (!PixelOnScreen(x, y)) return;
  uint8_t& b = ScreenByte(x, y);
  const auto mask = static_cast<uint8_t>(0x80u >> (x & 7));
  switch (ReadDrawMode(g_drawing.DrawMode).pixel) {
    case PixelOp::Set:
      b = static_cast<uint8_t>(b | mask);
      break;
    case PixelOp::Clear:
      b = static_cast<uint8_t>(b & ~mask);
      break;
    case PixelOp::Invert:
      b = static_cast<uint8_t>(b ^ mask);
      break;
  }
}

void ApplyGlyphByte(uint8_t& target, uint8_t g, ByteOp op) {
  switch (op) {
    case ByteOp::Store:
      target = g;
      break;
    case ByteOp::StoreInverted:
      target = static_cast<uint8_t>(~g);
      break;
    case ByteOp::Xor:
      target = static_cast<uint8_t>(target ^ g);
      break;
  }
}

// n cells of row y from the cell holding pixel x; `cell` gets each on-screen cell's byte and
// its index j, `off` each index whose cell is off the screen.
template <class OnCell, class OffCell>
void WalkByteRow(int x, int y, int n, OnCell cell, OffCell off) {
  const DisplayState& d = Display();
  const bool row_on = y >= 0 && y <= d.MaxY;
  for (int j = 0; j < n; ++j) {
    const int cx = x + 8 * j;
    if (row_on && cx >= 0 && cx <= d.MaxX)
      cell(ScreenByte(cx, y), j);
    else
      off(j);
  }
}

void ByteRowFill(int x, int y, int n, uint8_t value) {
  WalkByteRow(
      x, y, n, [&](uint8_t& b, int) { b = value; }, [](int) {});
}

void ByteRowGet(int x, int y, int n, uint8_t* dest) {
  WalkByteRow(
      x, y, n, [&](uint8_t& b, int j) { dest[j] = b; }, [&](int j) { dest[j] = 0; });
}

void ByteRowPut(int x, int y, int n, const uint8_t* src) {
  WalkByteRow(
      x, y, n, [&](uint8_t& b, int j) { b = src[j]; }, [](int) {});
}

int CellsFor(int w) {
  return std::max((w + 7) / 8, 0);
}

void Glyphs8x8(std::string_view s, int x, int y) {
  const DisplayState& d = Display();
  const ByteOp op = ReadDrawMode(g_drawing.DrawMode).text8x8;
  const uint8_t* glyphs = font::Fonts().SystemFont.Glyphs;
  for (char c : s.substr(0, kMaxText)) {
    if (x >= 0 && x <= d.MaxX) {
      const uint8_t* g = glyphs + 8 * static_cast<uint8_t>(c);
      for (int k = 0; k < 8; ++k) {
        const int row = y + 7 - k;
        if (row >= 0 && row <= d.MaxY) ApplyGlyphByte(ScreenByte(x, row), g[k], op);
      }
    }
    x += 8;
  }
}

// Text at the absolute text cell (col, row), 0-based, through the standard text output at the
// console's cursor: CR, LF and BS move the cursor, BEL sounds the bell, every other code is
// stored as a cell, and a character stored in the screen's last cell scrolls the screen. A
// place off the screen leaves the cursor where it was (PlaceCursor ignores it).
void TextAt(int col, int row, std::string_view s) {
  con::TextAttribute() = Windows().ColourTable[g_drawing.ColourIndex & 15];
  auto place = [](int v) { return v >= 0 && v < 255 ? static_cast<uint8_t>(v + 1) : uint8_t{0}; };
  con::PlaceCursor(place(col), place(row));
  rt::Write(rt::Output(), s);
}

}  // namespace

DrawingState& Drawing() {
  return g_drawing;
}

namespace detail {

void Line(int x1, int y1, int x2, int y2) {
  const int dx = std::abs(x2 - x1), sx = (x2 > x1) - (x2 < x1);
  const int dy = std::abs(y2 - y1), sy = (y2 > y1) - (y2 < y1);
  uint16_t pattern = GraphicsUnit().LineStyle;
  // Rotate the pattern left; a 1 leaving bit 15 skips the pixel.
  auto plotted = [&] {
    const bool skip = (pattern & 0x8000u) != 0;
    pattern = static_cast<uint16_t>((pattern << 1) | (skip ? 1u : 0u));
    return !skip;
  };
  int x = x1, y = y1;
  if (dy >= dx) {
    int e = 2 * dx - dy;
    for (;;) {
      if (plotted()) Plot(x, y);
      if (y == y2) break;
      y += sy;
      if (e < 0) {
        e += 2 * dx;
      } else {
        e += 2 * dx - 2 * dy;
        x += sx;
      }
    }
  } else {
    int e = 2 * dy - dx;
    for (;;) {
      if (plotted()) Plot(x, y);
      if (x == x2) break;
      x += sx;
      if (e < 0) {
        e += 2 * dy;
      } else {
        e += 2 * dy - 2 * dx;
        y += sy;
      }
    }
  }
}

void Rectangle(int x1, int y1, int x2, int y2) {
  const DrawingState& d = g_drawing;
  // A side beyond the window is left out and its neighbours end at the window's edge.
  const bool left = x1 >= 0, bottom = y1 >= 0, right = x2 <= d.W, top = y2 <= d.H;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min<int>(x2, d.W);
  y2 = std::min<int>(y2, d.H);
  x1 += d.X;
  x2 += d.X;
  y1 += d.Y;
  y2 += d.Y;
  if (bottom) Line(x1, y1, x2, y1);
  if (right) Line(x2, y1, x2, y2);
  if (top) Line(x2, y2, x1, y2);
  if (left) Line(x1, y2, x1, y1);
}

void FillRowsAt(int x, int y1, int w, int y2, uint8_t value) {
  if (y2 >= y1) FillBlock(x, y1, CellsFor(w), y2 - y1 + 1, value);
}

void TextPixels(int x, int y, std::string_view s) {
  const DrawingState& d = g_drawing;
  rt::PString<kMaxText> t(s);
  MapDanishLetters(t, 2);
  if (x < 0 || x + 7 > d.W) return;
  std::size_t length = t.size();
  if (x + 7 + 8 * static_cast<int>(length) > d.W)
    length = static_cast<std::size_t>((d.W - x + 1) / 8);
  if (y < 0 || y + 7 > d.H) return;
  // The first glyph goes into the cell holding pixel X + x + 7: x rounds up to a cell.
  Glyphs8x8(t.view().substr(0, length), d.X + x + 7, d.Y + y);
}

void RestoreGraphicsWithin(const uint8_t* block, std::size_t size, int x, int y, int w, int h) {
  if (size < 4) return;
  const int stored_n = GetWord(block), stored_h = GetWord(block + 2);
  const int rows = std::min(h, stored_h) + 1;
  const int bytes = std::min(CellsFor(w), stored_n);
  if (rows <= 0 || bytes <= 0) return;
  // Only rows that lie wholly inside the block are laid back.
  const auto pitch = static_cast<std::size_t>(stored_n);
  const std::size_t room = size - 4;
  const std::size_t whole =
      room < std::size_t(bytes) ? 0 : (room - std::size_t(bytes)) / pitch + 1;
  const int laid = static_cast<int>(std::min<std::size_t>(std::size_t(rows), whole));
  // Restore only reads the block.
  CopyBlock(BlockOp::Restore, const_cast<uint8_t*>(block + 4), stored_n, x, y, bytes, laid);
}

bool SwapGraphicsWithin(uint8_t* block, std::size_t size, int x, int y, int w, int h) {
  const int n = CellsFor(w);
  if (size < 4 || h < 0 || GetWord(block) != n || GetWord(block + 2) != h) return false;
  if (4 + std::size_t(n) * std::size_t(h + 1) > size) return false;
  CopyBlock(BlockOp::Swap, block + 4, n, x, y, n, h + 1);
  return true;
}

void RestoreTextWithin(const uint8_t* block, std::size_t size, int col, int row, int cols,
                       int rows) {
  if (size < 4) return;
  const int stored_b = GetWord(block), stored_r = GetWord(block + 2);
  const int lines = std::min(rows, stored_r) + 1;
  const int bytes = std::min((cols + 1) * 2, stored_b);
  if (lines <= 0 || bytes <= 0) return;
  for (int i = 0; i < lines; ++i) {
    const std::size_t at = 4 + static_cast<std::size_t>(i) * static_cast<std::size_t>(stored_b);
    if (at + static_cast<std::size_t>(bytes) > size) return;
    for (int k = 0; k < bytes; ++k)
      if (uint8_t* cell = TextByte(row + i, col * 2 + k)) *cell = block[at + k];
  }
}

}  // namespace detail

void PlotPixel(int16_t x, int16_t y) {
  Plot(x, y);
}

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  detail::Line(x1, y1, x2, y2);
}

void DrawRectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  detail::Rectangle(x1, y1, x2, y2);
}

void FillByteRow(int16_t x, int16_t y, int16_t n, uint8_t value) {
  ByteRowFill(x, y, n, value);
}

void FillRows(int16_t x, int16_t y1, int16_t w, int16_t y2, uint8_t value) {
  detail::FillRowsAt(x, y1, w, y2, value);
}

void GetByteRow(int16_t x, int16_t y, int16_t n, uint8_t* dest) {
  ByteRowGet(x, y, n, dest);
}

void PutByteRow(int16_t x, int16_t y, int16_t n, const uint8_t* src) {
  ByteRowPut(x, y, n, src);
}

void SaveGraphicsBlock(uint8_t* block, int16_t x, int16_t y, int16_t w, int16_t h) {
  const int n = CellsFor(w);
  PutWord(block, n);
  PutWord(block + 2, h);
  if (h >= 0) detail::CopyBlock(detail::BlockOp::Save, block + 4, n, x, y, n, h + 1);
}

void RestoreGraphicsBlock(const uint8_t* block, int16_t x, int16_t y, int16_t w, int16_t h) {
  detail::RestoreGraphicsWithin(block, kUnbounded, x, y, w, h);
}

void SaveTextBlock(uint8_t* block, int16_t col, int16_t row, int16_t cols, int16_t rows) {
  const int b = std::max((cols + 1) * 2, 0);
  PutWord(block, b);
  PutWord(block + 2, rows);
  uint8_t* line = block + 4;
  for (int i = 0; i <= rows; ++i, line += b)
    for (int k = 0; k < b; ++k) {
      const uint8_t* cell = TextByte(row + i, col * 2 + k);
      line[k] = cell ? *cell : 0;
    }
}

void RestoreTextBlock(const uint8_t* block, int16_t col, int16_t row, int16_t cols, int16_t rows) {
  detail::RestoreTextWithin(block, kUnbounded, col, row, cols, rows);
}

void DrawText8x8(std::string_view s, int16_t x, int16_t y) {
  Glyphs8x8(s, x, y);
}

void DrawTextPixels(int16_t x, int16_t y, std::string_view s) {
  detail::TextPixels(x, y, s);
}

void WriteText(int16_t col, int16_t row, std::string_view s) {
  if (s.empty()) return;
  const DrawingState& d = g_drawing;
  if (Display().InTextMode == 0) {
    detail::TextPixels(8 * col, d.H - 7 - 8 * row, s);
    return;
  }
  rt::PString<kMaxText> t(s);
  MapDanishLetters(t, Windows().TextCharMapping);
  if (static_cast<int>(t.size()) + col > d.Cols + 1)
    t.SetLength(static_cast<std::size_t>(std::max(d.Cols + 1 - col, 0)));
  if (row <= d.Rows) TextAt(d.Col + col, d.Row + row, t.view());
}

void WriteNumber(int16_t col, int16_t row, double value, int16_t width, int16_t decimals) {
  char buf[400];
  WriteText(col, row, rt::FormatReal(value, width, decimals, buf));
}

void EraseWindow() {
  const DrawingState& d = g_drawing;
  if (Display().InTextMode != 0) {
    const rt::PString<kMaxText> blanks = FillString(static_cast<int16_t>(d.Cols + 1), ' ');
    for (int r = 0; r <= d.Rows; ++r)
      WriteText(static_cast<int16_t>(0), static_cast<int16_t>(r), blanks);
  } else {
    detail::FillRowsAt(d.X, d.Y, d.W, d.Y + d.H, LowByte(d.FillByte));
  }
}

void WriteTextAt(int16_t col, int16_t row, std::string_view s) {
  TextAt(col, row, s.substr(0, kMaxText));
}

rt::PString<100> FillString(int16_t n, uint8_t ch) {
  const int count = std::clamp<int>(n, 0, kMaxText);
  return rt::PString<100>(std::string(static_cast<std::size_t>(count), static_cast<char>(ch)));
}

void MapDanishLetters(uint8_t* chars, std::size_t length, uint8_t mode) {
  static constexpr uint8_t kDanish[6] = {0x91, 0x9B, 0x86, 0x92, 0x9D, 0x8F};    // æøåÆØÅ
  static constexpr uint8_t kNational[6] = {0x7B, 0x7C, 0x7D, 0x5B, 0x5C, 0x5D};  // {|}[\]
  if (mode == 0) return;
  const uint8_t* from = mode == 1 ? kDanish : kNational;
  const uint8_t* to = mode == 1 ? kNational : kDanish;
  for (std::size_t i = 0; i < length; ++i)
    for (int k = 0; k < 6; ++k)
      if (chars[i] == from[k]) {
        chars[i] = to[k];
        break;
      }
}

void SwapWords(int16_t& a, int16_t& b) {
  std::swap(a, b);
}

}  // namespace gfx
