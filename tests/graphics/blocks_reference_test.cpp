// The block save, restore and fill behind windows against a plain transcription: n cells of
// each row, a byte at a time at ColumnTable[x + 8 j] + RowTable[row], cells off the screen
// read as 0 and never written. Every x of a row, widths from one cell to the whole screen,
// clipped and unclipped rectangles, random rectangles at every alignment of x and of their rows
// to the tiles, both display variants, with the 16-row tiles and with the 8-row ones alone.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "graphics/display/display.h"
#include "graphics/draw/graphics.h"
#include "graphics/draw/internal.h"
#include "tests/support/system.h"

namespace {

// Works on a caller's copy of the display segment, held by reference, so one vector carries the
// expected screen through a whole test. Addresses are cut to 16 bits, which keeps them inside the
// 65536 bytes copied.
struct Reference {
  std::vector<uint8_t>& mem;

  // The range test comes before the table look-ups, which would otherwise be indexed with a
  // negative or too large x or y. Only x itself is tested: in a row starting at x -3 the first
  // cell is dropped and the second, at x 5, is kept.
  uint8_t* Cell(int x, int y) {
    const gfx::DisplayState& d = gfx::Display();
    if (x < 0 || x > d.MaxX || y < 0 || y > d.MaxY) return nullptr;
    return &mem[uint16_t(d.ColumnTable[x] + d.RowTable[y])];
  }
  // A block is two little-endian words, the bytes per row n and h, then h + 1 rows of n bytes. h
  // is the offset of the last row, not a count: w 15, h 3 gives n = 22 / 8 = 2 and 4 + 2 * 4 = 12
  // bytes.
  void Save(uint8_t* block, int x, int y, int w, int h) {
    const int n = std::max((w + 7) / 8, 0);
    block[0] = uint8_t(n & 0xFF);
    block[1] = uint8_t(n >> 8);
    block[2] = uint8_t(h & 0xFF);
    block[3] = uint8_t((h >> 8) & 0xFF);
    for (int i = 0; i <= h; ++i)
      for (int j = 0; j < n; ++j) {
        uint8_t* c = Cell(x + 8 * j, y + i);
        block[4 + i * n + j] = c ? *c : 0;
      }
  }
  // Copies the overlap of the block and the rectangle. Source rows stay n2 bytes apart even when
  // fewer are copied, or each row after the first would start at the wrong byte.
  void Restore(const uint8_t* block, int x, int y, int w, int h) {
    const int n2 = block[0] | (block[1] << 8), h2 = int16_t(block[2] | (block[3] << 8));
    const int rows = std::min(h, h2) + 1, bytes = std::min((w + 7) / 8, n2);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < bytes; ++j)
        if (uint8_t* c = Cell(x + 8 * j, y + i)) *c = block[4 + i * n2 + j];
  }
  // y2 is the last row filled, not a height; y2 below y1 fills nothing.
  void Fill(int x, int y1, int w, int y2, uint8_t value) {
    const int n = (w + 7) / 8;
    for (int y = y1; y <= y2; ++y)
      for (int j = 0; j < n; ++j)
        if (uint8_t* c = Cell(x + 8 * j, y)) *c = value;
  }
};

class BlockReference
    : public ::testing::TestWithParam<std::tuple<machine::Variant, gfx::detail::TileVectors>> {
 protected:
  void SetUp() override {
    machine::Config config;
    config.variant = std::get<0>(GetParam());
    gfx::detail::LimitTileVectors(std::get<1>(GetParam()));
    vm = std::make_unique<machine::Machine>(config);
    ts::Boot(*vm);
    gfx::InitDisplay();
    std::mt19937 rng(11);
    for (int i = 0; i < 65536; ++i) Segment()[i] = uint8_t(rng());
    if (gfx::detail::TileVectorsInUse() != std::get<1>(GetParam()))
      GTEST_SKIP() << "the processor lacks these vectors";
  }
  void TearDown() override {
    gfx::detail::LimitTileVectors(gfx::detail::TileVectors::Avx512);
    gfx::ResetGraphics();
  }
  uint8_t* Segment() { return gfx::Display().Bitmap; }
  std::vector<uint8_t> Copy() { return std::vector<uint8_t>(Segment(), Segment() + 65536); }

  std::unique_ptr<machine::Machine> vm;
};

struct Rect {
  int w, y, h;
};

