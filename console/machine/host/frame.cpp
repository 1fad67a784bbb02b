#include "console/machine/host/frame.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#include <immintrin.h>
#endif

#include "console/machine/host/chargen.h"
#include "console/machine/snapshot.h"

namespace machine {
namespace {

// The 8 grey bytes of every bit pattern of a bitmap byte, bit 7 first.
using ByteRow = std::array<uint8_t, 8>;

// Indexed by a whole bitmap byte, so a decoder copies eight pixels at once instead of testing
// bits. For b = 0x81, entries 0 and 7 are lit and the six between are ground.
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

// The first strip word of row y (from the top) and the byte of each half of a word.
const uint8_t* RowWords(const uint8_t* strips, int stride_bytes, int y) {
  return strips + StripWordOffset(stride_bytes, 0, y);
}
constexpr int kLeft = kStripLeftByte;
constexpr int kRight = kStripRightByte;

// The ARGB decode by vectors, only on x86-64, in functions built for the processor feature
// each needs and called when the processor has it. Stores are what a decode costs: with AVX2 a
// 32-byte vector holds 8 pixels, each lane set from its bit by a compare; with AVX-512 one
// 64-byte vector holds a strip word's 16 pixels, so the stores are half as many, and a band of
// 8 rows reads a strip's 8 words as one load.
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define FONTEDIT_WIDE_DECODE 1

struct DecodeState {
  DecodeVectors Limit = DecodeVectors::Avx512;
};
DecodeState g_decode;

DecodeVectors ProcessorDecodeVectors() {
  static const DecodeVectors kWidest = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
      return DecodeVectors::Avx512;
    return __builtin_cpu_supports("avx2") ? DecodeVectors::Avx2 : DecodeVectors::None;
  }();
  return kWidest;
}

using Argb8 = uint32_t __attribute__((vector_size(32)));

[[gnu::target("avx2")]] void DecodeRowsWide(const uint8_t* strips, int stride_bytes,
                                            int strip_count, int row_first, int row_last,
                                            uint8_t* out_row, int pitch_bytes) {
  const Argb8 bit = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
  const Argb8 lit = Argb8{} + ArgbOfGrey(kLitGrey);
  const Argb8 ground = Argb8{} + ArgbOfGrey(kGroundGrey);
  auto eight = [&](uint8_t b, uint32_t* out) {
    const auto on = Argb8(((Argb8{} + b) & bit) != 0);
    const Argb8 px = (on & lit) | (~on & ground);
    std::memcpy(out, &px, sizeof px);
  };
  for (int y = row_first; y <= row_last; ++y, out_row += pitch_bytes) {
    auto* out = reinterpret_cast<uint32_t*>(out_row);
    const uint8_t* word = RowWords(strips, stride_bytes, y);
    for (int k = 0; k < strip_count; ++k, word += stride_bytes, out += 16) {
      eight(word[kLeft], out);
      eight(word[kRight], out + 8);
    }
  }
}

#define FONTEDIT_WIDEST [[gnu::target("avx512f,avx512bw,avx512vl")]]

// AVX-512: the pixels of 16 lanes are chosen by one 16-bit mask, bit i for lane i, so a band of
// up to 8 rows of a strip (16 consecutive bytes) becomes its 8 row masks at once: each word's
// bytes swapped (the left byte first) and each byte's bits reversed (its leftmost pixel at bit
// 0). Every store is a whole, aligned 64-byte line of the output row: a row starting m lanes
// into a line takes its masks as a stream, each line's mask the last m bits of the strip before
// and the first 16 - m of this one, and its first and last lines are stored under a mask.
FONTEDIT_WIDEST [[gnu::always_inline]] inline __m128i RowMasks(const uint8_t* word, int rows) {
  const __m128i raw =
      rows == 8 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(word))
                : _mm_maskz_loadu_epi16(__mmask8((1u << rows) - 1), word);
  static_assert(kLeft == 1 && kRight == 0, "the left byte is the word's high byte");
  const __m128i swapped =
      _mm_shuffle_epi8(raw, _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
  // A nibble's bits reversed, in the low and in the high nibble of a byte.
  const __m128i low = _mm_setr_epi8(0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD,
                                    0x3, 0xB, 0x7, 0xF);
  const __m128i high = _mm_slli_epi16(low, 4);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  return _mm_or_si128(_mm_shuffle_epi8(high, _mm_and_si128(swapped, nibble)),
                      _mm_shuffle_epi8(low, _mm_and_si128(_mm_srli_epi16(swapped, 4), nibble)));
}

// Stores the line at byte `at` from out[r] of each of the first n rows, its pixels chosen by
// 16-bit lane r of `masks`. In a row's first line the lanes below lead[r] are not the row's and
// are left as they are; in the line after its last strip only those lanes are the row's.
enum class Line : uint8_t { Whole, First, AfterLast };
template <Line Which>
FONTEDIT_WIDEST [[gnu::always_inline]] inline void StoreLines(__m128i masks, int n,
                                                              uint8_t* const (&out)[8],
                                                              const int (&lead)[8],
                                                              std::ptrdiff_t at) {
  const __m512i lit = _mm512_set1_epi32(int(ArgbOfGrey(kLitGrey)));
  const __m512i ground = _mm512_set1_epi32(int(ArgbOfGrey(kGroundGrey)));
  const uint64_t m[2] = {uint64_t(_mm_cvtsi128_si64(masks)),
                         uint64_t(_mm_extract_epi64(masks, 1))};
#pragma GCC unroll 8
  for (int r = 0; r < n; ++r) {
    const __m512i px =
        _mm512_mask_blend_epi32(__mmask16(m[r / 4] >> (16 * (r % 4))), ground, lit);
    if constexpr (Which == Line::Whole)
      _mm512_store_si512(out[r] + at, px);
    else if constexpr (Which == Line::First)
      _mm512_mask_storeu_epi32(out[r] + at, __mmask16(0xFFFFu << lead[r]), px);
    else if (lead[r] != 0)
      _mm512_mask_storeu_epi32(out[r] + at, __mmask16((1u << lead[r]) - 1), px);
  }
}

// Rows y .. y + rows - 1 (rows at most 8, Rows when not 0) of every strip from `word`, the
// first strip's; out[r] is the 64-byte line holding row r's first pixel, lead[r] that pixel's
// lane in it.
template <int Rows>
FONTEDIT_WIDEST [[gnu::always_inline]] inline void DecodeBand(
    const uint8_t* word, int stride_bytes, int strip_count, int rows, uint8_t* const (&out)[8],
    const int (&lead)[8]) {
  const int n = Rows > 0 ? Rows : rows;
  const __m128i up = _mm_setr_epi16(int16_t(lead[0]), int16_t(lead[1]), int16_t(lead[2]),
                                    int16_t(lead[3]), int16_t(lead[4]), int16_t(lead[5]),
                                    int16_t(lead[6]), int16_t(lead[7]));
  const __m128i down = _mm_sub_epi16(_mm_set1_epi16(16), up);
  __m128i before = RowMasks(word, n);
  StoreLines<Line::First>(_mm_sllv_epi16(before, up), n, out, lead, 0);
  for (int k = 1; k < strip_count; ++k) {
    word += stride_bytes;
    const __m128i masks = RowMasks(word, n);
    StoreLines<Line::Whole>(_mm_or_si128(_mm_sllv_epi16(masks, up), _mm_srlv_epi16(before, down)),
                            n, out, lead, std::ptrdiff_t(64) * k);
    before = masks;
  }
  StoreLines<Line::AfterLast>(_mm_srlv_epi16(before, down), n, out, lead,
                              std::ptrdiff_t(64) * strip_count);
}

FONTEDIT_WIDEST void DecodeRowsWidest(const uint8_t* strips, int stride_bytes, int strip_count,
                                      int row_first, int row_last, uint8_t* out_row,
                                      int pitch_bytes) {
  static_assert(kStripRowBytes == 2 && kStripWidthPx == 16);
  if (strip_count <= 0) return;
  for (int y = row_first; y <= row_last; y += 8) {
    const int rows = std::min(8, row_last - y + 1);
    uint8_t* out[8] = {};
    int lead[8] = {};
    for (int r = 0; r < 8; ++r) {
      const auto at = reinterpret_cast<uintptr_t>(out_row) +
                      uintptr_t(std::ptrdiff_t(pitch_bytes) * std::min(r, rows - 1));
      lead[r] = int(at % 64 / 4);
      out[r] = reinterpret_cast<uint8_t*>(at - at % 64);
    }
    const uint8_t* word = RowWords(strips, stride_bytes, y);
    if (rows == 8)
      DecodeBand<8>(word, stride_bytes, strip_count, rows, out, lead);
    else
      DecodeBand<0>(word, stride_bytes, strip_count, rows, out, lead);
    out_row += std::ptrdiff_t(pitch_bytes) * rows;
  }
}
#endif

// The grey num/den of the way from ground to lit; den / 2 rounds to the nearest step. With lit not
// below ground, num = 0 gives exactly ground and num = den exactly lit.
uint8_t Mix(int num, int den) {
  return static_cast<uint8_t>(kGroundGrey + (num * (kLitGrey - kGroundGrey) + den / 2) / den);
}

// A cell's look: its two greys and whether it blinks.
struct CellColours {
  uint8_t fg;
  uint8_t bg;
  bool blinks;
};

// PC text keeps both colours in the attribute itself: foreground in bits 0-3, background in bits
// 4-6, blink in bit 7. Otherwise the attribute only selects a palette entry, so changing the
// palette recolours cells already on the screen.
CellColours ColoursOf(const Machine& m, uint8_t attribute) {
  const Config& c = m.config();
  if (c.pc_text)
    return {TextLevelGrey(attribute & 0x0F, c), TextLevelGrey((attribute >> 4) & 7, c),
            (attribute & 0x80) != 0};
  // Bits 3-6 are the palette index and bit 2 is blink: 0x2C selects entry 5 and blinks. The entry
  // holds the foreground in its high four bits and the background in its low three.
  uint8_t entry = m.PaletteEntry((attribute >> 3) & 15);
  return {TextLevelGrey(entry >> 4, c), TextLevelGrey(entry & 7, c), (attribute & 4) != 0};
}

uint8_t CellAttribute(const Machine& m, int column, int row) {
  return static_cast<uint8_t>(m.TextCell(column, row) >> 8);
}

}  // namespace

