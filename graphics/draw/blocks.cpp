// Screen blocks: saving, restoring, swapping and filling rectangles of cells, strip by strip.
//
// A block row is the row's cells left to right, one byte each; the screen keeps each strip's
// rows as consecutive words (machine::StripOffset). So a rectangle is clipped once, its odd
// cells at the edges are copied a cell at a time, and the whole strips between are moved as
// tiles of 8 strips: loads of 8, 16 or 32 rows of each strip, a transpose of 16-bit lanes, a
// byte swap, stores of the block rows (32 rows at a time in 64-byte vectors where the processor
// has AVX-512, 16 in 32-byte ones with AVX2, else 8 in 16-byte ones). The result is that of the byte-at-a-time walk through the
// address tables, cell for cell (cells off the screen read as 0 and are never written).
#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#include <immintrin.h>
#endif

#include "graphics/display/display.h"
#include "graphics/draw/internal.h"

namespace gfx::detail {
namespace {

struct BlockState {
  TileVectors Limit = TileVectors::Avx512;
};
BlockState g_blocks;

// The tiles move strip words whole: a word read as a little-endian integer has its left cell in
// the high byte, which the byte swap puts first in the block row.
static_assert(machine::kStripRowBytes == 2 && machine::kStripLeftByte == 1);

using Lanes = uint16_t __attribute__((vector_size(16)));
constexpr bool kVectorTiles = std::endian::native == std::endian::little;

[[gnu::always_inline]] inline Lanes Lo16(Lanes a, Lanes b) { return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
[[gnu::always_inline]] inline Lanes Hi16(Lanes a, Lanes b) { return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15); }
[[gnu::always_inline]] inline Lanes Lo32(Lanes a, Lanes b) { return __builtin_shufflevector(a, b, 0, 1, 8, 9, 2, 3, 10, 11); }
[[gnu::always_inline]] inline Lanes Hi32(Lanes a, Lanes b) { return __builtin_shufflevector(a, b, 4, 5, 12, 13, 6, 7, 14, 15); }
[[gnu::always_inline]] inline Lanes Lo64(Lanes a, Lanes b) { return __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11); }
[[gnu::always_inline]] inline Lanes Hi64(Lanes a, Lanes b) { return __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15); }

// x[a][b] becomes x[b][a].
[[gnu::always_inline]] inline void Transpose(Lanes (&x)[8]) {
  const Lanes t0 = Lo16(x[0], x[1]), t1 = Hi16(x[0], x[1]), t2 = Lo16(x[2], x[3]),
              t3 = Hi16(x[2], x[3]), t4 = Lo16(x[4], x[5]), t5 = Hi16(x[4], x[5]),
              t6 = Lo16(x[6], x[7]), t7 = Hi16(x[6], x[7]);
  const Lanes u0 = Lo32(t0, t2), u1 = Hi32(t0, t2), u2 = Lo32(t1, t3), u3 = Hi32(t1, t3),
              u4 = Lo32(t4, t6), u5 = Hi32(t4, t6), u6 = Lo32(t5, t7), u7 = Hi32(t5, t7);
  x[0] = Lo64(u0, u4);
  x[1] = Hi64(u0, u4);
  x[2] = Lo64(u1, u5);
  x[3] = Hi64(u1, u5);
  x[4] = Lo64(u2, u6);
  x[5] = Hi64(u2, u6);
  x[6] = Lo64(u3, u7);
  x[7] = Hi64(u3, u7);
}

[[gnu::always_inline]] inline Lanes SwapBytes(Lanes v) { return (v << 8) | (v >> 8); }

int FloorDiv8(int v) { return v >= 0 ? v / 8 : -((7 - v) / 8); }

// The rectangle after clipping: block rows ia..ib and cells ja..jb of each are on the screen;
// cell j is screen cell u0 + j.
struct Clip {
  int u0, ja, jb, ia, ib;
  bool empty() const { return ja > jb || ia > ib; }
};

Clip ClipCells(int x, int y, int n, int rows) {
  const DisplayState& d = Display();
  const int last_cell = (std::min<int>(d.MaxX, kMaxWidthPx - 1) + 1) / 8 - 1;
  const int last_row = std::min<int>(d.MaxY, kMaxHeightPx - 1);
  Clip c;
  c.u0 = FloorDiv8(x);
  c.ja = std::max(0, -c.u0);
  c.jb = std::min(n - 1, last_cell - c.u0);
  c.ia = std::max(0, -y);
  c.ib = std::min(rows - 1, last_row - y);
  return c;
}

