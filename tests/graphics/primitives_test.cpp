/*
 * Exercises the drawing library on a headless machine: each test draws, then compares the screen
 * with a picture typed out in the test, with block bytes, or with a copy of the whole memory.
 * Tests derived from Primitives run in graphics mode, and those of TextMode stay on the 80 x 25
 * text screen. Most tests loop over a table of cases; where a case needs a blank screen the loop
 * calls Boot, which also resets the library, so graphics mode and the window have to be set up
 * again after it. Graphics pictures count y from the bottom, while text rows count from the top.
 */
#include <functional>

#include "console/console.h"
#include "tests/graphics/fixture.h"

namespace {

using gt::Graphics;

// std::string takes a string_view only through an explicit constructor, so the std::string fields
// of the case tables below need this conversion.
std::string S(std::string_view cp865) {
  return std::string(cp865);
}

class Primitives : public Graphics {
 protected:
  void SetUp() override {
    // The base set-up resets and starts the library, so graphics mode can only be entered after
    // it.
    Graphics::SetUp();
    EnterGraphics();
  }
  // A window selected without showing it, so nothing is erased or saved.
  gfx::WindowPtr SelectPixels(int16_t x1, int16_t x2, int16_t y1, int16_t y2) {
    // The bounds are inclusive absolute pixels, so x 8 to 31 gives W = 23, and drawing calls then
    // count from the window's lower left corner.
    gfx::WindowPtr w = nullptr;
    gfx::DefineWindowPixels(w, x1, x2, y1, y2);
    gfx::SelectWindow(w);
    return w;
  }
};

// The pictures agree with an error that starts at 2 dy - dx. For (0,0)-(4,2) that is 0, so y steps
// at once at x 1; the error is then -4 and y stays at x 2, back at 0 it steps at x 3, and it stays
// again at x 4. From the other end the same rule steps at x 3 and x 1, which gives the different
// picture.
TEST_F(Primitives, LinesStepTheMinorCoordinateWhenTheErrorIsNotNegative) {
  struct Case {
    int16_t x1, y1, x2, y2;
    const char* picture;  // x 0..4, y 4 (top) .. 0
  } cases[] = {
      {2, 2, 2, 2, R"(
.....
.....
..#..
.....
.....
)"},
      {0, 0, 4, 2, R"(
.....
.....
...##
.##..
#....
)"},
      {0, 0, 2, 4, R"(
..#..
..#..
.#...
.#...
#....
)"},
      // Drawn the other way the error steps at other pixels.
      {4, 2, 0, 0, R"(
.....
.....
....#
..##.
##...
)"},
      {4, 0, 0, 4, R"(
#....
.#...
..#..
...#.
....#
)"},
  };
  for (const Case& c : cases) {
    // Blanks the display, so that pixels of the case before cannot show up in this picture.
    Boot();
    EnterGraphics();
    gfx::DrawLine(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Picture(0, 4, 5, 5), c.picture)
        << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")";
  }
}

// A set style bit leaves its pixel out. Style 0x8000 has only bit 15 set, so pixel 0 is skipped,
// and pixel 16 as well because the 16 bits repeat. The second line has the same picture as the
// first, which it would not have if the pattern went on from pixel 20.
TEST_F(Primitives, LineStyleBitsSkipPixelsFromBit15AndEveryLineStartsAfresh) {
  struct Case {
    uint16_t style;
    const char* picture;  // two 20-pixel lines, y 1 and y 0
  } cases[] = {
      {0x0000, "\n####################\n####################\n"},
      {0x8000, "\n.###############.###\n.###############.###\n"},
      {0xF0F0, "\n....####....####....\n....####....####....\n"},
  };
  for (const Case& c : cases) {
    Boot();
    EnterGraphics();
    gfx::GraphicsUnit().LineStyle = c.style;
    gfx::DrawLine(0, 1, 19, 1);
    gfx::DrawLine(0, 0, 19, 0);
    EXPECT_EQ(Picture(0, 1, 20, 2), c.picture) << std::hex << c.style;
    // The style has to survive the call, or the next line would be drawn with a shifted pattern.
    EXPECT_EQ(gfx::GraphicsUnit().LineStyle, c.style);
  }
}

TEST_F(Primitives, PixelsFollowTheLowByteOfDrawMode) {
  struct Case {
    int16_t mode;
    // The pixel's state after plotting, by its state before: 255 sets it, 0 clears it, and the
    // other low bytes here toggle it. 0x100 acts as 0 and 0x1FF as 255, since the high byte is
    // ignored.
    bool from_clear, from_set;
  } cases[] = {
      {255, true, true},  {0, false, false},  {1, true, false},      {127, true, false},
      {128, true, false}, {254, true, false}, {0x100, false, false}, {0x1FF, true, true},
  };
  for (const Case& c : cases) {
    for (bool before : {false, true}) {
      // The neighbours are preset along with the pixel, so a write of the full byte would be
      // noticed. Pixel 3 is bit 0x80 >> 3 = 0x10, the one that the mask 0xEF leaves out below.
      gfx::PixelByte(3, 5) = before ? 0xFF : 0x00;
      gfx::Drawing().DrawMode = c.mode;
      gfx::PlotPixel(3, 5);
      // The machine counts rows from the top and the library from the bottom, hence MaxY() - 5.
      EXPECT_EQ(m.Pixel(3, MaxY() - 5), before ? c.from_set : c.from_clear)
          << "mode " << c.mode << (before ? " on a set pixel" : " on a clear pixel");
      // Only the one bit changes.
      EXPECT_EQ(gfx::PixelByte(3, 5) & 0xEF, before ? 0xEF : 0x00);
    }
  }
}

TEST_F(Primitives, AbsoluteOperationsWriteNothingOffTheScreen) {
  // A saved block by hand: 4 bytes a row, then 3 for the last row's index, both low byte first,
  // then 4 rows of 4 bytes. A width of 31 also gives (31 + 7) div 8 = 4 cells.
  uint8_t block[64] = {4,    0,    3,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t row[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // Several cases miss the screen by a single pixel: x 720 and y 344 are the first ones outside,
  // and two cells from x -16 end at x -1. The cases with no cells, negative cells or rows upside
  // down lie on the screen, but must draw nothing because their extent is empty.
  const struct {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"pixel left", [] { gfx::PlotPixel(-1, 0); }},
      {"pixel right", [] { gfx::PlotPixel(720, 0); }},
      {"pixel above", [] { gfx::PlotPixel(0, 344); }},
      {"pixel below", [] { gfx::PlotPixel(0, -1); }},
      {"far pixel", [] { gfx::PlotPixel(-32768, 32767); }},
      {"line off the left", [] { gfx::DrawLine(-30, -5, -1, 400); }},
      {"byte row right", [] { gfx::FillByteRow(720, 0, 4, 0xFF); }},
      {"byte row left", [] { gfx::FillByteRow(-16, 0, 2, 0xFF); }},
      {"byte row above", [] { gfx::FillByteRow(0, 344, 2, 0xFF); }},
      {"no cells", [] { gfx::FillByteRow(0, 0, 0, 0xFF); }},
      {"negative cells", [] { gfx::FillByteRow(0, 0, -3, 0xFF); }},
      {"rows below", [] { gfx::FillRows(0, -5, 16, -1, 0xFF); }},
      {"rows upside down", [] { gfx::FillRows(0, 10, 16, 9, 0xFF); }},
      {"put row right", [&] { gfx::PutByteRow(720, 0, 4, row); }},
      {"restore above", [&] { gfx::RestoreGraphicsBlock(block, 0, 344, 31, 3); }},
      {"text right", [] { gfx::DrawText8x8("AB", 720, 0); }},
      {"text above", [] { gfx::DrawText8x8("A", 0, 344); }},
      {"text below", [] { gfx::DrawText8x8("A", 0, -8); }},
  };
  // Gives the letter some set pixels, so that text drawn by mistake would change memory.
  SetGlyph('A', gt::kGlyphA);
  for (const auto& c : cases) {
    // Copied anew for each case, so a stray write is reported for the case that made it and not
    // for those after it.
    const std::vector<uint8_t> before = Memory();
    c.call();
    EXPECT_TRUE(Memory() == before) << c.what;
  }
}

TEST_F(Primitives, PartlyVisibleDrawingKeepsItsVisiblePart) {
  SetGlyph('A', gt::kGlyphA);
  // Of x -2 to 2 only 0, 1 and 2 are on the screen, the three pixels in the picture's top row.
  gfx::DrawLine(-2, 7, 2, 7);
  gfx::DrawText8x8("A", 0, -4);      // glyph rows 0..3 are at y 3..0
  gfx::FillByteRow(-8, 5, 3, 0xF0);  // cells -8 (gone), 0 and 8
  EXPECT_EQ(Picture(0, 7, 16, 8), R"(
###.............
................
####....####....
................
................
..####..........
..#..#..........
..####..........
)");
}

TEST_F(Primitives, RectangleSidesBeyondTheWindowAreLeftOut) {
  // A window 24 x 20 (W = 23, H = 19) at (8, 4); the pictures show it with a 1-pixel margin.
  struct Case {
    // Window coordinates; a side is drawn only if its own x or y lies within 0..W or 0..H.
    int16_t x1, y1, x2, y2;
    const char* picture;
  } cases[] = {
      // Left of the window: no left side; the others start at window x 0.
      {-1, 0, 10, 10, R"(
..........................
..........................
..........................
..........................
..........................
..........................
..........................
..........................
..........................
..........................
.###########..............
...........#..............
...........#..............
...........#..............
...........#..............
...........#..............
...........#..............
...........#..............
...........#..............
...........#..............
.###########..............
..........................
)"},
      // Past the right and the top: only the bottom and left sides, cut at W and H.
      {3, 12, 30, 25, R"(
..........................
....#.....................
....#.....................
....#.....................
....#.....................
....#.....................
....#.....................
....#.....................
....#####################.
..........................
..........................
..........................
..........................
..........................
..........................
..........................
..........................
..........................
..........................
..........................
..........................
..........................
)"},
  };
  for (const Case& c : cases) {
    Boot();
    EnterGraphics();
    SelectPixels(8, 31, 4, 23);
    gfx::DrawRectangle(c.x1, c.y1, c.x2, c.y2);
    // Picture takes absolute pixels, so its column 0 is x 7 and its top row y 24. The first case's
    // top side, at window y 10, is at absolute y 14 and so in picture row 10, counted from 0.
    EXPECT_EQ(Picture(7, 24, 26, 22), c.picture)
        << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")";
  }
}

TEST_F(Primitives, FillsCoverWholeCellsFromTheCellHoldingX) {
  // The pattern is not shifted to x: 0xC3 starts at pixel 0, the start of the cell holding x 3.
  // Both end rows, 1 and 2, are filled.
  gfx::FillRows(3, 1, 9, 2, 0xC3);  // (9 + 7) div 8 = 2 cells: those of x 3 and x 11
  gfx::FillByteRow(20, 3, 1, 0xFF);
  EXPECT_EQ(Picture(0, 3, 24, 4), R"(
................########
##....####....##........
##....####....##........
........................
)");
}

TEST_F(Primitives, GraphicsBlocksHoldRowsBottomFirstAndRestoreTheOverlap) {
  // Cells 0, 8, 16 of rows 0..2 hold 0xR0 + column index.
  for (int y = 0; y < 3; ++y)
    for (int j = 0; j < 3; ++j) gfx::PixelByte(int16_t(8 * j), int16_t(y)) = uint8_t(0x10 * y + j);
  uint8_t block[4 + 9] = {};
  gfx::SaveGraphicsBlock(block, 4, 0, 23, 2);  // (23 + 7) div 8 = 3 bytes a row
  // The header holds 3 bytes a row and the height argument 2, which stands for 3 rows; the row at
  // y 0 follows first. The x of 4 was taken down to the cell at 0.
  const uint8_t expected[] = {3, 0, 2, 0, 0x00, 0x01, 0x02, 0x10, 0x11, 0x12, 0x20, 0x21, 0x22};
  EXPECT_TRUE(std::equal(std::begin(block), std::end(block), std::begin(expected)));

  // Into a smaller rectangle: the lower-left 2 x 2 of the block, rows read 3 bytes apart.
  gfx::RestoreGraphicsBlock(block, 40, 20, 15, 1);
  EXPECT_EQ(gfx::PixelByte(40, 20), 0x00);
  EXPECT_EQ(gfx::PixelByte(48, 20), 0x01);
  // The second row has to start 3 bytes into the block, as its header says. Stepping by the 2
  // bytes written per row would put 0x02 here.
  EXPECT_EQ(gfx::PixelByte(40, 21), 0x10);
  EXPECT_EQ(gfx::PixelByte(48, 21), 0x11);
  EXPECT_EQ(gfx::PixelByte(56, 20), 0x00);
  EXPECT_EQ(gfx::PixelByte(40, 22), 0x00);

  // Into a larger one: only the block's own 3 x 3.
  gfx::RestoreGraphicsBlock(block, 80, 30, 100, 10);
  // The call asks for 13 cells by 11 rows, but the header limits it to 3 by 3, so the last byte
  // written is at x 80 + 16, y 30 + 2.
  EXPECT_EQ(gfx::PixelByte(96, 32), 0x22);
  EXPECT_EQ(gfx::PixelByte(104, 32), 0x00);
  EXPECT_EQ(gfx::PixelByte(80, 33), 0x00);

  uint8_t row[3] = {};
  gfx::GetByteRow(1, 2, 3, row);
  EXPECT_EQ(row[2], 0x22);
  gfx::GetByteRow(712, 2, 3, row);  // cells past the right edge read as 0
  // The call before left 0x21 in this byte, so a 0 shows that cells off the screen are stored as 0
  // and not just passed over.
  EXPECT_EQ(row[1], 0);
}

TEST_F(Primitives, TextBlocksHoldLinesTopFirstAndRestoreTheUpperLeftPart) {
  for (int r = 1; r <= 2; ++r)
    for (int c = 2; c <= 4; ++c) {
      machine::FarPtr cell = m.TextRowAddress(r);
      cell.Offset = uint16_t(cell.Offset + 2 * c);
      // A text cell is a word with the character in the low byte and the attribute in the high
      // byte. The letters run on across the rows: row 2, column 3 gets 'a' + 3 + 1 = 'e'.
      m.Mem().SetWord(cell, uint16_t(0x7000 | ('a' + 3 * (r - 1) + (c - 2))));
    }
  uint8_t block[4 + 12] = {};
  gfx::SaveTextBlock(block, 2, 1, 2, 1);
  // Width and height count from 0 in text blocks: 2 and 1 mean 3 cells by 2 rows. The header
  // therefore holds 6 bytes a row and the height 1.
  const uint8_t expected[] = {6,   0,    1,   0,    'a', 0x70, 'b', 0x70,
                              'c', 0x70, 'd', 0x70, 'e', 0x70, 'f', 0x70};
  EXPECT_TRUE(std::equal(std::begin(block), std::end(block), std::begin(expected)));

  // Width 1 and height 0 take two cells of one line, so neither 'c' nor the second line may
  // appear.
  gfx::RestoreTextBlock(block, 10, 5, 1, 0);
  EXPECT_EQ(TextAt(10, 5, 3), "ab ");
  EXPECT_EQ(TextAt(10, 6, 1), " ");

  // Cells past the screen's edge are saved as 0 and never written.
  uint8_t edge[4 + 16] = {};
  // Four cells make 8 bytes a row, so the second row, which is off the screen, starts at edge[4 +
  // 8].
  gfx::SaveTextBlock(edge, 78, 24, 3, 1);
  EXPECT_EQ(edge[4 + 2], ' ');  // cell 79
  EXPECT_EQ(edge[4 + 4], 0);    // cell 80
  EXPECT_EQ(edge[4 + 8], 0);    // row 25
  std::vector<uint8_t> changed = Memory();
  // Only the block's first cell lands on the screen, in column 79 of row 24 at byte 2 * 79 = 158
  // of that row. The expected memory is the old one with just that cell changed.
  const uint32_t corner = machine::Linear(m.TextRowAddress(24)) + 158;
  changed[corner] = 'a';
  changed[corner + 1] = 0x70;
  gfx::RestoreTextBlock(block, 79, 24, 2, 1);
  EXPECT_TRUE(Memory() == changed);
}

TEST_F(Primitives, GlyphBytesFollowTheTextColumnOfDrawMode) {
  const char* store = R"(
........
..####..
..#..#..
..####..
..#..#..
..#..#..
........
........
)";
  const char* inverted = R"(
########
##....##
##.##.##
##....##
##.##.##
##.##.##
########
########
)";
  const char* exclusive_or = R"(
....####
..##..##
..#.#.##
..##..##
..#.#.##
..#.#.##
....####
....####
)";
  // Unlike single pixels, glyphs are stored for 128 and 254 as well as 255, and combined by
  // exclusive or for 1 and 127. Glyph row 1 is 0x3C: stored it stays so, inverted it is 0xC3, and
  // with the background it gives 0x3C ^ 0x0F = 0x33.
  const struct {
    int16_t mode;
    const char* picture;
  } cases[] = {{255, store}, {0, inverted}, {1, exclusive_or}, {127, exclusive_or},
               {128, store}, {254, store},  {0x100, inverted}, {0x1FF, store}};
  for (const auto& c : cases) {
    SetGlyph('A', gt::kGlyphA);
    // On a blank background storing and exclusive or would look the same, so half of each row is
    // set.
    gfx::FillRows(0, 0, 7, 7, 0x0F);
    gfx::Drawing().DrawMode = c.mode;
    gfx::DrawText8x8("A", 5, 0);  // the cell holding x 5
    EXPECT_EQ(Picture(0, 7, 8, 8), c.picture) << "mode " << c.mode;
  }
}

