#include "console/machine/host/frame.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/machine/host/chargen.h"
#include "console/machine/snapshot.h"

namespace machine {
namespace {

// The 8 grey bytes of every bit pattern of a bitmap byte, bit 7 first.
using ByteRow = std::array<uint8_t, 8>;

constexpr std::array<ByteRow, 256> MakeByteRows(uint8_t lit, uint8_t ground) {
  std::array<ByteRow, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i) t[b][i] = ((b >> (7 - i)) & 1) ? lit : ground;
  return t;
}

constexpr std::array<ByteRow, 256> kBitmapRows = MakeByteRows(kLitGrey, kGroundGrey);

// The same 8 pixels in the window's ARGB8888.
using ArgbRow = std::array<uint32_t, 8>;
constexpr std::array<ArgbRow, 256> kArgbRows = [] {
  std::array<ArgbRow, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i) t[b][i] = ArgbOfGrey(kBitmapRows[b][i]);
  return t;
}();

int StrideBytes(const Config& c) { return GeometryOf(c.variant).StripStride; }

uint8_t Mix(int num, int den) {
  return static_cast<uint8_t>(kGroundGrey + (num * (kLitGrey - kGroundGrey) + den / 2) / den);
}

// A cell's look: its two greys and whether it blinks.
struct CellColours {
  uint8_t fg;
  uint8_t bg;
  bool blinks;
};

CellColours ColoursOf(const Machine& m, uint8_t attribute) {
  const Config& c = m.config();
  if (c.pc_text)
    return {TextLevelGrey(attribute & 0x0F, c), TextLevelGrey((attribute >> 4) & 7, c),
            (attribute & 0x80) != 0};
  uint8_t entry = m.PaletteEntry((attribute >> 3) & 15);
  return {TextLevelGrey(entry >> 4, c), TextLevelGrey(entry & 7, c), (attribute & 4) != 0};
}

uint8_t CellAttribute(const Machine& m, int column, int row) {
  return static_cast<uint8_t>(m.TextCell(column, row) >> 8);
}

}  // namespace

void DecodeStrips(const uint8_t* strips, int stride_bytes, int width_px, int height_px,
                  Frame& out) {
  out.width_px = width_px;
  out.height_px = height_px;
  out.grey.resize(std::size_t(width_px) * std::size_t(height_px));
  const int strip_count = width_px / 16;
  for (int y = 0; y < height_px; ++y) {
    uint8_t* row = out.grey.data() + std::size_t(y) * std::size_t(width_px);
    const uint8_t* word = strips + 2 * y;
    for (int k = 0; k < strip_count; ++k, word += stride_bytes, row += 16) {
      std::memcpy(row, kBitmapRows[word[1]].data(), 8);
      std::memcpy(row + 8, kBitmapRows[word[0]].data(), 8);
    }
  }
}

uint8_t TextLevelGrey(int level, const Config& config) {
  level &= 15;
  if (config.grey_mapping && !config.pc_text) {
    const int top = config.variant == Variant::Wide720x344 ? 12 : 4;
    return Mix(std::min(level, top), top);
  }
  // PC colours by brightness: black, the seven normal colours, dark grey, the bright ones.
  if (level == 0) return kGroundGrey;
  if (level == 8) return Mix(1, 3);
  return level < 8 ? Mix(2, 3) : kLitGrey;
}

void RenderTextScreen(const Machine& m, const uint8_t* char_generator, TextPhase phase,
                      Frame& out) {
  out.width_px = kTextWidthPx;
  out.height_px = kTextHeightPx;
  out.grey.resize(std::size_t(kTextWidthPx) * kTextHeightPx);
  for (int row = 0; row < kTextRows; ++row)
    for (int col = 0; col < kTextColumns; ++col) {
      uint16_t cell = m.TextCell(col, row);
      CellColours c = ColoursOf(m, static_cast<uint8_t>(cell >> 8));
      uint8_t fg = c.blinks && !phase.blink_on ? c.bg : c.fg;
      const uint8_t* glyph = char_generator + (cell & 0xFF) * kGlyphRows;
      for (int r = 0; r < kGlyphRows; ++r) {
        uint8_t* p = out.grey.data() + std::size_t(row * kGlyphRows + r) * kTextWidthPx +
                     std::size_t(col) * kCellWidthPx;
        for (int i = 0; i < kCellWidthPx; ++i) p[i] = ((glyph[r] >> (7 - i)) & 1) ? fg : c.bg;
      }
    }

  CursorPos cur = m.CursorPosition();
  if (!phase.cursor_on || !m.CursorVisible() || cur.Column >= kTextColumns || cur.Row >= kTextRows)
    return;
  CellColours c = ColoursOf(m, CellAttribute(m, cur.Column, cur.Row));
  // Drawn in the cell's foreground; a cell whose two colours are equal still shows it.
  uint8_t ink = c.fg != c.bg ? c.fg : (c.bg == kLitGrey ? kGroundGrey : kLitGrey);
  int last = std::min<int>(m.CursorEnd(), kGlyphRows - 1);
  for (int r = m.CursorStart(); r <= last; ++r) {
    uint8_t* p = out.grey.data() + std::size_t(cur.Row * kGlyphRows + r) * kTextWidthPx +
                 std::size_t(cur.Column) * kCellWidthPx;
    std::fill_n(p, kCellWidthPx, ink);
  }
}

void RenderDisplay(const Machine& m, const uint8_t* char_generator, TextPhase phase, Frame& out) {
  if (!m.InGraphicsMode()) {
    RenderTextScreen(m, char_generator, phase, out);
    return;
  }
  DecodeStrips(m.Mem().SegmentBase(m.GraphicsSegment()), StrideBytes(m.config()), m.WidthPx(),
               m.HeightPx(), out);
}

