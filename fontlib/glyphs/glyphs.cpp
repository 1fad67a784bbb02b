// Glyph and string drawing in the current font.
#include "fontlib/glyphs/glyphs.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

// A glyph's cell clipped to the screen. Byte position k (0..row_bytes, the last one the
// trailing byte) is the display byte holding pixel x + 8k of a row; positions k_first..k_last
// and glyph rows r_first..r_last are on the screen.
struct Cell {
  const uint8_t* src;  // glyph row r_first
  int row_bytes;
  int s;    // x mod 8
  int top;  // display row of glyph row 0
  int k_first, k_last, r_first, r_last;
  uint16_t column[kMaxCellBytes];
};

template <Mode M>
void PaintCell(const Cell& c, uint8_t* bitmap, const uint16_t* row_table) {
  constexpr uint8_t kFlip = M == Mode::StoreInverted ? 0xFF : 0x00;
  const int shift = 8 - c.s;
  const uint8_t keep_left = M == Mode::Xor ? uint8_t{0x00} : kLeftMask[c.s];
  const uint8_t keep_right = M == Mode::Xor ? uint8_t{0xFF} : uint8_t(~kLeftMask[c.s]);
  const int body_last = std::min(c.k_last, c.row_bytes - 1);
  const bool trailing = c.k_last == c.row_bytes;
  const uint8_t* src = c.src;
  for (int r = c.r_first; r <= c.r_last; ++r, src += c.row_bytes) {
    const uint16_t row_base = row_table[c.top - r];
    auto at = [&](int k) -> uint8_t& { return bitmap[uint16_t(c.column[k] + row_base)]; };
    // What the first drawn byte keeps: the screen's pixels left of x, or, when the cell's
    // left part is off the screen, the spill of the glyph byte before it.
    uint8_t carry = c.k_first == 0 ? uint8_t(at(0) & keep_left)
                                  : uint8_t((uint16_t(src[c.k_first - 1] ^ kFlip) << shift) & 0xFF);
    for (int k = c.k_first; k <= body_last; ++k) {
      const auto w = uint16_t(uint16_t(src[k] ^ kFlip) << shift);
      const auto hi = uint8_t((w >> 8) | carry);
      uint8_t& b = at(k);
      b = M == Mode::Xor ? uint8_t(b ^ hi) : hi;
      carry = uint8_t(w & 0xFF);
    }
    if (trailing) {
      uint8_t& b = at(c.row_bytes);
      b = uint8_t((b & keep_right) ^ carry);
    }
  }
}

// The word path. A strip word read as a little-endian integer has its leftmost pixel in bit 15
// (machine::kStripLeftByte), so a cell row of up to kMaxWordRowBytes bytes, at any x, lies
// inside four consecutive strip words: one 64-bit window, bit 63 the leftmost pixel of the
// first strip.
// Each row is placed with one shift and merged with one mask; the words of strips off the
// screen are left out, which clips exactly as the byte path does (a strip is all on the screen
// or all off it). Writes whole words: pixels outside the cell are written back unchanged.
constexpr int kMaxWordRowBytes = 6;  // 48 pixels + up to 15 of alignment fit in 64
static_assert(machine::kStripRowBytes == 2 && machine::kStripLeftByte == 1);

struct WordCell {
  const uint8_t* src;  // glyph row r_first
  uint8_t* word[4];    // strip word of row r_first in each spanned strip (nullptr: off screen)
  int rows;
  int shift;      // left shift that puts a glyph row (as an integer) into the window
  uint64_t mask;  // the cell's pixels in the window
};

template <int RowBytes>
uint64_t GlyphRow(const uint8_t* p) {
  uint64_t g = 0;
  for (int k = 0; k < RowBytes; ++k) g = (g << 8) | p[k];
  return g;
}

template <Mode M, int RowBytes, int Words>
void PaintWords(const WordCell& c) {
  const uint8_t* src = c.src;
  uint8_t* word[Words];
  uint16_t keep[Words];
  for (int j = 0; j < Words; ++j) {
    word[j] = c.word[j];
    keep[j] = uint16_t(~(c.mask >> (48 - 16 * j)));
  }
  for (int r = 0; r < c.rows; ++r, src += RowBytes) {
    uint64_t cell = GlyphRow<RowBytes>(src) << c.shift;
    if (M == Mode::StoreInverted) cell = ~cell & c.mask;
    for (int j = 0; j < Words; ++j) {
      uint8_t* p = word[j];
      if (p == nullptr) continue;
      p += 2 * r;
      auto w = uint16_t(p[0] | (p[1] << 8));
      const auto bits = uint16_t(cell >> (48 - 16 * j));
      w = M == Mode::Xor ? uint16_t(w ^ bits) : uint16_t((w & keep[j]) | bits);
      p[0] = uint8_t(w & 0xFF);
      p[1] = uint8_t(w >> 8);
    }
  }
}