// Widths of 1 to 90 cells (32 strips and more among them, for the widest tiles), rows unclipped
// and cut at the bottom and the top, some of them 32-row tiles and a rest.
std::vector<Rect> Rects() {
  const int max_y = gfx::Display().MaxY;
  std::vector<Rect> r;
  for (int w : {7, 15, 23, 63, 127, 135, 511, 543, 719})
    for (Rect v : {Rect{w, 40, 20}, Rect{w, -5, 11}, Rect{w, max_y - 9, 30}, Rect{w, 0, max_y},
                   Rect{w, 7, 100}})
      r.push_back(v);
  return r;
}

TEST_P(BlockReference, SaveRestoreAndFillMatchAtEveryX) {
  const gfx::DisplayState& d = gfx::Display();
  std::vector<uint8_t> want = Copy();
  Reference ref{want};
  // The largest block is the whole wide screen: 4 + 90 * 344 = 30964 bytes, so 40000 is enough.
  std::vector<uint8_t> got(40000), expected(40000);
  // Wide rectangles step x by 3, which shares no factor with 8, so each position within a cell
  // still occurs.
  for (const Rect& r : Rects())
    for (int x = -40; x <= d.MaxX + 8; x += (r.w > 200 ? 3 : 1)) {
      SCOPED_TRACE(testing::Message() << "x " << x << " w " << r.w << " y " << r.y << " h "
                                      << r.h);
      const std::size_t bytes = 4 + std::size_t((r.w + 7) / 8) * std::size_t(r.h + 1);
      gfx::SaveGraphicsBlock(got.data(), int16_t(x), int16_t(r.y), int16_t(r.w), int16_t(r.h));
      ref.Save(expected.data(), x, r.y, r.w, r.h);
      ASSERT_EQ(0, std::memcmp(got.data(), expected.data(), bytes)) << "save";

      // Lay back a block that differs from the screen, then fill, then restore a block saved
      // for a larger rectangle into a smaller one.
      for (std::size_t i = 4; i < bytes; ++i) got[i] = expected[i] = uint8_t(i * 37 + x);
      gfx::RestoreGraphicsBlock(got.data(), int16_t(x), int16_t(r.y), int16_t(r.w),
                                int16_t(r.h));
      ref.Restore(expected.data(), x, r.y, r.w, r.h);
      ASSERT_EQ(0, std::memcmp(want.data(), Segment(), want.size())) << "restore";

      gfx::FillRows(int16_t(x), int16_t(r.y), int16_t(r.w), int16_t(r.y + r.h), uint8_t(x));
      ref.Fill(x, r.y, r.w, r.y + r.h, uint8_t(x));
      ASSERT_EQ(0, std::memcmp(want.data(), Segment(), want.size())) << "fill";

      // The header still describes the larger rectangle. With w 15 one of the two bytes in each
      // block row is laid back; with w 7 the width becomes -1, which is no cells, and the screen
      // must stay as it is.
      gfx::RestoreGraphicsBlock(got.data(), int16_t(x + 8), int16_t(r.y + 1), int16_t(r.w - 8),
                                int16_t(r.h - 2));
      ref.Restore(expected.data(), x + 8, r.y + 1, r.w - 8, r.h - 2);
      ASSERT_EQ(0, std::memcmp(want.data(), Segment(), want.size())) << "smaller restore";
    }
}

// The swap must show the block and leave the former screen content in it, header unchanged. The
// reference does this with a save and a restore through a second buffer.
TEST_P(BlockReference, SwapInPlaceMatchesSaveThenRestore) {
  const gfx::DisplayState& d = gfx::Display();
  std::vector<uint8_t> want = Copy();
  Reference ref{want};
  std::vector<uint8_t> block(40000), expected(40000), temp(40000);
  for (const Rect& r : Rects())
    for (int x = -16; x <= d.MaxX; x += 5) {
      SCOPED_TRACE(testing::Message() << "x " << x << " w " << r.w << " y " << r.y);
      const std::size_t bytes = 4 + std::size_t((r.w + 7) / 8) * std::size_t(r.h + 1);
      ref.Save(block.data(), x, r.y, r.w, r.h);
      for (std::size_t i = 4; i < bytes; ++i) block[i] = uint8_t(i * 53 + x);
      expected = block;
      ASSERT_TRUE(gfx::detail::SwapGraphicsWithin(block.data(), bytes, x, r.y, r.w, r.h));
      // Keeps the bytes to be shown, since the save on the next line overwrites expected with the
      // old screen.
      temp = expected;
      ref.Save(expected.data(), x, r.y, r.w, r.h);
      ref.Restore(temp.data(), x, r.y, r.w, r.h);
      ASSERT_EQ(0, std::memcmp(block.data(), expected.data(), bytes));
      ASSERT_EQ(0, std::memcmp(want.data(), Segment(), want.size()));
    }
  // A block saved for another rectangle is not swapped in place.
  ref.Save(block.data(), 0, 0, 15, 3);
  // The block has 2 cells a row and h 3, 12 bytes in all. Each call breaks one condition: 3 cells
  // wanted, h 4 wanted, and a size one byte short.
  EXPECT_FALSE(gfx::detail::SwapGraphicsWithin(block.data(), 40000, 0, 0, 23, 3));
  EXPECT_FALSE(gfx::detail::SwapGraphicsWithin(block.data(), 40000, 0, 0, 15, 4));
  EXPECT_FALSE(gfx::detail::SwapGraphicsWithin(block.data(), 11, 0, 0, 15, 3));
}