// The screen byte of cell u (pixels 8 u .. 8 u + 7) in the row row_from_top.
uint8_t* CellByte(const DisplayState& d, int u, int row_from_top) {
  return d.Bitmap + machine::StripOffset(d.StripStride, 8 * u, row_from_top);
}

template <BlockOp Op>
void Move(uint8_t& screen, uint8_t& block) {
  if constexpr (Op == BlockOp::Save) {
    block = screen;
  } else if constexpr (Op == BlockOp::Restore) {
    screen = block;
  } else {
    std::swap(screen, block);
  }
}

// 8 rows by 8 strips. `skip` strips at the left were moved already by the tile before (the last
// tile of a row of tiles is moved left to end at the rectangle's edge): moving them again is
// harmless for a save or a restore, but a swap must leave them as they are.
template <BlockOp Op>
[[gnu::always_inline]] inline void MoveTile(uint8_t* strip0, int stride, uint8_t* block_top,
                                            int pitch, int skip) {
  // Lane l of a strip's load is block row 7 - l: the screen keeps the top row first.
  Lanes s[8], b[8], raw[8];
  if (Op != BlockOp::Restore)
    for (int k = 0; k < 8; ++k) std::memcpy(&s[k], strip0 + k * stride, sizeof s[k]);
  if (Op != BlockOp::Save)
    for (int l = 0; l < 8; ++l) {
      std::memcpy(&raw[l], block_top - l * pitch, sizeof raw[l]);
      b[l] = SwapBytes(raw[l]);
    }
  if (Op != BlockOp::Restore) Transpose(s);
  if (Op != BlockOp::Save) Transpose(b);
  const Lanes lane = {0, 1, 2, 3, 4, 5, 6, 7};
  const auto fresh = Lanes(lane >= uint16_t(skip));  // all ones in the lanes not done yet
  if (Op != BlockOp::Restore)
    for (int l = 0; l < 8; ++l) {
      Lanes v = SwapBytes(s[l]);
      if (Op == BlockOp::Swap) v = (v & fresh) | (raw[l] & ~fresh);
      std::memcpy(block_top - l * pitch, &v, sizeof v);
    }
  if (Op != BlockOp::Save)
    for (int k = Op == BlockOp::Swap ? skip : 0; k < 8; ++k)
      std::memcpy(strip0 + k * stride, &b[k], sizeof b[k]);
}

// The same tile, 16 rows high: a strip's 16 rows are one 32-byte vector, and the 8 x 8 transpose
// runs in both 16-byte halves at once (rows 0..7 and 8..15 of the tile). Only on x86-64, in a
// function built for AVX2 and called when the processor has it.
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define FONTEDIT_WIDE_TILES 1
#define FONTEDIT_WIDE [[gnu::target("avx2")]]

using Wide = uint16_t __attribute__((vector_size(32)));
using Half = Lanes;