void LimitDecodeVectors([[maybe_unused]] DecodeVectors widest) {
#ifdef FONTEDIT_WIDE_DECODE
  g_decode.Limit = widest;
#endif
}

DecodeVectors DecodeVectorsInUse() {
#ifdef FONTEDIT_WIDE_DECODE
  return std::min(ProcessorDecodeVectors(), g_decode.Limit);
#else
  return DecodeVectors::None;
#endif
}

void DecodeStrips(const uint8_t* strips, int stride_bytes, int width_px, int height_px,
                  Frame& out) {
  out.width_px = width_px;
  out.height_px = height_px;
  out.grey.resize(std::size_t(width_px) * std::size_t(height_px));
  const int strip_count = width_px / kStripWidthPx;
  for (int y = 0; y < height_px; ++y) {
    uint8_t* row = out.grey.data() + std::size_t(y) * std::size_t(width_px);
    const uint8_t* word = RowWords(strips, stride_bytes, y);
    for (int k = 0; k < strip_count; ++k, word += stride_bytes, row += kStripWidthPx) {
      std::memcpy(row, kBitmapRows[word[kLeft]].data(), 8);
      std::memcpy(row + 8, kBitmapRows[word[kRight]].data(), 8);
    }
  }
}

uint8_t TextLevelGrey(int level, const Config& config) {
  level &= 15;
  if (config.grey_mapping && !config.pc_text) {
    // Levels above the top one count as fully lit. Level 4 is thus a third of the way to lit on
    // the wide variant and fully lit on the others.
    const int top = config.variant == Variant::Wide720x344 ? 12 : 4;
    return Mix(std::min(level, top), top);
  }
  // PC colours by brightness: black, the seven normal colours, dark grey, the bright ones.
  if (level == 0) return kGroundGrey;
  if (level == 8) return Mix(1, 3);
  return level < 8 ? Mix(2, 3) : kLitGrey;
}