// Random rectangles: for every x mod 16 and every count of rows mod 16, sizes from one cell and
// one row to more than the screen, placed anywhere from partly off the left and bottom edges to
// partly off the right and top ones. Each is saved, laid back, filled, swapped and laid back
// smaller, and compared with the transcription after every step.
TEST_P(BlockReference, RandomRectanglesMatchAtEveryAlignment) {
  const gfx::DisplayState& d = gfx::Display();
  std::vector<uint8_t> want = Copy();
  Reference ref{want};
  std::vector<uint8_t> got(40000), expected(40000), temp(40000);
  std::mt19937 rng(29);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int align = 0; align < 16; ++align)
    for (int row_phase = 0; row_phase < 16; ++row_phase)
      for (int n = 0; n < 3; ++n) {
        const int x = 16 * pick(-2, (d.MaxX + 1) / 16) + align;
        const int w = pick(0, d.MaxX + 40);
        const int h = 16 * pick(0, (d.MaxY + 16) / 16) + row_phase - 1;  // h + 1 rows
        if (h < 0) continue;
        const int y = pick(-20, d.MaxY);
        SCOPED_TRACE(testing::Message() << "x " << x << " y " << y << " w " << w << " h " << h);
        const std::size_t bytes = 4 + std::size_t((w + 7) / 8) * std::size_t(h + 1);
        ASSERT_LE(bytes, got.size());

        gfx::SaveGraphicsBlock(got.data(), int16_t(x), int16_t(y), int16_t(w), int16_t(h));
        ref.Save(expected.data(), x, y, w, h);
        ASSERT_EQ(0, std::memcmp(got.data(), expected.data(), bytes)) << "save";

        for (std::size_t i = 4; i < bytes; ++i) got[i] = expected[i] = uint8_t(rng());
        gfx::RestoreGraphicsBlock(got.data(), int16_t(x), int16_t(y), int16_t(w), int16_t(h));
        ref.Restore(expected.data(), x, y, w, h);
        ASSERT_EQ(0, std::memcmp(want.data(), Segment(), want.size())) << "restore";

        const auto value = uint8_t(rng());
        gfx::FillRows(int16_t(x), int16_t(y), int16_t(w), int16_t(y + h), value);
        ref.Fill(x, y, w, y + h, value);
        ASSERT_EQ(0, std::memcmp(want.data(), Segment(), want.size())) << "fill";

        if (w >= 1) {  // a swap needs the block saved for exactly this rectangle
          for (std::size_t i = 4; i < bytes; ++i) got[i] = uint8_t(rng());
          expected = got;
          ASSERT_TRUE(gfx::detail::SwapGraphicsWithin(got.data(), bytes, x, y, w, h));
          temp = expected;
          ref.Save(expected.data(), x, y, w, h);
          ref.Restore(temp.data(), x, y, w, h);
          ASSERT_EQ(0, std::memcmp(got.data(), expected.data(), bytes)) << "swap, block";
          ASSERT_EQ(0, std::memcmp(want.data(), Segment(), want.size())) << "swap, screen";
        }

        const int dx = pick(0, 40), dy = pick(0, 20);
        gfx::RestoreGraphicsBlock(got.data(), int16_t(x + dx), int16_t(y + dy), int16_t(w - dx),
                                  int16_t(h - dy));
        ref.Restore(expected.data(), x + dx, y + dy, w - dx, h - dy);
        ASSERT_EQ(0, std::memcmp(want.data(), Segment(), want.size())) << "smaller restore";
      }
}

INSTANTIATE_TEST_SUITE_P(BothVariantsEveryTile, BlockReference,
                         ::testing::Combine(::testing::Values(machine::Variant::Wide720x344,
                                                              machine::Variant::Narrow560x256),
                                            ::testing::Values(gfx::detail::TileVectors::None,
                                                              gfx::detail::TileVectors::Avx2,
                                                              gfx::detail::TileVectors::Avx512)));

}  // namespace