// In-lane versions of the interleaves above: each 16-byte half as Lo16 ... Hi64 would do.
FONTEDIT_WIDE [[gnu::always_inline]] inline Wide WLo16(Wide a, Wide b) {
  return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 8, 24, 9, 25, 10, 26, 11, 27);
}
FONTEDIT_WIDE [[gnu::always_inline]] inline Wide WHi16(Wide a, Wide b) {
  return __builtin_shufflevector(a, b, 4, 20, 5, 21, 6, 22, 7, 23, 12, 28, 13, 29, 14, 30, 15, 31);
}
FONTEDIT_WIDE [[gnu::always_inline]] inline Wide WLo32(Wide a, Wide b) {
  return __builtin_shufflevector(a, b, 0, 1, 16, 17, 2, 3, 18, 19, 8, 9, 24, 25, 10, 11, 26, 27);
}
FONTEDIT_WIDE [[gnu::always_inline]] inline Wide WHi32(Wide a, Wide b) {
  return __builtin_shufflevector(a, b, 4, 5, 20, 21, 6, 7, 22, 23, 12, 13, 28, 29, 14, 15, 30, 31);
}
FONTEDIT_WIDE [[gnu::always_inline]] inline Wide WLo64(Wide a, Wide b) {
  return __builtin_shufflevector(a, b, 0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
}
FONTEDIT_WIDE [[gnu::always_inline]] inline Wide WHi64(Wide a, Wide b) {
  return __builtin_shufflevector(a, b, 4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31);
}

FONTEDIT_WIDE [[gnu::always_inline]] inline void WTranspose(Wide (&x)[8]) {
  const Wide t0 = WLo16(x[0], x[1]), t1 = WHi16(x[0], x[1]), t2 = WLo16(x[2], x[3]),
             t3 = WHi16(x[2], x[3]), t4 = WLo16(x[4], x[5]), t5 = WHi16(x[4], x[5]),
             t6 = WLo16(x[6], x[7]), t7 = WHi16(x[6], x[7]);
  const Wide u0 = WLo32(t0, t2), u1 = WHi32(t0, t2), u2 = WLo32(t1, t3), u3 = WHi32(t1, t3),
             u4 = WLo32(t4, t6), u5 = WHi32(t4, t6), u6 = WLo32(t5, t7), u7 = WHi32(t5, t7);
  x[0] = WLo64(u0, u4);
  x[1] = WHi64(u0, u4);
  x[2] = WLo64(u1, u5);
  x[3] = WHi64(u1, u5);
  x[4] = WLo64(u2, u6);
  x[5] = WHi64(u2, u6);
  x[6] = WLo64(u3, u7);
  x[7] = WHi64(u3, u7);
}

using WideBytes = uint8_t __attribute__((vector_size(32)));
FONTEDIT_WIDE [[gnu::always_inline]] inline Wide WSwapBytes(Wide v) {
  const auto b = WideBytes(v);
  return Wide(__builtin_shufflevector(b, b, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,
                                      17, 16, 19, 18, 21, 20, 23, 22, 25, 24, 27, 26, 29, 28, 31,
                                      30));
}

// Block rows top - l (first half) and top - 8 - l (second half) as one vector, and back.
FONTEDIT_WIDE [[gnu::always_inline]] inline Wide LoadRows(const uint8_t* top, int pitch, int l) {
  Half a, b;
  std::memcpy(&a, top - l * pitch, sizeof a);
  std::memcpy(&b, top - (8 + l) * pitch, sizeof b);
  return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
FONTEDIT_WIDE [[gnu::always_inline]] inline void StoreRows(uint8_t* top, int pitch, int l, Wide v) {
  const Half a = __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7);
  const Half b = __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15);
  std::memcpy(top - l * pitch, &a, sizeof a);
  std::memcpy(top - (8 + l) * pitch, &b, sizeof b);
}

// 16 rows by 8 strips; strip0 is the tile's top row in its first strip, block_top the block row
// of that screen row. `skip` as for MoveTile.
template <BlockOp Op>
FONTEDIT_WIDE [[gnu::always_inline]] inline void MoveWideTile(uint8_t* strip0, int stride,
                                                              uint8_t* block_top, int pitch,
                                                              int skip) {
  Wide s[8], b[8], raw[8];
  if (Op != BlockOp::Restore)
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) std::memcpy(&s[k], strip0 + k * stride, sizeof s[k]);
  if (Op != BlockOp::Save)
#pragma GCC unroll 8
    for (int l = 0; l < 8; ++l) {
      raw[l] = LoadRows(block_top, pitch, l);
      b[l] = WSwapBytes(raw[l]);
    }
  if (Op != BlockOp::Restore) WTranspose(s);
  if (Op != BlockOp::Save) WTranspose(b);
  const Wide lane = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
  const auto fresh = Wide(lane >= uint16_t(skip));
  if (Op != BlockOp::Restore)
#pragma GCC unroll 8
    for (int l = 0; l < 8; ++l) {
      Wide v = WSwapBytes(s[l]);
      if (Op == BlockOp::Swap) v = (v & fresh) | (raw[l] & ~fresh);
      StoreRows(block_top, pitch, l, v);
    }
  if (Op != BlockOp::Save)
#pragma GCC unroll 8
    for (int k = Op == BlockOp::Swap ? skip : 0; k < 8; ++k)
      std::memcpy(strip0 + k * stride, &b[k], sizeof b[k]);
}

// A save of 8 rows by 16 strips: each vector holds 8 rows of strip k in its first half and of
// strip k + 8 in its second, so after the transpose a vector is 32 bytes of one block row, and
// the stores (dearer than the loads) are whole vectors.
FONTEDIT_WIDE [[gnu::always_inline]] inline void SaveWideRowTile(const uint8_t* strip0, int stride,
                                                                 uint8_t* block_top, int pitch) {
  Wide s[8];
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    Half a, b;
    std::memcpy(&a, strip0 + k * stride, sizeof a);
    std::memcpy(&b, strip0 + (k + 8) * stride, sizeof b);
    s[k] = __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  }
  WTranspose(s);