TEST_F(Primitives, TextPixelsRoundUpToACellAndClipToTheWindow) {
  struct Case {
    // x goes up to the next multiple of 8, so 1 and 7 both start in the second cell, and 25
    // becomes 32, beyond W. A negative x is refused, not rounded to 0. The whole glyph height must
    // fit: y 8 reaches row 15 = H, while y 9 would need row 16.
    int16_t x, y;
    const char* s;
    const char* shown;  // the window's 4 cells at window row y; nullptr: nothing drawn
  } cases[] = {
      {1, 0, "AB", " AB "},   {0, 0, "AB", "AB  "},  {7, 3, "A", " A  "},   {0, 0, "ABCDE", "ABCD"},
      {1, 0, "ABCD", " ABC"}, {24, 0, "AB", "   A"}, {0, 8, "A", "A   "},   {25, 0, "A", nullptr},
      {-1, 0, "A", nullptr},  {0, 9, "A", nullptr},  {0, -1, "A", nullptr},
  };
  for (const Case& c : cases) {
    Boot();
    EnterGraphics();
    SelectPixels(32, 63, 16, 31);  // W = 31, H = 15
    gfx::DrawTextPixels(c.x, c.y, c.s);
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.s);
    if (c.shown != nullptr) {
      EXPECT_EQ(Shown(32, 16 + c.y, 4), c.shown);
    } else {
      EXPECT_EQ(Picture(32, 31, 32, 16), Blank(32, 16));
    }
  }
}