template <Mode M, int RowBytes>
void PaintWordsOf(const WordCell& c, int words) {
  switch (words) {
    case 1:
      return PaintWords<M, RowBytes, 1>(c);
    case 2:
      return PaintWords<M, RowBytes, 2>(c);
    case 3:
      return PaintWords<M, RowBytes, 3>(c);
    default:
      return PaintWords<M, RowBytes, 4>(c);
  }
}

// Cells one or two bytes wide (the 8 x 8 text, the editor's cells, most text fonts) span at most
// two strip words, and the rows of one strip are consecutive words (machine::StripWordOffset):
// eight rows at a time are one 16-byte vector per strip. Only on little-endian hosts, where a
// strip word read as an integer has the left pixel in bit 15.
using Lanes = uint16_t __attribute__((vector_size(16)));
using Bytes8 = uint8_t __attribute__((vector_size(8)));
constexpr bool kVectorRows = std::endian::native == std::endian::little;

template <int RowBytes>
Lanes GlyphLanes(const uint8_t* src) {
  if constexpr (RowBytes == 2) {
    Lanes v;
    std::memcpy(&v, src, sizeof v);
    return (v << 8) | (v >> 8);  // each row's first byte holds its left pixels
  } else {
    Bytes8 b;
    std::memcpy(&b, src, sizeof b);
    return __builtin_convertvector(b, Lanes) << 8;
  }
}

using Lanes4 = uint16_t __attribute__((vector_size(8)));
using Bytes4 = uint8_t __attribute__((vector_size(4)));

template <int RowBytes>
Lanes4 GlyphLanes4(const uint8_t* src) {
  if constexpr (RowBytes == 2) {
    Lanes4 v;
    std::memcpy(&v, src, sizeof v);
    return (v << 8) | (v >> 8);
  } else {
    Bytes4 b;
    std::memcpy(&b, src, sizeof b);
    return __builtin_convertvector(b, Lanes4) << 8;
  }
}

// One strip word's column of rows: J 0 is the strip holding x, J 1 the next one.
template <Mode M, int RowBytes, int J>
void PaintNarrowWord(const uint8_t* src, int rows, uint8_t* p, int s16) {
  constexpr uint16_t kCell = RowBytes == 2 ? 0xFFFF : 0xFF00;
  const int sh = J == 0 ? s16 : 16 - s16;
  auto place = [sh](auto g) { return J == 0 ? g >> sh : g << sh; };
  const auto keep = uint16_t(~place(kCell));
  int r = 0;
  if constexpr (kVectorRows) {
    for (; r + 8 <= rows; r += 8, src += 8 * RowBytes, p += 16) {
      Lanes g = GlyphLanes<RowBytes>(src);
      if (M == Mode::StoreInverted) g = ~g & kCell;
      const Lanes bits = place(g);
      Lanes w;
      std::memcpy(&w, p, sizeof w);
      w = M == Mode::Xor ? w ^ bits : (w & keep) | bits;
      std::memcpy(p, &w, sizeof w);
    }
    if (r + 4 <= rows) {  // four more rows in half a vector
      Lanes4 g = GlyphLanes4<RowBytes>(src);
      if (M == Mode::StoreInverted) g = ~g & kCell;
      const Lanes4 bits = place(g);
      Lanes4 w;
      std::memcpy(&w, p, sizeof w);
      w = M == Mode::Xor ? w ^ bits : (w & keep) | bits;
      std::memcpy(p, &w, sizeof w);
      r += 4;
      src += 4 * RowBytes;
      p += 8;
    }
  }
  for (; r < rows; ++r, src += RowBytes, p += 2) {
    uint32_t g = RowBytes == 2 ? (src[0] << 8) | src[1] : src[0] << 8;
    if (M == Mode::StoreInverted) g = ~g & kCell;
    const auto bits = uint16_t(place(g));
    auto w = uint16_t(p[0] | (p[1] << 8));
    w = M == Mode::Xor ? uint16_t(w ^ bits) : uint16_t((w & keep) | bits);
    p[0] = uint8_t(w & 0xFF);
    p[1] = uint8_t(w >> 8);
  }
}