#pragma GCC unroll 8
  for (int l = 0; l < 8; ++l) {
    const Wide v = WSwapBytes(s[l]);
    std::memcpy(block_top - l * pitch, &v, sizeof v);
  }
}

// Tiles for strips ka..kb (at least 8) and the block rows from i0 up, as many as `rows` holds:
// a save of 16 strips or more in tiles of 16 strips by 8 rows, anything else in tiles of 8
// strips by 16 rows. The number of rows moved.
template <BlockOp Op, int Stride>
FONTEDIT_WIDE int MoveWideTilesAt(const DisplayState& d, uint8_t* block, int pitch, int u0, int y,
                                  int i0, int rows, int ka, int kb) {
  const int stride = Stride > 0 ? Stride : d.StripStride;
  if (Op == BlockOp::Save && kb - ka + 1 >= 16) {
    const int tiled_rows = rows / 8 * 8;
    for (int k = ka; k <= kb; k += 16) {
      const int k0 = std::min(k, kb - 15);  // the last tile ends at the edge, saving some again
      for (int i = i0; i < i0 + tiled_rows; i += 8)
        SaveWideRowTile(d.Bitmap + machine::StripWordOffset(stride, 16 * k0, d.MaxY - (y + i + 7)),
                        stride, block + (i + 7) * pitch + (2 * k0 - u0), pitch);
    }
    return tiled_rows;
  }
  const int wide_rows = rows / 16 * 16;
  for (int k = ka; k <= kb; k += 8) {
    const int skip = std::max(0, k + 8 - (kb + 1));
    const int k0 = k - skip;
    for (int i = i0; i < i0 + wide_rows; i += 16)
      MoveWideTile<Op>(d.Bitmap + machine::StripWordOffset(stride, 16 * k0, d.MaxY - (y + i + 15)),
                       stride, block + (i + 15) * pitch + (2 * k0 - u0), pitch, skip);
  }
  return wide_rows;
}

// With the stride of each variant a constant, the tiles address their strips with no register
// or reload for each of the 8 or 16 strip offsets.
template <BlockOp Op>
FONTEDIT_WIDE int MoveWideTiles(const DisplayState& d, uint8_t* block, int pitch, int u0, int y,
                                int i0, int rows, int ka, int kb) {
  constexpr int kWide = machine::kWideGeometry.StripStride;
  constexpr int kNarrow = machine::kNarrowGeometry.StripStride;
  switch (d.StripStride) {
    case kWide:
      return MoveWideTilesAt<Op, kWide>(d, block, pitch, u0, y, i0, rows, ka, kb);
    case kNarrow:
      return MoveWideTilesAt<Op, kNarrow>(d, block, pitch, u0, y, i0, rows, ka, kb);
    default:
      return MoveWideTilesAt<Op, 0>(d, block, pitch, u0, y, i0, rows, ka, kb);
  }
}

// The same tiles twice as large again where the processor has AVX-512 (with its 16-bit lanes):
// a strip's 32 rows are one 64-byte vector, and the 8 x 8 transpose runs in its four 16-byte
// parts at once. A save of 32 strips or more goes in tiles of 32 strips by 8 rows, each store 64
// whole bytes of a block row.
#define FONTEDIT_WIDEST [[gnu::target("avx512f,avx512bw")]]

// g++ 12 takes the unset operand its own AVX-512 headers pass (the lanes a full mask discards)
// for a read of an uninitialised value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

using Wider = __m512i;

