#include "fontlib/glyphs/glyphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fontlib/fonts/fonts.h"
#include "graphics/display/display.h"
#include "graphics/draw/graphics.h"
#include "runtime/cp865.h"
#include "tests/support/system.h"
#include "console/machine/bitrows.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Glyph bytes from an ASCII drawing, top row first, '#' a set pixel; rows are padded with 0
// bits up to the byte boundary.
Bytes GlyphOf(std::initializer_list<std::string_view> rows) {
  Bytes out;
  for (std::string_view row : rows) {
    std::size_t row_bytes = std::size_t(machine::RowBytesFor(int(row.size())));
    for (std::size_t b = 0; b < row_bytes; ++b) {
      uint8_t v = 0;
      for (std::size_t i = 0; i < 8 && b * 8 + i < row.size(); ++i)
        if (row[b * 8 + i] == '#') v = uint8_t(v | (0x80 >> i));
      out.push_back(v);
    }
  }
  return out;
}

class Glyphs : public ::testing::Test {
 protected:
  void SetUp() override { Start(machine::Config{}); }
  void TearDown() override { font::ResetFonts(); }

  void Start(const machine::Config& config) {
    vm = std::make_unique<machine::Machine>(config);
    ts::Boot(*vm);
    font::ResetFonts();
    gfx::InitDisplay();
    gfx::Drawing() = gfx::DrawingState{};
    SetWindow(0, 0, gfx::Display().MaxX, gfx::Display().MaxY);
  }
  // The drawing state of a window at (x, y) of w x h pixels, world coordinates = pixels.
  void SetWindow(int16_t x, int16_t y, int16_t w, int16_t h) {
    gfx::DrawingState& d = gfx::Drawing();
    d.X = x;
    d.Y = y;
    d.W = w;
    d.H = h;
    d.WorldX = 0;
    d.WorldY = 0;
    d.WorldWidth = w;
    d.WorldHeight = h;
  }
  // Puts a font of codes first..last into slot 1 as a static table and selects it; glyphs
  // holds them all, in code order.
  void UseFont(uint8_t first, uint8_t last, uint8_t width, uint8_t height, Bytes glyphs,
               int16_t slot = 1) {
    kept_glyphs = std::move(glyphs);
    font::FontEntry& e = font::Slot(slot);
    e = font::FontEntry{};
    e.FirstChar = first;
    e.LastChar = last;
    e.Width = width;
    e.Height = height;
    e.BytesPerChar = uint8_t(height * machine::RowBytesFor(width));
    e.Glyphs = kept_glyphs.data();
    ASSERT_GE(kept_glyphs.size(), std::size_t(last - first + 1) * e.BytesPerChar);
    font::SelectFont(slot);
  }
  bool Pixel(int x, int y) const { return vm->Pixel(x, gfx::Display().MaxY - y); }
  int SetPixelsInRow(int y, int x0, int x1) const {
    int n = 0;
    for (int x = x0; x <= x1; ++x) n += Pixel(x, y) ? 1 : 0;
    return n;
  }
  // The pixels of a rectangle, top row first, rows joined by '\n'.
  std::string Picture(int x, int y, int w, int h) const {
    std::string s;
    for (int row = y + h - 1; row >= y; --row) {
      for (int col = x; col < x + w; ++col) s += Pixel(col, row) ? '#' : '.';
      if (row > y) s += '\n';
    }
    return s;
  }
  void FillRow(int y, int x0, int x1, bool set) {
    for (int x = x0; x <= x1; ++x) {
      uint8_t& b = gfx::PixelByte(int16_t(x), int16_t(y));
      b = set ? uint8_t(b | machine::PixelBit(x)) : uint8_t(b & ~machine::PixelBit(x));
    }
  }
  uint8_t* Segment() { return vm->Mem().SegmentBase(gfx::Display().GraphicsSegment); }

  std::unique_ptr<machine::Machine> vm;
  Bytes kept_glyphs;
};

// ---- DrawGlyph ----