// Both strip words of a cell that straddles a strip edge, each row's glyph bits read once.
template <Mode M, int RowBytes>
void PaintNarrowPair(const uint8_t* src, int rows, uint8_t* p0, uint8_t* p1, int s16) {
  constexpr uint16_t kCell = RowBytes == 2 ? 0xFFFF : 0xFF00;
  const int sh0 = s16, sh1 = 16 - s16;
  const auto keep0 = uint16_t(~(kCell >> sh0));
  const auto keep1 = uint16_t(~(kCell << sh1));
  auto merge = [](auto w, auto bits, auto keep) {
    return M == Mode::Xor ? w ^ bits : (w & keep) | bits;
  };
  int r = 0;
  if constexpr (kVectorRows) {
    for (; r + 8 <= rows; r += 8, src += 8 * RowBytes, p0 += 16, p1 += 16) {
      Lanes g = GlyphLanes<RowBytes>(src);
      if (M == Mode::StoreInverted) g = ~g & kCell;
      Lanes w0, w1;
      std::memcpy(&w0, p0, sizeof w0);
      std::memcpy(&w1, p1, sizeof w1);
      w0 = merge(w0, g >> sh0, keep0);
      w1 = merge(w1, g << sh1, keep1);
      std::memcpy(p0, &w0, sizeof w0);
      std::memcpy(p1, &w1, sizeof w1);
    }
    if (r + 4 <= rows) {
      Lanes4 g = GlyphLanes4<RowBytes>(src);
      if (M == Mode::StoreInverted) g = ~g & kCell;
      Lanes4 w0, w1;
      std::memcpy(&w0, p0, sizeof w0);
      std::memcpy(&w1, p1, sizeof w1);
      w0 = merge(w0, g >> sh0, keep0);
      w1 = merge(w1, g << sh1, keep1);
      std::memcpy(p0, &w0, sizeof w0);
      std::memcpy(p1, &w1, sizeof w1);
      r += 4;
      src += 4 * RowBytes;
      p0 += 8;
      p1 += 8;
    }
  }
  if (r < rows) {
    PaintNarrowWord<M, RowBytes, 0>(src, rows - r, p0, s16);
    PaintNarrowWord<M, RowBytes, 1>(src, rows - r, p1, s16);
  }
}

// p0, p1: the first row's word in the strip holding x and in the next one; nullptr for a strip
// off the screen or not spanned.
template <Mode M, int RowBytes>
void PaintNarrow(const uint8_t* src, int rows, uint8_t* p0, uint8_t* p1, int s16) {
  if (p0 != nullptr && p1 != nullptr) return PaintNarrowPair<M, RowBytes>(src, rows, p0, p1, s16);
  if (p0 != nullptr) PaintNarrowWord<M, RowBytes, 0>(src, rows, p0, s16);
  if (p1 != nullptr) PaintNarrowWord<M, RowBytes, 1>(src, rows, p1, s16);
}

template <int RowBytes>
void PaintNarrowMode(Mode mode, const uint8_t* src, int rows, uint8_t* p0, uint8_t* p1,
                     int s16) {
  switch (mode) {
    case Mode::Store:
      return PaintNarrow<Mode::Store, RowBytes>(src, rows, p0, p1, s16);
    case Mode::StoreInverted:
      return PaintNarrow<Mode::StoreInverted, RowBytes>(src, rows, p0, p1, s16);
    case Mode::Xor:
      return PaintNarrow<Mode::Xor, RowBytes>(src, rows, p0, p1, s16);
  }
}

template <Mode M>
void PaintWordsMode(const WordCell& c, int row_bytes, int words, int s16) {
  switch (row_bytes) {
    case 1:
    case 2: {
      uint8_t* p1 = words == 2 ? c.word[1] : nullptr;
      if (row_bytes == 1) return PaintNarrow<M, 1>(c.src, c.rows, c.word[0], p1, s16);
      return PaintNarrow<M, 2>(c.src, c.rows, c.word[0], p1, s16);
    }
    case 3:
      return PaintWordsOf<M, 3>(c, words);
    case 4:
      return PaintWordsOf<M, 4>(c, words);
    case 5:
      return PaintWordsOf<M, 5>(c, words);
    default:
      return PaintWordsOf<M, 6>(c, words);
  }
}