FONTEDIT_WIDEST [[gnu::always_inline]] inline void XTranspose(Wider (&x)[8]) {
  // The unpacks interleave within each 16-byte part, as Lo16 ... Hi64 do.
  const Wider t0 = _mm512_unpacklo_epi16(x[0], x[1]), t1 = _mm512_unpackhi_epi16(x[0], x[1]),
              t2 = _mm512_unpacklo_epi16(x[2], x[3]), t3 = _mm512_unpackhi_epi16(x[2], x[3]),
              t4 = _mm512_unpacklo_epi16(x[4], x[5]), t5 = _mm512_unpackhi_epi16(x[4], x[5]),
              t6 = _mm512_unpacklo_epi16(x[6], x[7]), t7 = _mm512_unpackhi_epi16(x[6], x[7]);
  const Wider u0 = _mm512_unpacklo_epi32(t0, t2), u1 = _mm512_unpackhi_epi32(t0, t2),
              u2 = _mm512_unpacklo_epi32(t1, t3), u3 = _mm512_unpackhi_epi32(t1, t3),
              u4 = _mm512_unpacklo_epi32(t4, t6), u5 = _mm512_unpackhi_epi32(t4, t6),
              u6 = _mm512_unpacklo_epi32(t5, t7), u7 = _mm512_unpackhi_epi32(t5, t7);
  x[0] = _mm512_unpacklo_epi64(u0, u4);
  x[1] = _mm512_unpackhi_epi64(u0, u4);
  x[2] = _mm512_unpacklo_epi64(u1, u5);
  x[3] = _mm512_unpackhi_epi64(u1, u5);
  x[4] = _mm512_unpacklo_epi64(u2, u6);
  x[5] = _mm512_unpackhi_epi64(u2, u6);
  x[6] = _mm512_unpacklo_epi64(u3, u7);
  x[7] = _mm512_unpackhi_epi64(u3, u7);
}

FONTEDIT_WIDEST [[gnu::always_inline]] inline Wider XSwapBytes(Wider v) {
  // Bytes 1, 0, 3, 2, ... 15, 14 of each 16-byte part, as its two 64-bit halves.
  constexpr long long kLow = 0x0607040502030001, kHigh = 0x0E0F0C0D0A0B0809;
  const __m512i swap = _mm512_set_epi64(kHigh, kLow, kHigh, kLow, kHigh, kLow, kHigh, kLow);
  return _mm512_shuffle_epi8(v, swap);
}

// Four 16-byte pieces, the first at p, each next `step` bytes further, as one vector; and back.
FONTEDIT_WIDEST [[gnu::always_inline]] inline Wider LoadQuarters(const uint8_t* p,
                                                                 std::ptrdiff_t step) {
  auto piece = [p, step](int i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i * step));
  };
  Wider v = _mm512_castsi128_si512(piece(0));
  v = _mm512_inserti32x4(v, piece(1), 1);
  v = _mm512_inserti32x4(v, piece(2), 2);
  return _mm512_inserti32x4(v, piece(3), 3);
}
FONTEDIT_WIDEST [[gnu::always_inline]] inline void StoreQuarters(uint8_t* p, std::ptrdiff_t step,
                                                                 Wider v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_castsi512_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + step), _mm512_extracti32x4_epi32(v, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * step), _mm512_extracti32x4_epi32(v, 2));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 3 * step), _mm512_extracti32x4_epi32(v, 3));
}

// 32 rows by 8 strips, as MoveWideTile: quarter q of a vector is the tile's rows 8 q .. 8 q + 7.
template <BlockOp Op>
FONTEDIT_WIDEST [[gnu::always_inline]] inline void MoveWidestTile(uint8_t* strip0, int stride,
                                                                  uint8_t* block_top, int pitch,
                                                                  int skip) {
  Wider s[8], b[8], raw[8];
  if (Op != BlockOp::Restore)
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) s[k] = _mm512_loadu_si512(strip0 + k * stride);
  if (Op != BlockOp::Save)
#pragma GCC unroll 8
    for (int l = 0; l < 8; ++l) {
      raw[l] = LoadQuarters(block_top - l * pitch, -std::ptrdiff_t(8) * pitch);
      b[l] = XSwapBytes(raw[l]);
    }
  if (Op != BlockOp::Restore) XTranspose(s);
  if (Op != BlockOp::Save) XTranspose(b);
  // Lanes 0 .. 7 of each quarter are the tile's strips: those below `skip` are kept.
  const __mmask32 fresh = __mmask32(0x01010101u * (0xFFu & (0xFFu << skip)));
  if (Op != BlockOp::Restore)
#pragma GCC unroll 8
    for (int l = 0; l < 8; ++l) {
      Wider v = XSwapBytes(s[l]);
      if (Op == BlockOp::Swap) v = _mm512_mask_blend_epi16(fresh, raw[l], v);
      StoreQuarters(block_top - l * pitch, -std::ptrdiff_t(8) * pitch, v);
    }
  if (Op != BlockOp::Save)
