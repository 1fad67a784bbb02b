// PackGlyph of one changed row against a plain transcription of the described packing: for
// each row from the top, the cells left to right into a byte, bit 7 first, a byte stored after
// every eighth cell and after the last one. The glyph is packed afresh first, or loaded from a
// file with every padding bit set and unpacked, as the editor shows a character.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "app/state.h"
#include "fontlib/fonts/fonts.h"
#include "tests/support/scratch.h"
#include "tests/support/system.h"
#include "console/machine/bitrows.h"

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

// Toggles random cells of glyph 66 one at a time, packing the toggled row alone each time; the
// glyph must be the transcription's packing of the grid after every step, and the glyphs
// around it unchanged.
void ToggleAndCompare(std::mt19937& rng, const uint8_t* block, std::size_t block_bytes, int width,
                      int height) {
  const int bpc = height * machine::RowBytesFor(width);
  app::Grid& grid = app::Editor().EditGrid;
  const std::vector<uint8_t> around(block, block + block_bytes);
  for (int step = 0; step < 60; ++step) {
    const int col = 1 + int(rng() % unsigned(width)), row = 1 + int(rng() % unsigned(height));
    grid[col][row] ^= 1;
    // A cell beyond the font's width is no part of the glyph.
    grid[width + 1 > 36 ? 36 : width + 1][row] ^= width < 36 ? 1 : 0;
    app::PackGlyph(66, int16_t(row));
    const std::vector<uint8_t> want = ReferencePack(grid, width, height);
    ASSERT_TRUE(std::equal(want.begin(), want.end(), block + bpc))
        << "width " << width << " step " << step;
    ASSERT_TRUE(std::equal(block, block + bpc, around.begin()));
    ASSERT_TRUE(std::equal(block + 2 * bpc, block + block_bytes, around.begin() + 2 * bpc));
  }
}

TEST(PackGlyph, OneRowPackedGivesTheWholeGlyphPackedAfresh) {
  machine::Machine m(machine::Config{});
  ts::Boot(m);
  font::ResetFonts();
  std::mt19937 rng(5);
  for (int width = 1; width <= 36; ++width) {
    const int height = 1 + (width * 11) % 36;
    const int bpc = height * machine::RowBytesFor(width);
    // Codes 65 and 66 in slot 1; the edited one is 66, whose neighbours must stay as they are.
    std::vector<uint8_t> block(std::size_t(2 * bpc + 8), 0xA5);
    font::Slot(app::kEditSlot) =
        font::FontEntry{int16_t(7 + 2 * bpc), 66, 65, uint8_t(width), uint8_t(height),
                        uint8_t(bpc), block.data(), 0};
    app::Grid& grid = app::Editor().EditGrid;
    for (int c = 1; c <= 36; ++c)
      for (int r = 1; r <= 36; ++r) grid[c][r] = uint8_t(rng() % 2);
    app::PackGlyph(66);
    ToggleAndCompare(rng, block.data(), block.size(), width, height);
  }
  font::ResetFonts();
}

TEST(PackGlyph, OneRowPackedOnAGlyphLoadedWithItsPaddingBitsSetPacksItAsAWhole) {
  machine::Machine m(machine::Config{});
  ts::Boot(m);
  const ts::ScratchDir dir;
  std::mt19937 rng(11);
  for (int width = 1; width <= 36; ++width) {
    font::ResetFonts();
    const int height = 1 + (width * 7) % 36;
    const int bpc = height * machine::RowBytesFor(width);
    // Codes 65 and 66, every bit of every byte set, padding bits included.
    std::vector<uint8_t> file = {uint8_t((7 + 2 * bpc) & 0xFF), uint8_t((7 + 2 * bpc) >> 8), 1,
                                 65, uint8_t(width), uint8_t(height), uint8_t(bpc)};
    file.resize(std::size_t(7 + 2 * bpc), 0xFF);
    file.resize((file.size() + 127) / 128 * 128, 0);
    std::ofstream(dir.File("pad.set"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    bool failed = true;
    font::LoadFont(app::kEditSlot, "pad.set", failed, dir.path().string());
    ASSERT_FALSE(failed);
    const font::FontEntry& e = font::Slot(app::kEditSlot);
    app::UnpackGlyph(66);
    ToggleAndCompare(rng, e.Glyphs, std::size_t(2 * bpc), width, height);
    font::ReleaseGlyphBlock(font::Slot(app::kEditSlot));
  }
  font::ResetFonts();
}

}  // namespace