// Draws the cell by the word path; false when it does not fit a window (then nothing is done).
bool DrawGlyphWords(int x, int top, int r_first, int r_last, const uint8_t* glyph_row,
                    int row_bytes, Mode mode, const gfx::DisplayState& d, int max_x) {
  if (row_bytes > kMaxWordRowBytes) return false;
  const int cell_px = 8 * row_bytes;
  const int first_strip = x >= 0 ? x / 16 : -((15 - x) / 16);
  const int s16 = x - 16 * first_strip;
  const int words = (s16 + cell_px + 15) / 16;
  const int strips = (max_x + 1) / 16;
  WordCell c;
  c.src = glyph_row;
  c.rows = r_last - r_first + 1;
  c.shift = 64 - cell_px - s16;
  c.mask = (cell_px == 64 ? ~uint64_t{0} : ((uint64_t{1} << cell_px) - 1)) << c.shift;
  const int row = d.MaxY - (top - r_first);  // from the top
  for (int j = 0; j < 4; ++j) {
    const int strip = first_strip + j;
    c.word[j] = j < words && strip >= 0 && strip < strips
                    ? d.Bitmap + machine::StripWordOffset(d.StripStride, 16 * strip, row)
                    : nullptr;
  }
  switch (mode) {
    case Mode::Store:
      PaintWordsMode<Mode::Store>(c, row_bytes, words, s16);
      break;
    case Mode::StoreInverted:
      PaintWordsMode<Mode::StoreInverted>(c, row_bytes, words, s16);
      break;
    case Mode::Xor:
      PaintWordsMode<Mode::Xor>(c, row_bytes, words, s16);
      break;
  }
  return true;
}

}  // namespace