TEST_F(Glyphs, TheThreeModesAtAnUnalignedColumn) {
  // Glyph 8 wide at x = 19 over a set top row and a clear bottom row; the picture shows pixels
  // 16..31: 16..18 and 27..31 keep their value in every mode.
  UseFont(0, 0, 8, 2, GlyphOf({"##....#.", ".#.#.#.#"}));
  struct Case {
    int16_t mode;
    const char* picture;
  } cases[] = {
      {255,
       "#####....#.#####\n"
       "....#.#.#.#....."},
      {0,
       "###..####.######\n"
       "...#.#.#.#......"},
      {1,
       "###..####.######\n"
       "....#.#.#.#....."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    FillRow(101, 16, 31, true);
    FillRow(100, 16, 31, false);
    gfx::Drawing().DrawMode = c.mode;
    font::DrawGlyph(19, 100, font::CurrentFont().GlyphOffset[0]);
    EXPECT_EQ(Picture(16, 100, 16, 2), c.picture);
  }
}

TEST_F(Glyphs, ForModes2To127FontGlyphsStoreWhere8x8TextExclusiveOrs) {
  // One glyph, drawn once as a font glyph and once as 8 x 8 text, on the same ground.
  const Bytes glyph = GlyphOf({"##..##.."});
  UseFont(65, 65, 8, 1, glyph);
  std::copy(glyph.begin(), glyph.end(), font::Fonts().SystemFont.Glyphs + 8 * 'A' + 7);
  for (int16_t mode : {2, 7, 127}) {
    SCOPED_TRACE(mode);
    FillRow(20, 0, 15, false);
    FillRow(20, 0, 3, true);
    FillRow(20, 8, 11, true);
    gfx::Drawing().DrawMode = mode;
    font::DrawGlyph(0, 20, font::CurrentFont().GlyphOffset[65]);
    gfx::DrawText8x8("A", 8, 20);
    EXPECT_EQ(Picture(0, 20, 16, 1),
              "##..##.."    // the font glyph replaced its ground "####...."
              "..####..");  // the 8 x 8 glyph was exclusive-ored into the same ground
  }
}

TEST_F(Glyphs, AtAByteBoundaryOneByteARowChanges) {
  UseFont(0, 0, 8, 1, GlyphOf({"#..##..#"}));
  FillRow(50, 8, 31, true);
  gfx::Drawing().DrawMode = 255;
  font::DrawGlyph(16, 50, 0);
  EXPECT_EQ(Picture(8, 50, 24, 1),
            "########"
            "#..##..#"
            "########");
}

TEST_F(Glyphs, PaddingColumnsArePaintedInStoreAndInvertModes) {
  // 10 pixels wide: a cell of 16, whose six padding columns take the 0 bits.
  UseFont(0, 0, 10, 1, GlyphOf({"#########."}));
  struct Case {
    int16_t mode;
    const char* picture;
  } cases[] = {{255, "##.#########.......#"}, {0, "###.........########"}};
  for (const Case& c : cases) {
    FillRow(10, 0, 19, false);
    FillRow(10, 0, 1, true);
    FillRow(10, 18, 19, true);
    FillRow(10, 2, 2, c.mode == 0);  // left of the cell: keeps its value in both modes
    gfx::Drawing().DrawMode = c.mode;
    font::DrawGlyph(3, 10, 0);
    EXPECT_EQ(Picture(0, 10, 20, 1), c.picture) << c.mode;
  }
}

TEST_F(Glyphs, ExclusiveOrTwiceRestoresTheScreen) {
  UseFont(0, 0, 13, 3, GlyphOf({"#.#.#.#.#.#.#", ".###...###..#", "#############"}));
  uint8_t* seg = Segment();
  for (int i = 0; i < vm->GraphicsBytes(); ++i) seg[i] = uint8_t(i * 7 + 3);
  const Bytes before(seg, seg + 65536);
  gfx::Drawing().DrawMode = 1;
  font::DrawGlyph(205, 77, 0);
  EXPECT_NE(Bytes(seg, seg + 65536), before);
  font::DrawGlyph(205, 77, 0);
  EXPECT_EQ(Bytes(seg, seg + 65536), before);
}

// A pixel-at-a-time statement of what DrawGlyph does, with the cell clipped to the screen.
void ReferenceGlyph(uint8_t* seg, int x, int y, const uint8_t* glyph, int row_bytes, int height,
                    int mode) {
  const gfx::DisplayState& d = gfx::Display();
  for (int r = 0; r < height; ++r) {
    int py = y + height - 1 - r;
    for (int i = 0; i < row_bytes * 8; ++i) {
      int px = x + i;
      if (px < 0 || py < 0 || px > d.MaxX || py > d.MaxY) continue;
      bool bit = (glyph[r * row_bytes + i / 8] & machine::PixelBit(i)) != 0;
      uint8_t& b = seg[uint16_t(d.ColumnTable[px] + d.RowTable[py])];
      uint8_t m = machine::PixelBit(px);
      bool set = (b & m) != 0;
      switch (mode & 0xFF) {
        case 0:
          set = !bit;
          break;
        case 1:
          set = set != bit;
          break;
        default:
          set = bit;
          break;
      }
      b = set ? uint8_t(b | m) : uint8_t(b & ~m);
    }
  }
}

TEST_F(Glyphs, EveryAlignmentWidthAndModeMatchesThePixelRuleAndStaysOnTheScreen) {
  // Cells fully inside, and cells reaching past each edge of the screen, in both variants;
  // nothing outside the clipped cell may change anywhere in the graphics segment.
  for (machine::Variant variant :
       {machine::Variant::Wide720x344, machine::Variant::Narrow560x256}) {
    Start(machine::Config{variant, true, false, false});
    const int max_x = gfx::Display().MaxX, max_y = gfx::Display().MaxY;
    Bytes ground(65536), expected(65536);
    for (std::size_t i = 0; i < ground.size(); ++i) ground[i] = uint8_t((i * 131) >> 3);
    std::vector<int> xs, ys = {0, 1, 100, max_y - 1, max_y, -1, -3, max_y + 1};
    for (int x = -20; x <= 17; ++x) xs.push_back(x);
    for (int x = max_x - 40; x <= max_x + 2; ++x) xs.push_back(x);
    for (int width : {1, 8, 10, 17, 36}) {
      const int row_bytes = machine::RowBytesFor(width), height = 3;
      Bytes g(std::size_t(row_bytes * height));
      for (std::size_t i = 0; i < g.size(); ++i) g[i] = uint8_t(0x9D ^ (i * 53));
      UseFont(65, 65, uint8_t(width), uint8_t(height), g);
      for (int16_t mode : {255, 0, 1, 7, 0x100, 0x1FF}) {
        gfx::Drawing().DrawMode = mode;
        for (int x : xs) {
          for (int y : ys) {
            uint8_t* seg = Segment();
            std::memcpy(seg, ground.data(), ground.size());
            std::memcpy(expected.data(), ground.data(), ground.size());
            ReferenceGlyph(expected.data(), x, y, g.data(), row_bytes, height, mode);
            font::DrawGlyph(int16_t(x), int16_t(y), 0);
            ASSERT_EQ(std::memcmp(seg, expected.data(), 65536), 0)
                << "width " << width << " mode " << mode << " at " << x << "," << y << " screen "
                << max_x + 1;
          }
        }
      }
    }
  }
}

TEST_F(Glyphs, AGlyphReachingPastItsFontIsNotDrawn) {
  UseFont(0, 1, 8, 2, Bytes(4, 0xFF));
  gfx::Drawing().DrawMode = 255;
  const Bytes before(Segment(), Segment() + 65536);
  for (uint16_t offset : {uint16_t(3), uint16_t(4), uint16_t(65535)}) {
    font::DrawGlyph(40, 40, offset);
    EXPECT_EQ(Bytes(Segment(), Segment() + 65536), before) << offset;
  }
  font::DrawGlyph(40, 40, 2);
  EXPECT_EQ(Picture(40, 40, 8, 2), "########\n########");
}

// ---- DrawFontString and DrawFontText ----

struct Drawn {
  int code;
  std::initializer_list<std::string_view> rows;
};

// A font of codes first..last whose glyphs are blank except those given.
Bytes FontOf(int first, int last, int width, int height, std::initializer_list<Drawn> drawn) {
  const std::size_t bpc = std::size_t(height * machine::RowBytesFor(width));
  Bytes out(std::size_t(last - first + 1) * bpc, 0);
  for (const Drawn& d : drawn) {
    Bytes g = GlyphOf(d.rows);
    std::copy(g.begin(), g.end(), out.begin() + std::ptrdiff_t(std::size_t(d.code - first) * bpc));
  }
  return out;
}

TEST_F(Glyphs, StringsAdvanceByTheFontWidthFromTheWindowOrigin) {
  // Cells are 8 wide but characters 3 apart: each one paints over the padding of the last.
  UseFont(32, 126, 3, 2, FontOf(32, 126, 3, 2, {{'x', {"#.#", ".#."}}, {'o', {"###", "#.#"}}}));
  SetWindow(10, 20, 100, 30);
  FillRow(20, 0, 40, true);
  FillRow(21, 0, 40, true);
  rt::PString<255> s("xox");
  font::DrawFontString(2, 0, s);
  EXPECT_EQ(Picture(10, 20, 16, 2),
            "###.#####.#.....\n"
            "##.#.#.#.#......");
}

TEST_F(Glyphs, StringsAreClippedToTheWindowAsAWhole) {
  // Width 10, a window 100 pixels wide (W = 99) at the screen's corner, glyphs solid.
  UseFont(65, 65, 10, 2, FontOf(65, 65, 10, 2, {{'A', {"##########", "##########"}}}));
  SetWindow(0, 0, 99, 49);
  struct Case {
    int16_t x, y;
    std::size_t length;
    int drawn;  // characters that appear
  } cases[] = {
      {0, 0, 10, 9},                 // 110 > 99: n = 99 div 10
      {0, 0, 9, 9},  {0, 0, 8, 8},   // 90 <= 99: all of them
      {0, 0, 0, 0},  {5, 0, 10, 9},  // (99 - 5) div 10
      {90, 0, 3, 0},                 // the first passes the window test, but n = 9 div 10
      {-1, 0, 3, 0},                 // nothing at all, though most would fit
      {95, 0, 1, 0},                 // 95 + 10 - 1 > 99
      {0, -1, 3, 0}, {0, 49, 3, 0},  // the top row would be 49 + 1 > H
      {0, 48, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " length " << c.length);
    std::memset(Segment(), 0, 65536);
    rt::PString<255> s(std::string(c.length, 'A'));
    font::DrawFontString(c.x, c.y, s);
    const int row = std::max<int>(c.y, 0);
    EXPECT_EQ(SetPixelsInRow(row, 0, 200), 10 * c.drawn);
  }
}

TEST_F(Glyphs, DanishLettersFollowTheFont) {
  // A user font holds æ at the code of '{'; the system font holds it at its own code.
  UseFont(32, 126, 8, 1, FontOf(32, 126, 8, 1, {{'{', {"#.#.#.#."}}}));
  rt::PString<255> user("æ"_cp);
  font::DrawFontString(0, 0, user);
  EXPECT_EQ(Picture(0, 0, 8, 1), "#.#.#.#.");
  EXPECT_EQ(user[1], '{');  // mapped in place

  font::SystemFontData& sys = font::Fonts().SystemFont;
  const uint8_t header[7] = {0x07, 0x08, 255, 0, 8, 8, 8};
  std::copy(std::begin(header), std::end(header), sys.Header);
  std::fill(std::begin(sys.Glyphs), std::end(sys.Glyphs), uint8_t{0});
  std::fill_n(sys.Glyphs + 0x91 * 8, 8, uint8_t{0xC3});
  font::InitFontTable();  // selects slot 0
  static constexpr auto kAe = "æ"_cp;
  for (std::string_view text : {kAe.view(), std::string_view("{")}) {
    std::memset(Segment(), 0, 65536);
    rt::PString<255> s(text);
    font::DrawFontString(0, 0, s);
    EXPECT_EQ(Picture(0, 0, 8, 1), "##....##");
  }
}

TEST_F(Glyphs, CodesOutsideTheFontDrawTheSpaceGlyph) {
  UseFont(32, 126, 8, 1, FontOf(32, 126, 8, 1, {{' ', {"#......#"}}, {'a', {"########"}}}));
  rt::PString<255> s("a\x01\xC8");
  font::DrawFontString(0, 0, s);
  EXPECT_EQ(Picture(0, 0, 24, 1),
            "########"
            "#......#"
            "#......#");
}

TEST_F(Glyphs, FontsWithoutWidthOrHeightDrawNothing) {
  for (auto [w, h] : {std::pair{0, 3}, std::pair{5, 0}}) {
    UseFont(65, 65, uint8_t(w), uint8_t(h), Bytes(8, 0xFF));
    FillRow(0, 0, 8, false);
    const Bytes before(Segment(), Segment() + 65536);
    rt::PString<255> s("AAA");
    font::DrawFontString(0, 0, s);
    font::DrawGlyph(0, 0, 0);
    EXPECT_EQ(Bytes(Segment(), Segment() + 65536), before) << w << "x" << h;
  }
}

TEST_F(Glyphs, TextAtWorldCoordinatesUsesItsFirst100Characters) {
  UseFont(65, 65, 1, 1, FontOf(65, 65, 1, 1, {{'A', {"#"}}}));
  SetWindow(0, 0, 719, 343);  // world = window pixels
  const std::string text(150, 'A');
  font::DrawFontText(2.9, 3.5, text);
  EXPECT_EQ(SetPixelsInRow(3, 0, 300), 100);
  EXPECT_TRUE(Pixel(2, 3));
  EXPECT_TRUE(Pixel(101, 3));
  EXPECT_FALSE(Pixel(102, 3));
}

}  // namespace