#pragma GCC unroll 8
    for (int k = Op == BlockOp::Swap ? skip : 0; k < 8; ++k)
      _mm512_storeu_si512(strip0 + k * stride, b[k]);
}

// StoreBehindLoads: the widest tiles load the next tile before they store the one before, so
// that the loads need not wait behind stores the processor cannot yet tell apart from them
// (some 5 % off a full-screen save or restore here).
FONTEDIT_WIDEST [[gnu::always_inline]] inline void CopyTile(const Wider (&from)[8], Wider (&to)[8]) {
#pragma GCC unroll 8
  for (int l = 0; l < 8; ++l) to[l] = from[l];
}

// A save of 8 rows by 32 strips: quarter q of vector k holds the 8 rows of strip k + 8 q, so
// after the transpose a vector is 64 bytes of one block row.
FONTEDIT_WIDEST [[gnu::always_inline]] inline void LoadWidestRowTile(const uint8_t* strip0,
                                                                     int stride, Wider (&s)[8]) {
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) s[k] = LoadQuarters(strip0 + k * stride, std::ptrdiff_t(8) * stride);
}
FONTEDIT_WIDEST [[gnu::always_inline]] inline void StoreWidestRowTile(Wider (&s)[8],
                                                                      uint8_t* block_top,
                                                                      int pitch) {
  XTranspose(s);
#pragma GCC unroll 8
  for (int l = 0; l < 8; ++l) _mm512_storeu_si512(block_top - l * pitch, XSwapBytes(s[l]));
}

// The block rows of a restore's tile (32 rows by 8 strips, as MoveWidestTile<Restore>) loaded
// and byte-swapped, then transposed and stored into the strips.
FONTEDIT_WIDEST [[gnu::always_inline]] inline void LoadWidestRestore(const uint8_t* block_top,
                                                                     int pitch, Wider (&b)[8]) {
#pragma GCC unroll 8
  for (int l = 0; l < 8; ++l)
    b[l] = XSwapBytes(LoadQuarters(block_top - l * pitch, -std::ptrdiff_t(8) * pitch));
}
FONTEDIT_WIDEST [[gnu::always_inline]] inline void StoreWidestRestore(Wider (&b)[8],
                                                                      uint8_t* strip0,
                                                                      int stride) {
  XTranspose(b);
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) _mm512_storeu_si512(strip0 + k * stride, b[k]);
}