// Draws all the cells first and the cursor over them, so the cursor also covers a glyph that has
// blinked off. char_generator needs 8 bytes for each of the 256 codes.
void RenderTextScreen(const Machine& m, const uint8_t* char_generator, TextPhase phase,
                      Frame& out) {
  out.width_px = kTextWidthPx;
  out.height_px = kTextHeightPx;
  out.grey.resize(std::size_t(kTextWidthPx) * kTextHeightPx);
  for (int row = 0; row < kTextRows; ++row)
    for (int col = 0; col < kTextColumns; ++col) {
      uint16_t cell = m.TextCell(col, row);
      CellColours c = ColoursOf(m, static_cast<uint8_t>(cell >> 8));
      // In the off phase the glyph is drawn in its own background, which hides it without a
      // separate path.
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
  // A cursor end below the glyph is cut to its last row; otherwise the bar would run into the next
  // text row, or past the buffer on the bottom one. A start after the end draws nothing.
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
  const int strip_count = width_px / kStripWidthPx;
  auto* out_row = reinterpret_cast<uint8_t*>(dst);
#ifdef FONTEDIT_WIDE_DECODE
  switch (DecodeVectorsInUse()) {
    case DecodeVectors::Avx512:
      // Its lines are whole pixels apart only when the rows are.
      if ((reinterpret_cast<uintptr_t>(out_row) | uintptr_t(pitch_bytes)) % 4 == 0)
        return DecodeRowsWidest(strips, stride_bytes, strip_count, row_first, row_last, out_row,
                                pitch_bytes);
      [[fallthrough]];
    case DecodeVectors::Avx2:
      return DecodeRowsWide(strips, stride_bytes, strip_count, row_first, row_last, out_row,
                            pitch_bytes);
    case DecodeVectors::None:
      break;
  }
#endif
  for (int y = row_first; y <= row_last; ++y, out_row += pitch_bytes) {
    auto* out = reinterpret_cast<uint32_t*>(out_row);
    const uint8_t* word = RowWords(strips, stride_bytes, y);
    for (int k = 0; k < strip_count; ++k, word += stride_bytes, out += kStripWidthPx) {
      std::memcpy(out, kArgbRows[word[kLeft]].data(), sizeof(ArgbRow));
      std::memcpy(out + 8, kArgbRows[word[kRight]].data(), sizeof(ArgbRow));
    }
  }
}

// dst stands for the first row left after clamping: with row_first = -3, row 0 is what lands
// there. `text` is a scratch frame that keeps its allocation between calls and is untouched in
// graphics mode.
void DecodeDisplayArgb(const Machine& m, const uint8_t* char_generator, TextPhase phase,
                       uint32_t* dst, int pitch_bytes, int row_first, int row_last, Frame& text) {
  if (m.InGraphicsMode()) {
    row_first = std::max(row_first, 0);
    row_last = std::min(row_last, m.HeightPx() - 1);
    DecodeStripsArgb(m.Mem().SegmentBase(m.GraphicsSegment()), StrideBytes(m.config()),
                     m.WidthPx(), row_first, row_last, dst, pitch_bytes);
    return;
  }
  // The whole text screen is rendered even for a narrow row range; only the conversion to ARGB is
  // limited to it.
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
  const auto column = std::size_t(StripWordOffset(stride_bytes, 0, height_px));  // one strip's rows
  for (int k = 0; k < width_px / kStripWidthPx; ++k) {
    const auto strip = std::size_t(StripWordOffset(stride_bytes, kStripWidthPx * k, 0));
    const uint8_t* a = before + strip;
    const uint8_t* b = after + strip;
    const auto first = std::mismatch(a, a + column, b).first - a;
    if (std::size_t(first) == column) continue;
    std::size_t last = column - 1;
    while (a[last] == b[last]) --last;
    span.first = std::min(span.first, int(first / kStripRowBytes));
    span.last = std::max(span.last, int(last / kStripRowBytes));
  }
  if (span.last < 0) return RowSpan{};
  return span;
}

// Tells whether the text phase can matter to the picture. A visible cursor is enough, so the cells
// are searched only when it is hidden.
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
  // The leading mode byte keeps a graphics capture from ever equalling a text one.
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
  // The palette belongs to the state because a changed entry alters the picture while the cells
  // stay the same.
  for (int i = 0; i < 16; ++i) out.push_back(m.PaletteEntry(i));
  CursorPos cur = m.CursorPosition();
  out.insert(out.end(), {cur.Column, cur.Row, m.CursorStart(), m.CursorEnd()});
}

