// DrawGlyph and DrawFontString against a plain transcription of the glyph algorithm: a byte at
// a time through the address tables, with the shift, the carry and the two edge masks; a byte
// whose pixel is off the screen is not written. The fast paths must give the same bytes for
// every x of a row, every draw mode, every glyph width from 1 to 36, clipped and unclipped, on
// both display variants.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "fontlib/fonts/fonts.h"
#include "fontlib/glyphs/glyphs.h"
#include "graphics/display/display.h"
#include "graphics/draw/graphics.h"
#include "tests/support/scratch.h"
#include "tests/support/system.h"

namespace {

constexpr uint8_t kLeftMask[8] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

// The described algorithm, on `mem` (a copy of the graphics segment).
void ReferenceGlyph(std::vector<uint8_t>& mem, int x, int y, const uint8_t* glyph, int width,
                    int height, int mode) {
  const gfx::DisplayState& d = gfx::Display();
  const int row_bytes = (width + 7) / 8;
  const int s = ((x % 8) + 8) % 8;
  const int shift = 8 - s;
  const uint8_t keep_left = mode == 1 ? 0x00 : kLeftMask[s];
  const uint8_t keep_right = mode == 1 ? 0xFF : uint8_t(~keep_left);
  for (int r = 0; r < height; ++r) {
    const int row = y + height - 1 - r;
    auto at = [&](int px) -> uint8_t* {
      if (px < 0 || px > d.MaxX || row < 0 || row > d.MaxY) return nullptr;
      return &mem[uint16_t(d.ColumnTable[px] + d.RowTable[row])];
    };
    uint8_t* a = at(x);
    uint8_t carry = uint8_t((a ? *a : 0) & keep_left);
    for (int k = 0; k < row_bytes; ++k) {
      uint8_t v = glyph[r * row_bytes + k];
      if (mode == 0) v = uint8_t(~v);
      const auto w = uint16_t(v << shift);
      const auto hi = uint8_t((w >> 8) | carry);
      if (a) *a = mode == 255 || mode == 0 ? hi : uint8_t(*a ^ hi);
      carry = uint8_t(w & 0xFF);
      a = at(x + 8 * (k + 1));
    }
    if (a) *a = uint8_t((*a & keep_right) ^ carry);
  }
}

class GlyphReference : public ::testing::TestWithParam<machine::Variant> {
 protected:
  void SetUp() override {
    machine::Config config;
    config.variant = GetParam();
    vm = std::make_unique<machine::Machine>(config);
    ts::Boot(*vm);
    font::ResetFonts();
    gfx::InitDisplay();
    gfx::Drawing() = gfx::DrawingState{};
    gfx::DrawingState& v = gfx::Drawing();
    v.W = gfx::Display().MaxX;
    v.H = gfx::Display().MaxY;
    // Random screen content, so that kept and changed pixels are told apart.
    std::mt19937 rng(7);
    uint8_t* seg = Segment();
    for (int i = 0; i < vm->GraphicsBytes(); ++i) seg[i] = uint8_t(rng());
  }
  void TearDown() override {
    font::ReleaseGlyphBlock(font::Slot(1));
    font::ResetFonts();
  }

  uint8_t* Segment() { return gfx::Display().Bitmap; }
  std::vector<uint8_t> Copy() { return std::vector<uint8_t>(Segment(), Segment() + 65536); }

