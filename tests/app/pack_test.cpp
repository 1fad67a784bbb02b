// PackGlyph of one changed row against a plain transcription of the described packing: for
// each row from the top, the cells left to right into a byte, bit 7 first, a byte stored after
// every eighth cell and after the last one.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "app/state.h"
#include "fontlib/fonts/fonts.h"
#include "tests/support/system.h"

namespace {

std::vector<uint8_t> ReferencePack(const app::Grid& grid, int width, int height) {
  std::vector<uint8_t> out;
  for (int row = height; row >= 1; --row) {
    uint8_t acc = 0;
    int bit = 0;
    for (int col = 1; col <= width; ++col) {
      if (grid[col][row] != 0) acc = uint8_t(acc | (0x80 >> bit));
      if (bit == 7) {
        out.push_back(acc);
        acc = 0;
        bit = 0;
      } else {
        ++bit;
      }
      if (col == width && bit > 0) {
        out.push_back(acc);
        acc = 0;
        bit = 0;
      }
    }
  }
  return out;
}

TEST(PackGlyph, OneRowPackedGivesTheWholeGlyphPackedAfresh) {
  machine::Machine m(machine::Config{});
  ts::Boot(m);
  font::ResetFonts();
  std::mt19937 rng(5);
  for (int width = 1; width <= 36; ++width) {
    const int height = 1 + (width * 11) % 36;
    const int bpc = height * ((width + 7) / 8);
    // Codes 65 and 66 in slot 1; the edited one is 66, whose neighbours must stay as they are.
    std::vector<uint8_t> block(std::size_t(2 * bpc + 8), 0xA5);
    font::Slot(app::kEditSlot) =
        font::FontEntry{int16_t(7 + 2 * bpc), 66, 65, uint8_t(width), uint8_t(height),
                        uint8_t(bpc), block.data(), 0};
    app::Grid& grid = app::Editor().EditGrid;
    for (int c = 1; c <= 36; ++c)
      for (int r = 1; r <= 36; ++r) grid[c][r] = uint8_t(rng() % 2);
    app::PackGlyph(66);
    std::vector<uint8_t> around = block;
    for (int step = 0; step < 60; ++step) {
      const int col = 1 + int(rng() % unsigned(width)), row = 1 + int(rng() % unsigned(height));
      grid[col][row] ^= 1;
      // A cell beyond the font's width is no part of the glyph.
      grid[width + 1 > 36 ? 36 : width + 1][row] ^= width < 36 ? 1 : 0;
      app::PackGlyph(66, int16_t(row));
      const std::vector<uint8_t> want = ReferencePack(grid, width, height);
      ASSERT_TRUE(std::equal(want.begin(), want.end(), block.begin() + bpc))
          << "width " << width << " step " << step;
      ASSERT_TRUE(std::equal(block.begin(), block.begin() + bpc, around.begin()));
      ASSERT_TRUE(std::equal(block.begin() + 2 * bpc, block.end(), around.begin() + 2 * bpc));
    }
  }
  font::ResetFonts();
}

}  // namespace