// As MoveWidestTilesAt, in the larger tiles first: a save of 32 strips or more in tiles of 32
// strips by 8 rows and what is left of its strips in tiles of 16; anything else in tiles of 8
// strips by 32 rows, then 16 (fewer than 32 rows left). The number of rows moved.
template <BlockOp Op, int Stride>
FONTEDIT_WIDEST int MoveWidestTilesAt(const DisplayState& d, uint8_t* block, int pitch, int u0,
                                      int y, int i0, int rows, int ka, int kb) {
  const int stride = Stride > 0 ? Stride : d.StripStride;
  if (Op == BlockOp::Save) {
    if (kb - ka + 1 < 32) return MoveWideTilesAt<Op, Stride>(d, block, pitch, u0, y, i0, rows, ka, kb);
    const int tiled_rows = rows / 8 * 8;
    // Each tile's loads go ahead of the stores of the tile before (see StoreBehindLoads).
    const int groups = (kb - ka + 1) / 32;
    const uint8_t* strip = nullptr;
    uint8_t* row = nullptr;
    Wider cur[8];
    bool pending = false;
    for (int g = 0; g < groups; ++g) {
      const int k = ka + 32 * g;
      for (int i = i0; i < i0 + tiled_rows; i += 8) {
        Wider next[8];
        strip = d.Bitmap + machine::StripWordOffset(stride, 16 * k, d.MaxY - (y + i + 7));
        LoadWidestRowTile(strip, stride, next);
        if (pending) StoreWidestRowTile(cur, row, pitch);
        row = block + (i + 7) * pitch + (2 * k - u0);
        CopyTile(next, cur);
        pending = true;
      }
    }
    if (pending) StoreWidestRowTile(cur, row, pitch);
    for (int k = ka + 32 * groups; k <= kb; k += 16) {
      const int k0 = std::min(k, kb - 15);  // the last tile ends at the edge, saving some again
      for (int i = i0; i < i0 + tiled_rows; i += 8)
        SaveWideRowTile(d.Bitmap + machine::StripWordOffset(stride, 16 * k0, d.MaxY - (y + i + 7)),
                        stride, block + (i + 7) * pitch + (2 * k0 - u0), pitch);
    }
    return tiled_rows;
  }
  const int widest_rows = rows / 32 * 32;
  if (Op == BlockOp::Restore && widest_rows > 0) {
    // Each tile's loads go ahead of the stores of the tile before (see StoreBehindLoads). The
    // last tile of a row of tiles ends at the rectangle's edge, and the last row of tiles at
    // its last row, restoring some strips and rows again: all rows are moved here.
    uint8_t* strip = nullptr;
    Wider cur[8];
    bool pending = false;
    const int last_i = i0 + rows - 32;
    for (int k = ka; k <= kb; k += 8) {
      const int k0 = std::min(k, kb - 7);
      for (int i = i0;; i = std::min(i + 32, last_i)) {
        Wider next[8];
        LoadWidestRestore(block + (i + 31) * pitch + (2 * k0 - u0), pitch, next);
        if (pending) StoreWidestRestore(cur, strip, stride);
        strip = d.Bitmap + machine::StripWordOffset(stride, 16 * k0, d.MaxY - (y + i + 31));
        CopyTile(next, cur);
        pending = true;
        if (i == last_i) break;
      }
    }
    if (pending) StoreWidestRestore(cur, strip, stride);
    return rows;
  }
  if (Op != BlockOp::Restore) {
    for (int k = ka; k <= kb; k += 8) {
      const int skip = std::max(0, k + 8 - (kb + 1));
      const int k0 = k - skip;
      for (int i = i0; i < i0 + widest_rows; i += 32)
        MoveWidestTile<Op>(
            d.Bitmap + machine::StripWordOffset(stride, 16 * k0, d.MaxY - (y + i + 31)), stride,
            block + (i + 31) * pitch + (2 * k0 - u0), pitch, skip);
    }
  }
  return widest_rows + MoveWideTilesAt<Op, Stride>(d, block, pitch, u0, y, i0 + widest_rows,
                                                  rows - widest_rows, ka, kb);
}

template <BlockOp Op>
FONTEDIT_WIDEST int MoveWidestTiles(const DisplayState& d, uint8_t* block, int pitch, int u0,
                                    int y, int i0, int rows, int ka, int kb) {
  constexpr int kWide = machine::kWideGeometry.StripStride;
  constexpr int kNarrow = machine::kNarrowGeometry.StripStride;
  switch (d.StripStride) {
    case kWide:
      return MoveWidestTilesAt<Op, kWide>(d, block, pitch, u0, y, i0, rows, ka, kb);
    case kNarrow:
      return MoveWidestTilesAt<Op, kNarrow>(d, block, pitch, u0, y, i0, rows, ka, kb);
    default:
      return MoveWidestTilesAt<Op, 0>(d, block, pitch, u0, y, i0, rows, ka, kb);
  }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TileVectors ProcessorTileVectors() {
  static const TileVectors kWidest = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
      return TileVectors::Avx512;
    return __builtin_cpu_supports("avx2") ? TileVectors::Avx2 : TileVectors::None;
  }();
  return kWidest;
}
#endif