  // Two glyphs of width x height with random bits (padding bits too), loaded into slot 1 from a
  // font file as the editor loads one, and selected.
  void UseFont(int width, int height) {
    const int bpc = height * ((width + 7) / 8);
    std::mt19937 rng(unsigned(width * 100 + height));
    kept_glyphs.assign(std::size_t(2 * bpc), 0);
    for (uint8_t& b : kept_glyphs) b = uint8_t(rng());
    const font::FontFileHeader h{int16_t(7 + 2 * bpc), 1, 65, uint8_t(width), uint8_t(height),
                                 uint8_t(bpc)};
    const std::vector<uint8_t> file = font::SerialiseFontFile(h, kept_glyphs);
    std::ofstream(scratch_dir.File("f.set"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    font::ReleaseGlyphBlock(font::Slot(1));  // the font of the case before
    bool failed = true;
    font::LoadFont(1, "f.set", failed, scratch_dir.path().string());
    ASSERT_FALSE(failed);
    ASSERT_TRUE(std::equal(kept_glyphs.begin(), kept_glyphs.end(), font::Slot(1).Glyphs));
    font::SelectFont(1);
  }

  // The rows a glyph at y of `height` rows may touch, compared over every strip.
  void ExpectRowsEqual(const std::vector<uint8_t>& want, int y, int height, int x, int mode) {
    const gfx::DisplayState& d = gfx::Display();
    for (int row = std::max(y, 0); row <= std::min(y + height - 1, int(d.MaxY)); ++row)
      for (int px = 0; px <= d.MaxX; px += 8) {
        const uint16_t at = uint16_t(d.ColumnTable[px] + d.RowTable[row]);
        if (Segment()[at] != want[at]) {
          ADD_FAILURE() << "width " << int(font::CurrentFont().Width) << " mode " << mode
                        << " glyph at (" << x << ", " << y << "): byte of pixel (" << px << ", "
                        << row << ") is " << int(Segment()[at]) << ", want " << int(want[at]);
          return;
        }
      }
  }

  std::unique_ptr<machine::Machine> vm;
  ts::ScratchDir scratch_dir;
  std::vector<uint8_t> kept_glyphs;
};

TEST_P(GlyphReference, DrawGlyphMatchesAtEveryXModeAndWidth) {
  const gfx::DisplayState& d = gfx::Display();
  std::vector<uint8_t> want = Copy();
  for (int width = 1; width <= 36; ++width) {
    const int height = 1 + (width * 7) % 13;
    UseFont(width, height);
    const int cell_px = 8 * ((width + 7) / 8);
    // Unclipped, cut at the bottom, cut at the top.
    for (int y : {100, -(height / 2) - 1, d.MaxY - height / 2 + 1}) {
      for (int mode : {255, 0, 1}) {
        gfx::Drawing().DrawMode = int16_t(mode);
        // Every x of a row, and the cell running off either side.
        for (int x = -cell_px - 8; x <= d.MaxX + 1; ++x) {
          const uint16_t glyph = font::CurrentFont().GlyphOffset[65 + (x & 1)];
          font::DrawGlyph(int16_t(x), int16_t(y), glyph);
          ReferenceGlyph(want, x, y, kept_glyphs.data() + glyph, width, height, mode);
          ExpectRowsEqual(want, y, height, x, mode);
          if (HasFailure()) return;
        }
        ASSERT_EQ(0, std::memcmp(want.data(), Segment(), want.size()))
            << "a byte outside the glyph's rows changed, width " << width << " mode " << mode;
      }
    }
  }
}

TEST_P(GlyphReference, DrawFontStringMatchesGlyphByGlyph) {
  // A string in a window: each character is a glyph of the reference at x + Width * i; one and
  // two bytes wide (the string's own loop) and wider, running off the screen's right edge too.
  for (int width : {5, 13, 20}) {
    UseFont(width, 9);
    gfx::DrawingState& v = gfx::Drawing();
    v.X = width == 20 ? gfx::Display().MaxX - 300 : 40;
    v.Y = 30;
    v.W = 320;
    v.H = 100;
    std::vector<uint8_t> want = Copy();
    for (int mode : {255, 0, 1}) {
      v.DrawMode = int16_t(mode);
      for (int x = 0; x < 40; ++x) {
        rt::PString<255> s("ABBABAABBBAABAAABBBBBBBBAAAAAAAAB");
        font::DrawFontString(int16_t(x), 7, s);
        const int n = std::min<int>(int(s.size()), (v.W - x) / width);
        for (int i = 0; i < n; ++i) {
          const uint16_t glyph = font::CurrentFont().GlyphOffset[uint8_t(s[std::size_t(i + 1)])];
          ReferenceGlyph(want, v.X + x + width * i, v.Y + 7, kept_glyphs.data() + glyph, width, 9,
                         mode);
        }
        ASSERT_EQ(0, std::memcmp(want.data(), Segment(), want.size()))
            << "width " << width << " mode " << mode << " x " << x;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothVariants, GlyphReference,
                         ::testing::Values(machine::Variant::Wide720x344,
                                           machine::Variant::Narrow560x256));

}  // namespace