TEST_F(Primitives, WriteTextInGraphicsShowsTheDanishLettersForTheirNationalCodes) {
  gfx::WriteText(2, 1, "[Æ]|"_cp);
  // Text row 1 counts from the top, so its lowest pixel row is MaxY() - 15, and column 2 starts at
  // x 16. A letter that is already Danish stays as it is.
  EXPECT_EQ(Shown(16, MaxY() - 15, 4), "ÆÆÅø"_cp.view());
}

TEST_F(Primitives, WriteNumberRightAlignsInAtLeastTheWidth) {
  const struct {
    double value;
    int16_t width, decimals;
    std::string text;
  } cases[] = {
      {3.14159, 6, 2, "  3.14"},
      {42, 3, 0, " 42"},
      {-2.5, 0, 1, "-2.5"},
      {12345, 2, 0, "12345"},
      {1.5, 70, 1, std::string(67, ' ') + "1.5"},  // wide fields too, up to the window
  };
  int16_t row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    gfx::WriteNumber(1, row, c.value, c.width, c.decimals);
    // Each case has a row of its own, so nothing needs blanking between them. The width is only a
    // minimum: 12345 in width 2 keeps its five digits.
    EXPECT_EQ(Shown(8, MaxY() - 7 - 8 * row, int(c.text.size())), c.text);
    ++row;
  }
}