template <BlockOp Op>
void CopyClipped(const Clip& c, uint8_t* block, int pitch, int y) {
  const DisplayState& d = Display();
  const int stride = d.StripStride;
  // Block row i is screen row y + i, MaxY - (y + i) from the top.
  auto word_at = [&](int k, int i) {
    return machine::StripWordOffset(stride, 16 * k, d.MaxY - (y + i));
  };
  auto block_byte = [&](int i, int u) { return block + i * pitch + (u - c.u0); };
  auto column = [&](int u) {
    for (int i = c.ia; i <= c.ib; ++i)
      Move<Op>(*CellByte(d, u, d.MaxY - (y + i)), *block_byte(i, u));
  };
  int ua = c.u0 + c.ja, ub = c.u0 + c.jb;
  if (ua & 1) column(ua++);                 // the right half of a strip
  if (ub >= ua && !(ub & 1)) column(ub--);  // the left half of a strip
  if (ub < ua) return;
  const int ka = ua / 2, kb = ub / 2;  // whole strips
  // Strips in tiles of 8 when there are 8 or more, 16 rows at a time where the processor has
  // the vectors, then 8; the rows left over, fewer than 8, and the strips of a narrower
  // rectangle a cell at a time.
  const bool tiled = kVectorTiles && kb - ka + 1 >= 8;
  int i0 = c.ia;  // the first block row not moved yet
#ifdef FONTEDIT_WIDE_TILES
  if (tiled) {
    switch (TileVectorsInUse()) {
      case TileVectors::Avx512:
        i0 += MoveWidestTiles<Op>(d, block, pitch, c.u0, y, i0, c.ib - i0 + 1, ka, kb);
        break;
      case TileVectors::Avx2:
        i0 += MoveWideTiles<Op>(d, block, pitch, c.u0, y, i0, c.ib - i0 + 1, ka, kb);
        break;
      case TileVectors::None:
        break;
    }
  }
#endif
  const int tiled_rows = tiled ? (c.ib - i0 + 1) / 8 * 8 : 0;
  if (tiled) {
    for (int k = ka; k <= kb; k += 8) {
      const int skip = std::max(0, k + 8 - (kb + 1));
      const int k0 = k - skip;
      for (int i = i0; i < i0 + tiled_rows; i += 8)
        MoveTile<Op>(d.Bitmap + word_at(k0, i + 7), stride, block_byte(i + 7, 2 * k0), pitch, skip);
    }
  }
  for (int k = ka; k <= kb; ++k)
    for (int i = i0 + tiled_rows; i <= c.ib; ++i) {
      uint8_t* w = d.Bitmap + word_at(k, i);
      Move<Op>(w[machine::kStripLeftByte], *block_byte(i, 2 * k));
      Move<Op>(w[machine::kStripRightByte], *block_byte(i, 2 * k + 1));
    }
}

// The block's cells that lie off the screen read as 0.
void ZeroOffScreen(const Clip& c, uint8_t* block, int pitch, int n, int rows) {
  if (c.ia == 0 && c.ib == rows - 1 && c.ja == 0 && c.jb == n - 1) return;
  for (int i = 0; i < rows; ++i) {
    uint8_t* row = block + i * pitch;
    if (i < c.ia || i > c.ib || c.ja > c.jb) {
      std::memset(row, 0, std::size_t(n));
      continue;
    }
    std::memset(row, 0, std::size_t(c.ja));
    std::memset(row + c.jb + 1, 0, std::size_t(n - 1 - c.jb));
  }
}

}  // namespace

void LimitTileVectors(TileVectors widest) {
  g_blocks.Limit = widest;
}

TileVectors TileVectorsInUse() {
#ifdef FONTEDIT_WIDE_TILES
  return std::min(ProcessorTileVectors(), g_blocks.Limit);
#else
  return TileVectors::None;
#endif
}

void CopyBlock(BlockOp op, uint8_t* block, int pitch, int x, int y, int n, int rows) {
  if (n <= 0 || rows <= 0) return;
  const Clip c = ClipCells(x, y, n, rows);
  if (op != BlockOp::Restore) ZeroOffScreen(c, block, pitch, n, rows);
  if (c.empty()) return;
  switch (op) {
    case BlockOp::Save:
      return CopyClipped<BlockOp::Save>(c, block, pitch, y);
    case BlockOp::Restore:
      return CopyClipped<BlockOp::Restore>(c, block, pitch, y);
    case BlockOp::Swap:
      return CopyClipped<BlockOp::Swap>(c, block, pitch, y);
  }
}

void FillBlock(int x, int y, int n, int rows, uint8_t value) {
  if (n <= 0 || rows <= 0) return;
  const Clip c = ClipCells(x, y, n, rows);
  if (c.empty()) return;
  const DisplayState& d = Display();
  // The top row comes first in a strip: rows ib (top) .. ia are consecutive words from there.
  const int top = d.MaxY - (y + c.ib);
  const auto words = std::size_t(c.ib - c.ia + 1);
  auto column = [&](int u) {
    uint8_t* p = CellByte(d, u, top);
    for (std::size_t i = 0; i < words; ++i) p[machine::kStripRowBytes * i] = value;
  };
  int ua = c.u0 + c.ja, ub = c.u0 + c.jb;
  if (ua & 1) column(ua++);
  if (ub >= ua && !(ub & 1)) column(ub--);
  for (int k = ua / 2; ua <= ub && k <= ub / 2; ++k)
    std::memset(d.Bitmap + machine::StripWordOffset(d.StripStride, 16 * k, top), value,
                machine::kStripRowBytes * words);
}

}  // namespace gfx::detail