SizePx DisplayShape(const Machine& m) {
  return {m.WidthPx(), m.HeightPx() * kAspectNum / kAspectDen};
}

// The largest centred rectangle with the proportions of shape, or an empty one when a size is not
// positive. The ratios are cross-multiplied in 64 bits to avoid division and overflow. Fitting 640
// x 400 into 1000 x 500 is height-limited: 800 x 500 at x = 100, y = 0.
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
  // An unknown desktop of 0 x 0 becomes negative after the subtraction, fits as an empty rectangle
  // and so ends here too.
  if (r.w < shape.w / 4 || r.h < shape.h / 4) return shape;  // no sensible desktop size known
  return {r.w, r.h};
}

SizePx PanelShape(const Machine& m) {
  const PanelPicture& p = m.Panel();
  if (p.width_px <= 0 || p.height_px <= 0) return {};
  return {p.width_px, p.height_px * kAspectNum / kAspectDen};
}

// A panel without a size adds no gap either, leaving the display's shape alone.
SizePx LayoutShape(SizePx display, SizePx panel, bool below) {
  if (panel.w <= 0 || panel.h <= 0) return display;
  if (below) return {std::max(display.w, panel.w), display.h + kPanelGapPx + panel.h};
  return {display.w + kPanelGapPx + panel.w, std::max(display.h, panel.h)};
}