void DecodeStripsArgb(const uint8_t* strips, int stride_bytes, int width_px, int row_first,
                      int row_last, uint32_t* dst, int pitch_bytes) {
  const int strip_count = width_px / 16;
  auto* out_row = reinterpret_cast<uint8_t*>(dst);
  for (int y = row_first; y <= row_last; ++y, out_row += pitch_bytes) {
    auto* out = reinterpret_cast<uint32_t*>(out_row);
    const uint8_t* word = strips + 2 * y;
    for (int k = 0; k < strip_count; ++k, word += stride_bytes, out += 16) {
      std::memcpy(out, kArgbRows[word[1]].data(), sizeof(ArgbRow));
      std::memcpy(out + 8, kArgbRows[word[0]].data(), sizeof(ArgbRow));
    }
  }
}

void DecodeDisplayArgb(const Machine& m, const uint8_t* char_generator, TextPhase phase,
                       uint32_t* dst, int pitch_bytes, int row_first, int row_last, Frame& text) {
  if (m.InGraphicsMode()) {
    row_first = std::max(row_first, 0);
    row_last = std::min(row_last, m.HeightPx() - 1);
    DecodeStripsArgb(m.Mem().SegmentBase(m.GraphicsSegment()), StrideBytes(m.config()),
                     m.WidthPx(), row_first, row_last, dst, pitch_bytes);
    return;
  }
  RenderTextScreen(m, char_generator, phase, text);
  row_first = std::max(row_first, 0);
  row_last = std::min(row_last, text.height_px - 1);
  auto* out_row = reinterpret_cast<uint8_t*>(dst);
  for (int y = row_first; y <= row_last; ++y, out_row += pitch_bytes) {
    auto* out = reinterpret_cast<uint32_t*>(out_row);
    const uint8_t* src = text.grey.data() + std::size_t(y) * std::size_t(text.width_px);
    for (int x = 0; x < text.width_px; ++x) out[x] = ArgbOfGrey(src[x]);
  }
}

RowSpan ChangedRows(const uint8_t* before, const uint8_t* after, int stride_bytes, int width_px,
                    int height_px) {
  RowSpan span{height_px, -1};
  const auto column = std::size_t(2 * height_px);
  for (int k = 0; k < width_px / 16; ++k) {
    const uint8_t* a = before + std::size_t(k) * std::size_t(stride_bytes);
    const uint8_t* b = after + std::size_t(k) * std::size_t(stride_bytes);
    const auto first = std::mismatch(a, a + column, b).first - a;
    if (std::size_t(first) == column) continue;
    std::size_t last = column - 1;
    while (a[last] == b[last]) --last;
    span.first = std::min(span.first, int(first / 2));
    span.last = std::max(span.last, int(last / 2));
  }
  if (span.last < 0) return RowSpan{};
  return span;
}

bool TextScreenBlinks(const Machine& m) {
  if (m.InGraphicsMode()) return false;
  if (m.CursorVisible()) return true;
  for (int row = 0; row < kTextRows; ++row)
    for (int col = 0; col < kTextColumns; ++col)
      if (ColoursOf(m, CellAttribute(m, col, row)).blinks) return true;
  return false;
}

void CaptureShownState(const Machine& m, std::vector<uint8_t>& out) {
  out.clear();
  out.push_back(m.InGraphicsMode() ? 1 : 0);
  if (m.InGraphicsMode()) {
    const uint8_t* bitmap = m.Mem().SegmentBase(m.GraphicsSegment());
    out.insert(out.end(), bitmap, bitmap + m.GraphicsBytes());
    return;
  }
  for (int row = 0; row < kTextRows; ++row)
    for (int col = 0; col < kTextColumns; ++col) {
      uint16_t cell = m.TextCell(col, row);
      out.push_back(static_cast<uint8_t>(cell & 0xFF));
      out.push_back(static_cast<uint8_t>(cell >> 8));
    }
  for (int i = 0; i < 16; ++i) out.push_back(m.PaletteEntry(i));
  CursorPos cur = m.CursorPosition();
  out.insert(out.end(), {cur.Column, cur.Row, m.CursorStart(), m.CursorEnd()});
}

SizePx DisplayShape(const Machine& m) {
  return {m.WidthPx(), m.HeightPx() * kAspectNum / kAspectDen};
}

RectPx FitDisplay(int out_w, int out_h, SizePx shape) {
  if (out_w <= 0 || out_h <= 0 || shape.w <= 0 || shape.h <= 0) return {};
  int64_t w = out_w;
  int64_t h = out_h;
  // Width-limited when out_w / out_h <= shape.w / shape.h.
  if (int64_t(out_w) * shape.h <= int64_t(out_h) * shape.w)
    h = std::max<int64_t>(1, (int64_t(out_w) * shape.h + shape.w / 2) / shape.w);
  else
    w = std::max<int64_t>(1, (int64_t(out_h) * shape.w + shape.h / 2) / shape.h);
  return {int((out_w - w) / 2), int((out_h - h) / 2), int(w), int(h)};
}

SizePx InitialWindowSize(int usable_w, int usable_h, SizePx shape) {
  // Room for a title bar and borders, which the usable area does not leave out.
  constexpr int kFrameW = 16;
  constexpr int kFrameH = 48;
  RectPx r = FitDisplay(usable_w - kFrameW, usable_h - kFrameH, shape);
  if (r.w < shape.w / 4 || r.h < shape.h / 4) return shape;  // no sensible desktop size known
  return {r.w, r.h};
}

}  // namespace machine