namespace {

// What every glyph of one call needs: the font, the display and the draw mode, looked up once.
struct Pen {
  const CurrentFontState& f;
  const gfx::DisplayState& d;
  Mode mode;
  int row_bytes;
  int height;
  bool drawable;  // a font and a display to draw with
};

// The module's state: where the states a pen reads live. They live for the whole program, so
// their addresses are taken once and the per-glyph path makes no calls into the layers below.
struct GlyphState {
  const CurrentFontState* Font;
  const gfx::DisplayState* Display;
  const gfx::DrawingState* Drawing;
};
const GlyphState kGlyphs{&CurrentFont(), &gfx::Display(), &gfx::Drawing()};

[[gnu::always_inline]] inline Pen PenNow() {
  const CurrentFontState& f = *kGlyphs.Font;
  const gfx::DisplayState& d = *kGlyphs.Display;
  const int row_bytes = f.RowBytes;
  const int height = f.Height;
  const bool drawable = d.Bitmap != nullptr && f.Glyphs != nullptr && height != 0 &&
                        row_bytes != 0 && row_bytes < kMaxCellBytes;
  return {f, d, gfx::ReadDrawMode(kGlyphs.Drawing->DrawMode).glyph, row_bytes, height, drawable};
}

[[gnu::always_inline]] inline bool GlyphInBlock(const Pen& p, uint16_t glyph) {
  return uint32_t(glyph) + uint32_t(p.row_bytes * p.height) <= p.f.GlyphBytes;
}

// A cell one or two bytes wide wholly on the screen goes straight to its one or two strips.
[[gnu::always_inline]] inline bool NarrowOnScreen(const Pen& p, int x, int y) {
  return p.row_bytes <= 2 && x >= 0 && y >= 0 && y + p.height - 1 <= p.d.MaxY &&
         x + 8 * p.row_bytes <= p.d.MaxX + 1 && p.d.MaxX < gfx::kMaxWidthPx &&
         p.d.MaxY < gfx::kMaxHeightPx;
}

// The strip word of the glyph's top row in the strip holding x (x >= 0, on the screen).
[[gnu::always_inline]] inline uint8_t* TopWord(const Pen& p, int x, int y) {
  return p.d.Bitmap + machine::StripWordOffset(p.d.StripStride, x, p.d.MaxY - (y + p.height - 1));
}

template <Mode M, int RowBytes>
void PaintNarrowAt(const Pen& p, int x, int y, uint16_t glyph) {
  const int s16 = x & 15;
  uint8_t* p0 = TopWord(p, x, y);
  uint8_t* p1 = s16 + 8 * RowBytes > 16 ? p0 + p.d.StripStride : nullptr;
  PaintNarrow<M, RowBytes>(p.f.Glyphs + glyph, p.height, p0, p1, s16);
}

void DrawAt(const Pen& p, int16_t x, int16_t y, uint16_t glyph) {
  if (!p.drawable || !GlyphInBlock(p, glyph)) return;
  const CurrentFontState& f = p.f;
  const gfx::DisplayState& d = p.d;
  const int row_bytes = p.row_bytes;
  const int height = p.height;
  const Mode mode = p.mode;
  const int top = y + height - 1;
  if (NarrowOnScreen(p, x, y)) {
    const int s16 = x & 15;
    uint8_t* p0 = TopWord(p, x, y);
    uint8_t* p1 = s16 + 8 * row_bytes > 16 ? p0 + d.StripStride : nullptr;
    const uint8_t* src = f.Glyphs + glyph;
    if (row_bytes == 1)
      PaintNarrowMode<1>(mode, src, height, p0, p1, s16);
    else
      PaintNarrowMode<2>(mode, src, height, p0, p1, s16);
    return;
  }
  // Clip once. A position is drawn when its pixel is on the screen; at a multiple of 8 the
  // trailing byte would be written back unchanged, so it is left alone.
  const int max_x = std::min<int>(d.MaxX, gfx::kMaxWidthPx - 1);
  const int max_y = std::min<int>(d.MaxY, gfx::kMaxHeightPx - 1);
  Cell c;
  c.row_bytes = row_bytes;
  c.s = ((x % 8) + 8) % 8;
  c.top = top;
  c.k_first = x >= 0 ? 0 : (-x + 7) / 8;
  c.k_last = std::min(c.s == 0 ? row_bytes - 1 : row_bytes, max_x >= x ? (max_x - x) / 8 : -1);
  c.r_first = std::max(0, c.top - max_y);
  c.r_last = std::min(height - 1, c.top);
  if (c.k_first > c.k_last || c.r_first > c.r_last) return;
  c.src = f.Glyphs + glyph + c.r_first * row_bytes;
  if (DrawGlyphWords(x, c.top, c.r_first, c.r_last, c.src, row_bytes, mode, d, max_x)) return;

  for (int k = c.k_first; k <= c.k_last; ++k) c.column[k] = d.ColumnTable[x + 8 * k];
  switch (mode) {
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

// n glyphs of s, Width apart from x, all wholly on the screen and one or two bytes wide.
template <Mode M, int RowBytes>
void PaintNarrowString(const Pen& p, int x, int y, const rt::PString<255>& s, int n, int width) {
  for (int i = 1; i <= n; ++i, x += width) {
    const uint16_t glyph = p.f.GlyphOffset[s[std::size_t(i)]];
    if (GlyphInBlock(p, glyph)) PaintNarrowAt<M, RowBytes>(p, x, y, glyph);
  }
}

template <int RowBytes>
void PaintNarrowStringMode(const Pen& p, int x, int y, const rt::PString<255>& s, int n,
                           int width) {
  switch (p.mode) {
    case Mode::Store:
      return PaintNarrowString<Mode::Store, RowBytes>(p, x, y, s, n, width);
    case Mode::StoreInverted:
      return PaintNarrowString<Mode::StoreInverted, RowBytes>(p, x, y, s, n, width);
    case Mode::Xor:
      return PaintNarrowString<Mode::Xor, RowBytes>(p, x, y, s, n, width);
  }
}

}  // namespace

// Flattened: the narrow path inlined whole, with no calls between the look-up and the stores.
[[gnu::flatten]] void DrawGlyph(int16_t x, int16_t y, uint16_t glyph) {
  const Pen p = PenNow();
  if (p.drawable && GlyphInBlock(p, glyph) && NarrowOnScreen(p, x, y)) {
    const uint8_t* src = p.f.Glyphs + glyph;
    const int s16 = x & 15;
    uint8_t* p0 = TopWord(p, x, y);
    uint8_t* p1 = s16 + 8 * p.row_bytes > 16 ? p0 + p.d.StripStride : nullptr;
    if (p.row_bytes == 1)
      PaintNarrowMode<1>(p.mode, src, p.height, p0, p1, s16);
    else
      PaintNarrowMode<2>(p.mode, src, p.height, p0, p1, s16);
    return;
  }
  DrawAt(p, x, y, glyph);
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
  if (n <= 0) return;
  const int px = x + v.X;
  const int py = y + v.Y;
  // The pen once for the whole string; when every cell lies on the screen, one loop of the
  // narrow path for the font's width and the draw mode.
  const Pen p = PenNow();
  if (!p.drawable) return;
  if (NarrowOnScreen(p, px, py) && NarrowOnScreen(p, px + width * (n - 1), py)) {
    if (p.row_bytes == 1)
      PaintNarrowStringMode<1>(p, px, py, s, n, width);
    else
      PaintNarrowStringMode<2>(p, px, py, s, n, width);
    return;
  }
  for (int i = 1; i <= n; ++i)
    DrawAt(p, static_cast<int16_t>(px + width * (i - 1)), static_cast<int16_t>(py),
           f.GlyphOffset[s[std::size_t(i)]]);
}

void DrawFontText(double wx, double wy, std::string_view s) {
  rt::PString<255> copy(s.substr(0, 100));
  const int16_t x = gfx::WorldToPixelX(wx);
  const int16_t y = gfx::WorldToPixelY(wy);
  DrawFontString(x, y, copy);
}

}  // namespace font