namespace {

// Scales lengths of both axes by the width ratio, as the fit has the same proportions as the
// shape.
int Scaled(int v, const RectPx& fit, SizePx shape) {
  return int((int64_t(v) * fit.w + shape.w / 2) / shape.w);
}

}  // namespace

// Tries the panel beside and below the display and keeps whichever allows the larger scale; a tie
// goes to beside. The two pictures share their top edge when side by side, their left edge when
// stacked.
WindowLayout LayoutWindow(int out_w, int out_h, SizePx display, SizePx panel) {
  WindowLayout layout;
  if (panel.w <= 0 || panel.h <= 0) {
    layout.display = FitDisplay(out_w, out_h, display);
    return layout;
  }
  const SizePx wide = LayoutShape(display, panel, false);
  const SizePx tall = LayoutShape(display, panel, true);
  const RectPx fit_wide = FitDisplay(out_w, out_h, wide);
  const RectPx fit_tall = FitDisplay(out_w, out_h, tall);
  // Compare the scales fit.w / shape.w without dividing.
  layout.below = int64_t(fit_tall.w) * wide.w > int64_t(fit_wide.w) * tall.w;
  const SizePx shape = layout.below ? tall : wide;
  const RectPx fit = layout.below ? fit_tall : fit_wide;
  if (fit.w <= 0) return layout;
  layout.display = {fit.x, fit.y, Scaled(display.w, fit, shape), Scaled(display.h, fit, shape)};
  // Display and gap are scaled as one sum, so the gap is not rounded on its own.
  const int offset = Scaled((layout.below ? display.h : display.w) + kPanelGapPx, fit, shape);
  layout.panel = {layout.below ? fit.x : fit.x + offset, layout.below ? fit.y + offset : fit.y,
                  Scaled(panel.w, fit, shape), Scaled(panel.h, fit, shape)};
  return layout;
}

PointerEvent LocatePointer(const WindowLayout& layout, SizePx display_px, SizePx panel_px, int ox,
                           int oy) {
  PointerEvent e;
  const auto inside = [&](const RectPx& r, SizePx px, PointerEvent::Area area) {
    if (r.w <= 0 || r.h <= 0 || px.w <= 0 || px.h <= 0) return false;
    if (ox < r.x || oy < r.y || ox >= r.x + r.w || oy >= r.y + r.h) return false;
    e.area = area;
    e.x = int16_t(std::min<int64_t>(px.w - 1, int64_t(ox - r.x) * px.w / r.w));
    e.y = int16_t(std::min<int64_t>(px.h - 1, int64_t(oy - r.y) * px.h / r.h));
    return true;
  };
  if (!inside(layout.display, display_px, PointerEvent::Area::Display))
    inside(layout.panel, panel_px, PointerEvent::Area::Panel);
  return e;
}

namespace {

// Nearest-neighbour copy of a w x h grey picture into rectangle r of `out`.
void StretchInto(const uint8_t* src, int w, int h, const RectPx& r, Frame& out) {
  // The rectangle is not clipped, so it must lie within `out`. Stretching 200 rows to 400 takes
  // target row 5 from source row 2.
  if (w <= 0 || h <= 0) return;
  for (int y = 0; y < r.h; ++y) {
    const int sy = int(int64_t(y) * h / r.h);
    uint8_t* dst = out.grey.data() + std::size_t(r.y + y) * std::size_t(out.width_px) + r.x;
    const uint8_t* row = src + std::size_t(sy) * std::size_t(w);
    for (int x = 0; x < r.w; ++x) dst[x] = row[int64_t(x) * w / r.w];
  }
}

}  // namespace

Frame ComposeWindowPicture(const Frame& display, const PanelPicture& panel, SizePx display_shape,
                           bool below) {
  const SizePx panel_shape = panel.width_px > 0 && panel.height_px > 0
                                 ? SizePx{panel.width_px, panel.height_px * kAspectNum / kAspectDen}
                                 : SizePx{};
  const SizePx all = LayoutShape(display_shape, panel_shape, below);
  // At exactly the combined size the requested arrangement fits at full scale and the other does
  // not, so LayoutWindow arrives at the same `below`.
  const WindowLayout layout = LayoutWindow(all.w, all.h, display_shape, panel_shape);
  Frame out;
  out.width_px = all.w;
  out.height_px = all.h;
  // Grey 0 remains in the gap and beside the shorter or narrower picture.
  out.grey.assign(std::size_t(all.w) * std::size_t(all.h), 0);
  StretchInto(display.grey.data(), display.width_px, display.height_px, layout.display, out);
  StretchInto(panel.grey.data(), panel.width_px, panel.height_px, layout.panel, out);
  return out;
}

}  // namespace machine