TEST_F(Primitives, EraseWindowFillsTheWindowWithItsFillByte) {
  gfx::WindowPtr w = nullptr;
  gfx::DefineWindowPixels(w, 16, 39, 8, 15);
  // The low byte 0xA5 is 10100101, the #.#..#.# repeated in each of the window's three cells.
  gfx::SetWindowColours(w, 255, 0x1A5);  // only the low byte counts
  gfx::SelectWindow(w);
  gfx::EraseWindow();
  EXPECT_EQ(Picture(8, 16, 40, 10), R"(
........................................
........#.#..#.##.#..#.##.#..#.#........
........#.#..#.##.#..#.##.#..#.#........
........#.#..#.##.#..#.##.#..#.#........
........#.#..#.##.#..#.##.#..#.#........
........#.#..#.##.#..#.##.#..#.#........
........#.#..#.##.#..#.##.#..#.#........
........#.#..#.##.#..#.##.#..#.#........
........#.#..#.##.#..#.##.#..#.#........
........................................
)");
}

// ---- Text mode ----

class TextMode : public Graphics {};

TEST_F(TextMode, WriteTextCutsAtTheWindowAndWritesDanishCodesUnchanged) {
  gfx::WindowPtr w = nullptr;
  gfx::DefineWindow(w, 10, 14, 3, 5);  // Cols 4, Rows 2
  gfx::SelectWindow(w);
  gfx::WriteText(0, 0, "[Æ]"_cp);
  // Window column 4 is the last one, screen column 14, so only the A is written and the rest is
  // cut, not wrapped.
  gfx::WriteText(4, 1, "ABCDE");
  gfx::WriteText(1, 2, "hi");
  gfx::WriteText(0, 3, "X");  // row Rows + 1
  EXPECT_EQ(TextAt(10, 3, 3), "[Æ]"_cp.view());
  EXPECT_EQ(TextAt(14, 4, 2), "A ");
  EXPECT_EQ(TextAt(10, 5, 4), " hi ");
  EXPECT_EQ(TextRow(6), "");
}

TEST_F(TextMode, WriteTextGoesOnAtTheScreensEdgeAndOffTheScreenAtTheCursor) {
  // The screen window is 90 cells wide and 43 rows high by its pixels. Text is written at the
  // console's cursor, which goes on to the next row after column 79; a place off the screen
  // leaves the cursor where it was.
  gfx::WriteText(75, 0, "0123456789");
  // Row 30 lies in the 43-row window but not on the 25-row screen, so the X lands where the first
  // text left the cursor, at column 5 of row 1. The order of the two calls matters for that.
  gfx::WriteText(0, 30, "X");
  EXPECT_EQ(TextRow(0), std::string(75, ' ') + "01234");
  EXPECT_EQ(TextRow(1), "56789X");
  for (int r = 2; r < 25; ++r) EXPECT_EQ(TextRow(r), "") << r;
}

TEST_F(TextMode, ControlCodesActAsTheStandardOutputMakesThem) {
  // CR to column 0 of the screen, LF down a row in the same column, BS back a column without
  // erasing, BEL through the bell; each case in a window at column 10, row 3.
  const struct {
    // In the last case a is stored at column 10 and b at column 0; the line feed leads to column 1
    // of row 4, where c is stored, and the backspace lets d replace it.
    std::string_view text;
    std::string row3, row4;
    int bells;
  } cases[] = {
      {"a\rb", "b         a", "", 0},
      {"a\nb", "          a", "           b", 0},
      {"ab\bc", "          ac", "", 0},
      {"\bb", "         b", "", 0},  // back past the window: the console's is the screen
      {"a\ab", "          ab", "", 1},
      {std::string_view("a\rb\nc\bd\a", 8), "b         a", " d", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    BlankTextScreen();
    gfx::WindowPtr w = nullptr;
    gfx::DefineWindow(w, 10, 19, 3, 4);
    gfx::SelectWindow(w);
    // The machine's bell count runs on from case to case, so only the difference belongs to this
    // text.
    const int bells = m.Bells();
    gfx::WriteText(0, 0, c.text);
    EXPECT_EQ(TextRow(3), c.row3);
    EXPECT_EQ(TextRow(4), c.row4);
    EXPECT_EQ(m.Bells() - bells, c.bells);
    for (int r : {2, 5}) EXPECT_EQ(TextRow(r), "") << r;
    gfx::DisposeWindow(w);
  }
}

TEST_F(TextMode, ACharacterStoredInTheScreensLastCellScrollsTheScreen) {
  gfx::WindowPtr w = nullptr;
  gfx::DefineWindow(w, 70, 79, 20, 24);
  gfx::SelectWindow(w);
  gfx::WriteText(0, 0, "top");
  gfx::WriteText(7, 4, "en");  // up to column 78: no scroll
  EXPECT_EQ(TextAt(70, 20, 3), "top");
  EXPECT_EQ(TextAt(77, 24, 2), "en");
  gfx::WriteText(9, 4, "d");  // column 79 of row 24
  // The whole screen moves up by one row, not just the window: "top" goes from row 20 to row 19,
  // which is above the window.
  EXPECT_EQ(TextAt(70, 19, 3), "top");
  EXPECT_EQ(TextAt(77, 23, 3), "end");
  EXPECT_EQ(TextRow(20), "");
  EXPECT_EQ(TextRow(24), "");
}

TEST_F(TextMode, WriteTextUsesTheWindowsEntryOfTheColourTable) {
  gfx::SetColourEntry(5, 0x0E, 0x01);
  gfx::SetColourEntry(16, 0, 0);  // ignored
  gfx::WindowPtr w = nullptr;
  gfx::DefineWindow(w, 0, 9, 0, 0);
  gfx::SetWindowColourIndex(w, 5);
  gfx::SelectWindow(w);
  gfx::WriteText(0, 0, "x");
  // The background is in the high four bits and the foreground in the low four: 0x01 and 0x0E give
  // 0x1E.
  EXPECT_EQ(con::TextAttribute(), 0x1E);
  gfx::SetWindowColourIndex(w, 16);  // outside the table: kept at 5
  gfx::SelectWindow(w);
  EXPECT_EQ(gfx::Drawing().ColourIndex, 5);
}

TEST_F(TextMode, EraseWindowBlanksTheWindowsCells) {
  for (int r = 0; r < 4; ++r) {
    gfx::WriteTextAt(0, int16_t(r), "xxxxxx");
  }
  gfx::WindowPtr w = nullptr;
  // Columns 1 to 3 of rows 1 and 2, both ends included, so written cells remain on all four sides
  // to show an erase that goes too far.
  gfx::DefineWindow(w, 1, 3, 1, 2);
  gfx::SelectWindow(w);
  gfx::EraseWindow();
  EXPECT_EQ(TextRow(0), "xxxxxx");
  EXPECT_EQ(TextRow(1), "x   xx");
  EXPECT_EQ(TextRow(2), "x   xx");
  EXPECT_EQ(TextRow(3), "xxxxxx");
}

TEST_F(TextMode, WriteNumberWritesAtTheCell) {
  gfx::WriteNumber(3, 2, 7.26, 6, 1);
  // The field is "   7.3", rounded to one decimal and six wide, and begins at column 3; that makes
  // six blanks before the 7.
  EXPECT_EQ(TextRow(2), "      7.3");
}

// ---- Utilities ----

TEST(Utilities, FillStringGivesZeroToOneHundredCopies) {
  const struct {
    int16_t n;
    // The count is held to 0..100: a negative one gives an empty string, and one above 100 stops
    // at the string's capacity.
    std::size_t length;
  } cases[] = {{-5, 0}, {0, 0}, {3, 3}, {100, 100}, {101, 100}, {32767, 100}};
  for (const auto& c : cases) {
    const rt::PString<100> s = gfx::FillString(c.n, '*');
    EXPECT_EQ(s.view(), std::string(c.length, '*')) << c.n;
  }
}

TEST(Utilities, MapDanishLettersTranslatesByMode) {
  const struct {
    // 0 changes nothing, 1 turns the Danish letters into their national codes, and 2 turns the
    // codes into letters; 9 gives the same direction as 2. Characters already in the target form
    // are kept, so after mode 1 a { that was there before cannot be told from one that was æ.
    uint8_t mode;
    std::string from, to;
  } cases[] = {
      {0, S("æøå{|}"_cp), S("æøå{|}"_cp)},
      {1, S("æøåÆØÅ{x]"_cp), S("{|}[\\]{x]"_cp)},
      {2, S("{|}[\\]æx"_cp), S("æøåÆØÅæx"_cp)},
      {9, S("[a]"_cp), S("ÆaÅ"_cp)},
  };
  for (const auto& c : cases) {
    rt::PString<20> s(c.from);
    gfx::MapDanishLetters(s, c.mode);
    EXPECT_EQ(s.view(), c.to) << int(c.mode);
  }
}

}  // namespace
