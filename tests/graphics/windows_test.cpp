/*
 * Drives the window layer of the gfx library end to end: defining windows, opening, raising,
 * closing and disposing them, and drawing frames and titles in text and graphics mode. The
 * Graphics fixture starts in text mode, and the Windows fixture on top of it switches to graphics
 * and adds helpers that paint 8 by 8 pixel cells and read the screen back as a letter map.
 * Stacking tests paint marks, reorder windows and compare maps, so a wrong save or restore shows
 * up as a wrong letter. All of them work on the library's global state (window lists, current
 * window, drawing state), so tables whose cases could disturb each other call Boot() before each
 * case.
 */
#include <algorithm>
#include <array>
#include <functional>

#include "runtime/heap.h"
#include "tests/graphics/fixture.h"

namespace {

using gfx::WindowPtr;
using gt::Graphics;

// The fills are distinct and non-zero, so a cell restored from the wrong window, or merely
// cleared, cannot pass for the right one.
constexpr uint8_t kBackground = 0x81, kFillA = 0x11, kFillB = 0x22, kFillC = 0x44;
constexpr uint8_t kMarkHash = 0xFF, kMarkStar = 0x5A;
// Used by Map to turn a cell's byte into a letter. Cells holding a mixture, such as those a line
// frame runs through, come out as '?'.
const std::vector<std::pair<uint8_t, char>> kLegend = {
    {kBackground, 'x'}, {kFillA, 'A'},    {kFillB, 'B'}, {kFillC, 'C'},
    {kMarkHash, '#'},   {kMarkStar, '*'}, {0x00, '.'}};

// Comparable, printable copy of the eight geometry fields. W, H, Cols and Rows are last offsets,
// one less than the count: the 720 by 344 screen has W 719 and H 343, and a single cell has Cols
// 0.
struct View {
  int X, Y, W, H, Col, Row, Cols, Rows;
  bool operator==(const View&) const = default;
};
std::ostream& operator<<(std::ostream& os, const View& v) {
  return os << "X " << v.X << " Y " << v.Y << " W " << v.W << " H " << v.H << " Col " << v.Col
            << " Row " << v.Row << " Cols " << v.Cols << " Rows " << v.Rows;
}
View ViewOf(const gfx::WindowRec& w) {
  const gfx::Viewport& v = w.View;
  return {v.X, v.Y, v.W, v.H, v.Col, v.Row, v.Cols, v.Rows};
}
// Reads the global drawing state, not a window record. Frames shrink this area, so it can differ
// from ViewOf for the same window.
View DrawingView() {
  const gfx::DrawingState& d = gfx::Drawing();
  return {d.X, d.Y, d.W, d.H, d.Col, d.Row, d.Cols, d.Rows};
}

class Windows : public Graphics {
 protected:
  void SetUp() override {
    Graphics::SetUp();
    EnterGraphics();
  }
  // Fills one text cell of the screen (graphics mode) with a byte.
  void MarkCell(int col, int row, uint8_t value) {
    // Pixel y grows upwards while text rows count downwards. With MaxY() 343, row 1 has its top
    // line at 335 and is filled from 328 to 335; the width 7 means eight pixels.
    const int top = MaxY() - 8 * row;
    gfx::FillRows(int16_t(8 * col), int16_t(top - 7), 7, int16_t(top), value);
  }
  // Gives the screen a non-zero ground, so that pixels laid back by a close can be told from
  // pixels merely cleared.
  void Background(int cols, int rows) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) MarkCell(c, r, kBackground);
  }
  // Takes inclusive cell columns and rows. The colours are set before opening because settings
  // reach the drawing state at selection, and opening then clears the window with the fill byte.
  // The new window ends up current and on top.
  WindowPtr Open(int16_t c1, int16_t c2, int16_t r1, int16_t r2, uint8_t fill) {
    WindowPtr w = nullptr;
    gfx::DefineWindow(w, c1, c2, r1, r2);
    gfx::SetWindowColours(w, 255, fill);
    gfx::OpenWindow(w);
    return w;
  }
  std::string Map(int cols, int rows) const { return CellMap(0, 0, cols, rows, kLegend); }
  // Follows the Next links from the head of the list, so the topmost window comes first.
  std::vector<WindowPtr> VisibleOrder() const {
    std::vector<WindowPtr> out;
    for (WindowPtr p = gfx::Windows().VisibleList; p != nullptr; p = p->Next) out.push_back(p);
    return out;
  }
  // Copies the whole bitmap, so that a later comparison is against the old contents and not the
  // live screen.
  std::vector<uint8_t> Bitmap() const {
    const uint8_t* b = gfx::Display().Bitmap;
    return std::vector<uint8_t>(b, b + m.GraphicsBytes());
  }
};

// ---- The library's start ----

TEST_F(Graphics, InitGraphicsLibraryMakesTheScreenAndHelpWindows) {
  const gfx::WindowState& s = gfx::Windows();
  ASSERT_NE(s.ScreenWindow, nullptr);
  ASSERT_NE(s.HelpWindow, nullptr);
  EXPECT_EQ(ViewOf(*s.ScreenWindow), (View{0, 0, 719, 343, 0, 0, 89, 42}));
  // The screen window is current from the start although it is in neither list, so code that walks
  // the lists does not meet it.
  EXPECT_EQ(s.CurrentWindow, s.ScreenWindow);
  EXPECT_EQ(s.VisibleList, nullptr);
  EXPECT_EQ(s.HiddenList, s.HelpWindow);  // and the screen window in neither list
  EXPECT_EQ(s.HelpWindow->Next, nullptr);

  const gfx::WindowRec& help = *s.HelpWindow;
  // Text columns 37 to 79 and rows 0 to 9: x runs from 37 * 8 = 296 to 639, and y from 264 to 343.
  EXPECT_EQ(ViewOf(help), (View{296, 264, 343, 79, 37, 0, 42, 9}));
  EXPECT_EQ(help.Options, gfx::kOptionText | gfx::kOptionDropImage);
  EXPECT_EQ(help.TextBlock, reinterpret_cast<const uint8_t*>(gfx::HelpText));
  EXPECT_EQ(help.DrawMode, 0);
  EXPECT_EQ(help.FillByte, 255);
  EXPECT_EQ(help.ColourIndex, 2);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.ColourTable[i], i == 2 ? 0x60 : 7) << i;
  EXPECT_EQ(gfx::Display().InTextMode, 1);
}

// The strings hold code page bytes, including values below 0x20 such as 0x11, 0x1A and 0x1B that
// are shown as glyphs. They must not be treated as control characters or as the end of a line.
TEST_F(Graphics, HelpTextsAreStoredWhole) {
  EXPECT_EQ(gfx::HelpText[3].view(), "<INS>   skift mellem overskriv og indsæt"_cp.view());
  EXPECT_EQ(gfx::HelpText[5].view().substr(0, 4), "<\x11\xC4>");
  EXPECT_EQ(gfx::HelpText[6].view().substr(0, 3), "<\x1B>");
  EXPECT_EQ(gfx::HelpText[7].view(), "<\x1A>     ryk markør en plads til højre"_cp.view());
}

// ---- Definition ----

TEST_F(Windows, DefineWindowPixelsAlignsToCellsAndClampsToTheScreen) {
  // Only x is aligned to cells. x1 rounds down to a multiple of 8, and the right edge is x2
  // rounded up to a multiple of 8, less 1: 13..100 becomes 8..103, 104 still ends at 103, but 105
  // ends at 111. Row is counted from the top edge, so y 9 gives (343 - 9) / 8 = 41.
  const struct {
    int16_t x1, x2, y1, y2;
    View view;
  } cases[] = {
      {13, 100, 0, 9, {8, 0, 95, 9, 1, 41, 11, 1}},
      {0, 104, 10, 10, {0, 10, 103, 0, 0, 41, 12, 0}},
      {0, 105, 336, 343, {0, 336, 111, 7, 0, 0, 13, 0}},
      {8, 8, 20, 20, {8, 20, 7, 0, 1, 40, 0, 0}},  // aligns to nothing: one cell
      {-20, 800, -5, 400, {0, 0, 719, 343, 0, 0, 89, 42}},
      {700, 719, 300, 343, {696, 300, 23, 43, 87, 0, 2, 5}},
  };
  for (const auto& c : cases) {
    WindowPtr w = nullptr;
    gfx::DefineWindowPixels(w, c.x1, c.x2, c.y1, c.y2);
    EXPECT_EQ(ViewOf(*w), c.view) << c.x1 << ".." << c.x2 << " x " << c.y1 << ".." << c.y2;
    EXPECT_EQ(gfx::Windows().HiddenList, w);
    EXPECT_EQ(w->WorldWidth, c.view.W);
    EXPECT_EQ(w->WorldHeight, c.view.H);
  }
}

TEST_F(Windows, DefineWindowClampsTheLastCellToTheScreen) {
  WindowPtr w = nullptr;
  gfx::DefineWindow(w, 10, 200, 5, 5);
  // Column 200 is cut to 89, so x runs from 80 to 719. Row 5 has its top line at 343 - 40 = 303
  // and its bottom line at 296.
  EXPECT_EQ(ViewOf(*w), (View{80, 296, 639, 7, 10, 5, 79, 0}));
  gfx::DefineWindow(w, -3, 4, -2, 50);  // cut at the left and top edges too
  EXPECT_EQ(ViewOf(*w), (View{0, 0, 39, 343, 0, 0, 4, 42}));
}

// The limits depend on the mode at the time of definition. Here they are 80 columns by 25 rows, so
// column 200 becomes 79 and row 30 becomes 24, which gives Cols 69 and Rows 19.
TEST_F(Graphics, DefineWindowInTextModeClampsToTheTextScreen) {
  WindowPtr w = nullptr;
  gfx::DefineWindow(w, 10, 200, 5, 30);
  EXPECT_EQ(ViewOf(*w), (View{80, 144, 559, 159, 10, 5, 69, 19}));
}

TEST_F(Windows, ANewWindowHasTheDefaultSettings) {
  WindowPtr w = nullptr;
  gfx::DefineWindowPixels(w, 0, 15, 0, 7);
  EXPECT_EQ(w->DrawMode, 255);
  EXPECT_EQ(w->FillByte, 0);
  EXPECT_EQ(w->ColourIndex, 0);
  EXPECT_EQ(w->Options, 0);
  EXPECT_TRUE(w->Title.empty());
  EXPECT_EQ(w->SaveArea, nullptr);
  EXPECT_EQ(w->SaveSize, 0);
  EXPECT_EQ(w->TextBlock, nullptr);
  EXPECT_EQ(w->WorldX, 0.0);
  EXPECT_EQ(w->WorldY, 0.0);
}

// The definition overwrites the handle without looking at its old value. A caller that wants the
// first window gone must dispose of it before reusing the variable.
TEST_F(Windows, DefiningIntoAHeldHandleLeavesTheOldWindowInItsList) {
  WindowPtr w = nullptr;
  gfx::DefineWindow(w, 0, 1, 0, 1);
  WindowPtr first = w;
  gfx::DefineWindow(w, 2, 3, 0, 1);
  EXPECT_NE(w, first);
  EXPECT_TRUE(gfx::InWindowList(gfx::Windows().HiddenList, first));
  EXPECT_TRUE(gfx::InWindowList(gfx::Windows().HiddenList, w));
}

TEST_F(Windows, BadRectanglesAndHandlesAreLibraryErrors) {
  // Code 7 stands for a bad rectangle, 3 for a handle that is not a window, and 0 for no error.
  // Disposing nil is allowed, and opening, closing or disposing an already disposed window does
  // nothing, yet setting the title of one is an error.
  const struct {
    const char* what;
    int code;
    std::function<void()> call;
  } cases[] = {
      {"x1 > x2", 7,
       [] {
         WindowPtr w;
         gfx::DefineWindowPixels(w, 10, 9, 0, 0);
       }},
      {"y1 > y2", 7,
       [] {
         WindowPtr w;
         gfx::DefineWindowPixels(w, 0, 0, 5, 4);
       }},
      {"right of the screen", 7,
       [] {
         WindowPtr w;
         gfx::DefineWindowPixels(w, 720, 800, 0, 0);
       }},
      {"left of the screen", 7,
       [] {
         WindowPtr w;
         gfx::DefineWindowPixels(w, -16, -9, 0, 0);
       }},
      {"above the screen", 7,
       [] {
         WindowPtr w;
         gfx::DefineWindowPixels(w, 0, 8, 344, 400);
       }},
      {"c1 > c2", 7,
       [] {
         WindowPtr w;
         gfx::DefineWindow(w, 5, 4, 0, 0);
       }},
      {"r1 > r2", 7,
       [] {
         WindowPtr w;
         gfx::DefineWindow(w, 0, 0, 3, 2);
       }},
      {"c1 past the clamped c2", 7,
       [] {
         // Only the right column is cut, to 89. The left one stays 95, so the pair is out of order
         // and is rejected instead of being moved onto the screen.
         WindowPtr w;
         gfx::DefineWindow(w, 95, 100, 0, 0);
       }},
      {"open nil", 3,
       [] {
         WindowPtr w = nullptr;
         gfx::OpenWindow(w);
       }},
      {"close nil", 3,
       [] {
         WindowPtr w = nullptr;
         gfx::CloseWindow(w);
       }},
      {"select nil", 3,
       [] {
         WindowPtr w = nullptr;
         gfx::SelectWindow(w);
       }},
      {"colours nil", 3,
       [] {
         WindowPtr w = nullptr;
         gfx::SetWindowColours(w, 0, 0);
       }},
      {"index nil", 3,
       [] {
         WindowPtr w = nullptr;
         gfx::SetWindowColourIndex(w, 1);
       }},
      {"title nil", 3,
       [] {
         WindowPtr w = nullptr;
         gfx::SetWindowTitle(w, "x");
       }},
      {"options nil", 3,
       [] {
         WindowPtr w = nullptr;
         gfx::SetWindowOptions(w, 1);
       }},
      {"dispose nil", 0,
       [] {
         WindowPtr w = nullptr;
         gfx::DisposeWindow(w);
       }},
      {"title of a disposed window", 3,
       [] {
         WindowPtr w;
         gfx::DefineWindow(w, 0, 1, 0, 1);
         gfx::DisposeWindow(w);
         gfx::SetWindowTitle(w, "x");
       }},
      {"open, close and dispose a disposed window", 0,
       [] {
         WindowPtr w;
         gfx::DefineWindow(w, 0, 1, 0, 1);
         gfx::DisposeWindow(w);
         gfx::OpenWindow(w);
         gfx::CloseWindow(w);
         gfx::DisposeWindow(w);
       }},
  };
  for (const auto& c : cases) {
    // Each case gets a freshly started library, so an error raised half way through one call
    // cannot affect the next.
    Boot();
    EnterGraphics();
    EXPECT_EQ(LibraryErrorOf(c.call), c.code) << c.what;
  }
}

TEST_F(Graphics, LineFramesNeedGraphicsMode) {
  EXPECT_EQ(LibraryErrorOf([] { gfx::DrawLineFrame(); }), 4);
  Boot();
  EXPECT_EQ(LibraryErrorOf([] {
              WindowPtr w;
              gfx::DefineWindow(w, 0, 3, 0, 3);
              gfx::SetWindowOptions(w, gfx::kOptionLineFrame);
              gfx::OpenWindow(w);
            }),
            4);
}

// Compares the predicted size with the heap's real growth. For 122..136 by 0..21 the window is two
// cells wide and 22 lines high, so its image takes 22 * (2 + 1) + 4 = 70 bytes on top of the
// record.
TEST_F(Windows, WindowBytesTellsWhatAWindowTakesOnceShown) {
  EnterGraphics();
  const struct {
    int16_t x1, x2, y1, y2;
  } cases[] = {{0, 0, 0, 0}, {122, 136, 0, 21}, {3, 339, 0, 186}, {700, 900, 300, 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x1);
    const std::size_t before = rt::HeapUsed();
    WindowPtr w = nullptr;
    gfx::DefineWindowPixels(w, c.x1, c.x2, c.y1, c.y2);
    gfx::OpenWindow(w);
    EXPECT_EQ(rt::HeapUsed() - before, std::size_t(gfx::WindowBytes(c.x1, c.x2, c.y1, c.y2)));
    EXPECT_EQ(gfx::WindowBytes(w), gfx::WindowBytes(c.x1, c.x2, c.y1, c.y2));
    gfx::CloseWindow(w);  // the image stays: the window has no option 2
    EXPECT_EQ(rt::HeapUsed() - before, std::size_t(gfx::WindowBytes(w)));
    gfx::DisposeWindow(w);
    EXPECT_EQ(rt::HeapUsed(), before);
  }
  // Sizes can be asked for without a valid rectangle or window. The answer is then 0 and not a
  // library error.
  EXPECT_EQ(gfx::WindowBytes(10, 5, 0, 0), 0);  // corners out of order define no window
  EXPECT_EQ(gfx::WindowBytes(nullptr), 0);
}

TEST_F(Windows, HeapRequestsAreTestedAgainstTheLargestFreeBlock) {
  constexpr int32_t kRecord = sizeof(gfx::WindowRec);
  constexpr int32_t kImage = 8 * 2 + 4;  // one cell: 8 rows of 1 + 1 bytes, and the header
  const struct {
    const char* what;
    // The room grows from case to case, so that a later request is the one to run short: the
    // record, then the image, then the buffer for the swap. Image and swap take 20 bytes each for
    // one cell, so the last case leaves the record plus 42 bytes.
    int32_t room;  // bytes left before the window is defined
    int code;
  } cases[] = {
      {"no room for the record", kRecord, 8},
      {"room for the record only", kRecord + 1, 8},
      {"room for the image but not the swap", kRecord + kImage + 1, 8},
      {"room for both", kRecord + 2 * kImage + 2, 0},
  };
  for (const auto& c : cases) {
    Boot();
    EnterGraphics();
    // The budget is set after start-up and counted from what is already in use, so room is exactly
    // what remains for the calls below.
    rt::SetHeapBudget(rt::HeapUsed() + std::size_t(c.room));
    EXPECT_EQ(LibraryErrorOf([] {
                WindowPtr w;
                gfx::DefineWindow(w, 0, 0, 0, 0);
                gfx::OpenWindow(w);
                gfx::CloseWindow(w);
              }),
              c.code)
        << c.what;
  }
}

// ---- Stacking ----

TEST_F(Windows, RaisingACoveredWindowLaysItsOwnImageOnTop) {
  Background(7, 5);
  WindowPtr a = Open(0, 3, 0, 2, kFillA);
  // Painted while a is still uncovered. The cell then disappears under b and must come back from
  // saved pixels when a is raised, since nothing redraws it.
  MarkCell(3, 1, kMarkHash);
  WindowPtr b = Open(2, 5, 1, 3, kFillB);
  MarkCell(2, 2, kMarkStar);
  MarkCell(5, 3, kMarkStar);
  EXPECT_EQ(Map(7, 5), R"(
AAAAxxx
AABBBBx
AA*BBBx
xxBBB*x
xxxxxxx
)");
  // Raising swaps a's hidden cells with b's pixels over them. Cells (2,1) to (3,2) change hands,
  // and b's star at (2,2) goes under a instead of being lost.
  gfx::OpenWindow(a);
  EXPECT_EQ(Map(7, 5), R"(
AAAAxxx
AAA#BBx
AAAABBx
xxBBB*x
xxxxxxx
)");
  EXPECT_EQ(VisibleOrder(), (std::vector<WindowPtr>{a, b}));
  EXPECT_EQ(gfx::Windows().CurrentWindow, a);

  // Closing must give the shared cells back to b, with its star at (2,2), and the rest of a to the
  // ground. The selection moves to the new top window.
  gfx::CloseWindow(a);
  EXPECT_EQ(Map(7, 5), R"(
xxxxxxx
xxBBBBx
xx*BBBx
xxBBB*x
xxxxxxx
)");
  EXPECT_EQ(gfx::Windows().CurrentWindow, b);
}

// With no overlap there are no pixels to exchange, so the bitmap must stay byte for byte the same
// while a moves to the head of the list.
TEST_F(Windows, RaisingAnUncoveredWindowOnlyReordersTheList) {
  Background(6, 3);
  WindowPtr a = Open(0, 1, 0, 1, kFillA);
  WindowPtr b = Open(3, 4, 0, 1, kFillB);
  const std::vector<uint8_t> before = Bitmap();
  gfx::OpenWindow(a);
  EXPECT_TRUE(Bitmap() == before);
  EXPECT_EQ(VisibleOrder(), (std::vector<WindowPtr>{a, b}));
}

TEST_F(Windows, ClosingAWindowUnderTwoCoversKeepsTheCovers) {
  Background(7, 5);
  WindowPtr a = Open(0, 3, 0, 2, kFillA);
  WindowPtr b = Open(2, 5, 1, 3, kFillB);
  MarkCell(3, 1, kMarkStar);
  WindowPtr c = Open(0, 2, 2, 4, kFillC);
  MarkCell(1, 2, kMarkHash);
  EXPECT_EQ(Map(7, 5), R"(
AAAAxxx
AAB*BBx
C#CBBBx
CCCBBBx
CCCxxxx
)");
  // The ground under a has to reach the screen only where neither b nor c lies over it. The cells
  // they cover, marks included, must look untouched afterwards.
  gfx::CloseWindow(a);
  EXPECT_EQ(Map(7, 5), R"(
xxxxxxx
xxB*BBx
C#CBBBx
CCCBBBx
CCCxxxx
)");
  EXPECT_EQ(VisibleOrder(), (std::vector<WindowPtr>{c, b}));

  // Closing it again changes nothing but the selection.
  const std::vector<uint8_t> before = Bitmap();
  // b is selected first so that the change of selection can be seen: closing a hidden window still
  // selects the head of the visible list, which is c.
  gfx::SelectWindow(b);
  gfx::CloseWindow(a);
  EXPECT_TRUE(Bitmap() == before);
  EXPECT_EQ(gfx::Windows().CurrentWindow, c);
}

TEST_F(Windows, PeelingReachesPastThirtyTwoCoveringWindows) {
  // More than 32 covers, each one column wide over columns 0 to 39 and sharing row 1 with a.
  // Columns 40 to 49 stay uncovered as a control.
  constexpr int kCovers = 40;
  Background(50, 3);
  WindowPtr a = Open(0, 49, 0, 1, kFillA);
  std::vector<WindowPtr> covers;
  for (int i = 0; i < kCovers; ++i)
    covers.push_back(Open(int16_t(i), int16_t(i), 1, 2, uint8_t(i + 1)));
  auto cell = [&](int col, int row) { return Cell(8 * col, MaxY() - 8 * row - 7); };
  auto filled = [](uint8_t v) { return std::vector<uint8_t>(8, v); };

  // Raising a takes row 1 from all 40 covers but must leave their row 2 alone, where cover i still
  // shows the byte i + 1.
  gfx::OpenWindow(a);
  for (int col = 0; col < 50; ++col) {
    EXPECT_EQ(cell(col, 1), filled(kFillA)) << col;
    if (col < kCovers) {
      EXPECT_EQ(cell(col, 2), filled(uint8_t(col + 1))) << col;
    }
  }
  // Row 1 must return to the right cover column by column, and to the ground from column 40 on.
  // Mixing up the order in which covers are peeled off and laid back would show here.
  gfx::CloseWindow(a);
  for (int col = 0; col < 50; ++col) {
    EXPECT_EQ(cell(col, 0), filled(kBackground)) << col;
    EXPECT_EQ(cell(col, 1), filled(col < kCovers ? uint8_t(col + 1) : kBackground)) << col;
  }
  EXPECT_EQ(VisibleOrder().size(), std::size_t(kCovers));
}

TEST_F(Windows, ReopeningLaysBackTheImageUnlessOption2DroppedIt) {
  struct Case {
    uint8_t options;
    bool redrawn;
  } cases[] = {{gfx::kOptionLineFrame, false},
               {gfx::kOptionLineFrame | gfx::kOptionDropImage, true}};
  for (const Case& c : cases) {
    Boot();
    EnterGraphics();
    Background(4, 3);
    WindowPtr w = nullptr;
    gfx::DefineWindow(w, 0, 2, 0, 1);
    gfx::SetWindowOptions(w, c.options);
    gfx::OpenWindow(w);
    MarkCell(1, 1, kMarkStar);  // inside the frame
    MarkCell(0, 0, kMarkHash);  // over the frame's corner
    gfx::CloseWindow(w);
    EXPECT_EQ(Map(4, 3), "\nxxxx\nxxxx\nxxxx\n");
    // While a window is open its save area holds what lies under it, and closing swaps that for
    // the window's own image. With option 2 the image is freed instead, so the next opening has to
    // clear and redraw.
    EXPECT_EQ(w->SaveArea == nullptr, c.redrawn);
    gfx::OpenWindow(w);
    SCOPED_TRACE(int(c.options));
    if (c.redrawn) {
      EXPECT_EQ(Picture(0, MaxY(), 24, 3),
                "\n########################\n#......................#"
                "\n#......................#\n");
      // The mark is gone; the frame's bottom line runs through this cell's lowest row.
      EXPECT_EQ(Picture(8, MaxY() - 8, 8, 8), R"(
........
........
........
........
........
........
........
########
)");
    } else {
      EXPECT_EQ(Map(4, 3), "\n#??x\n?*?x\nxxxx\n");
    }
  }
}

TEST_F(Windows, DisposingFreesTheWindowAndLaysBackWhatLayUnder) {
  Background(6, 4);
  const std::size_t used = rt::HeapUsed();
  WindowPtr a = Open(0, 3, 0, 2, kFillA);
  WindowPtr b = Open(2, 5, 1, 3, kFillB);
  WindowPtr a_handle = a;
  // a is disposed of while b partly covers it, so this takes the same path as closing under a
  // cover, after which the memory is released.
  gfx::DisposeWindow(a);
  EXPECT_EQ(Map(6, 4), R"(
xxxxxx
xxBBBB
xxBBBB
xxBBBB
)");
  // Since the caller's pointer is not cleared, a disposed window is recognised by its absence from
  // both lists. The second DisposeWindow below relies on that.
  EXPECT_EQ(a, a_handle);  // the handle keeps its value
  EXPECT_FALSE(gfx::InWindowList(gfx::Windows().VisibleList, a));
  EXPECT_FALSE(gfx::InWindowList(gfx::Windows().HiddenList, a));
  EXPECT_EQ(gfx::Windows().CurrentWindow, b);
  gfx::DisposeWindow(a);  // no longer a window: nothing
  gfx::DisposeWindow(b);
  EXPECT_EQ(Map(6, 4), "\nxxxxxx\nxxxxxx\nxxxxxx\nxxxxxx\n");
  EXPECT_EQ(rt::HeapUsed(), used);
  // With no visible window left, the selection falls back to the screen window.
  EXPECT_EQ(gfx::Windows().CurrentWindow, gfx::Windows().ScreenWindow);
}

// The screen window takes no place in the visible list, so selecting it cannot cover or reorder
// the others.
TEST_F(Windows, OpeningTheScreenWindowOnlySelectsIt) {
  WindowPtr a = Open(0, 1, 0, 1, kFillA);
  gfx::OpenWindow(gfx::Windows().ScreenWindow);
  EXPECT_EQ(gfx::Windows().CurrentWindow, gfx::Windows().ScreenWindow);
  EXPECT_EQ(VisibleOrder(), (std::vector<WindowPtr>{a}));
}

// W and H are inclusive offsets, so X 0 with W 15 reaches pixel 15 and meets a window starting at
// 15 but not one starting at 16. Both directions must overlap, and the order of the arguments must
// not matter.
TEST(Overlap, ClosedIntervalsInBothDirections) {
  const struct {
    const char* what;
    gfx::Viewport a, b;
    bool overlap;
  } cases[] = {
      {"one shared pixel column", {0, 0, 15, 7}, {15, 0, 15, 7}, true},
      {"side by side", {0, 0, 15, 7}, {16, 0, 15, 7}, false},
      {"one shared corner pixel", {0, 0, 15, 7}, {15, 7, 8, 8}, true},
      {"apart in y only", {0, 0, 15, 7}, {0, 8, 15, 7}, false},
      {"one inside the other", {0, 0, 100, 100}, {8, 8, 7, 7}, true},
  };
  for (const auto& c : cases) {
    gfx::WindowRec a, b;
    a.View = c.a;
    b.View = c.b;
    EXPECT_EQ(gfx::WindowsOverlap(a, b), c.overlap) << c.what;
    EXPECT_EQ(gfx::WindowsOverlap(b, a), c.overlap) << c.what;
  }
}

TEST_F(Graphics, SaveAreaSizeHasASpareCellPerLine) {
  const gfx::WindowRec& screen = *gfx::Windows().ScreenWindow;
  const gfx::WindowRec& help = *gfx::Windows().HelpWindow;
  // Text mode stores two bytes a cell, with one spare column and one spare row: 10 + 1 rows of 43
  // + 1 cells, and a header of 4 bytes, 972 in all.
  EXPECT_EQ(gfx::SaveAreaSize(help), (9 + 2) * (42 + 2) * 2 + 4);  // text mode
  EnterGraphics();
  // In graphics a line of 90 cells takes 91 bytes, so the full screen needs 344 * 91 + 4 = 31308.
  EXPECT_EQ(gfx::SaveAreaSize(screen), 31308);
  EXPECT_EQ(gfx::SaveAreaSize(help), 80 * (43 + 1) + 4);
}

TEST_F(Windows, AFirstImageIsTheSaveOfTheRectangleWithItsSpareCellsZero) {
  // Whatever the heap block held before, the image is the rectangle's save and zeros after it.
  for (auto [c1, c2, r1, r2] : {std::array{0, 89, 0, 42}, {3, 9, 2, 5}, {85, 95, 40, 50}}) {
    SCOPED_TRACE(testing::Message() << c1 << ".." << c2 << " x " << r1 << ".." << r2);
    // A pattern in which neighbouring bytes differ, so an image taken from a shifted position or
    // with the wrong line length does not match.
    for (int i = 0; i < m.GraphicsBytes(); ++i) gfx::Display().Bitmap[i] = uint8_t(i * 29 + 3);
    std::vector<void*> dirty;  // leave freed blocks of non-zero bytes for the image to reuse
    for (int k = 0; k < 4; ++k) {
      // 40000 bytes is more than the largest image here, 31308, so any of these blocks could be
      // handed out again for it.
      dirty.push_back(rt::GetMem(40000));
      std::fill_n(static_cast<uint8_t*>(dirty.back()), 40000, uint8_t(0xA5));
    }
    for (void* p : dirty) rt::FreeMem(p, 40000);
    WindowPtr w = nullptr;
    gfx::DefineWindow(w, int16_t(c1), int16_t(c2), int16_t(r1), int16_t(r2));
    const gfx::Viewport v = w->View;
    std::vector<uint8_t> want(gfx::SaveAreaSize(*w), 0);
    // Has to be taken before OpenWindow, which saves these same pixels and then draws over them.
    // The vector starts as zeros, so bytes the save does not write are expected to be zero in the
    // window's image too.
    gfx::SaveGraphicsBlock(want.data(), v.X, v.Y, v.W, v.H);
    gfx::OpenWindow(w);
    ASSERT_EQ(w->SaveSize, want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), w->SaveArea));
    gfx::DisposeWindow(w);
  }
}

// ---- Selection ----

TEST_F(Windows, SettingsReachTheDrawingStateAtTheNextSelection) {
  WindowPtr screen = gfx::Windows().ScreenWindow;
  // The screen window is already current, yet the drawing state keeps its old values until the
  // window is selected again, here by opening it.
  gfx::SetWindowColours(screen, 0, 7);
  EXPECT_EQ(gfx::Drawing().DrawMode, 255);
  gfx::OpenWindow(screen);
  EXPECT_EQ(gfx::Drawing().DrawMode, 0);
  EXPECT_EQ(gfx::Drawing().FillByte, 7);
}

TEST_F(Windows, OnlyTheSpareWordsAreWrittenBackOnSelection) {
  WindowPtr a = nullptr, b = nullptr;
  gfx::DefineWindow(a, 0, 1, 0, 1);
  gfx::DefineWindow(b, 2, 3, 0, 1);
  gfx::SelectWindow(a);
  // Both values are changed in the drawing state only. Selecting b copies the spare word back into
  // a's record, while the draw mode is dropped and reloaded from the record when a is selected
  // again.
  gfx::Drawing().SpareWord[1] = 42;
  gfx::Drawing().DrawMode = 0;
  gfx::SelectWindow(b);
  EXPECT_EQ(a->SpareWord[1], 42);
  EXPECT_EQ(a->DrawMode, 255);
  gfx::SelectWindow(a);
  EXPECT_EQ(gfx::Drawing().SpareWord[1], 42);
  EXPECT_EQ(gfx::Drawing().DrawMode, 255);
}

TEST_F(Windows, TheDrawingStateHoldsEightyCharactersOfTheTitle) {
  WindowPtr w = nullptr;
  gfx::DefineWindow(w, 0, 1, 0, 1);
  // Cut twice: to 100 characters in the window's record, and to 80 when selection copies the title
  // to the drawing state.
  gfx::SetWindowTitle(w, std::string(120, 't'));
  EXPECT_EQ(w->Title.size(), 100u);
  gfx::SelectWindow(w);
  EXPECT_EQ(gfx::Drawing().Title.size(), 80u);
}

// ---- Frames ----

TEST_F(Windows, ALineFrameWithTitleBarLeavesTwelveRowsAboveTextRowZero) {
  SetGlyph('A', gt::kGlyphA);
  WindowPtr w = nullptr;
  gfx::DefineWindow(w, 2, 5, 1, 3);  // x 16..47, y 312..335
  gfx::SetWindowTitle(w, "A");
  gfx::SetWindowOptions(w, gfx::kOptionLineFrame);
  gfx::OpenWindow(w);
  EXPECT_EQ(Picture(16, 335, 32, 24), R"(
................................
.##############################.
.#########....#################.
.#########.##.#################.
.#########....#################.
.#########.##.#################.
.#########.##.#################.
.##############################.
.##############################.
................................
################################
#..............................#
#..............................#
#..............................#
#..............................#
#..............................#
#..............................#
#..............................#
#..............................#
#..............................#
#..............................#
#..............................#
#..............................#
################################
)");
  // The title band takes 10 rows, the frame line one and a gap one, so the drawing area's top is
  // 335 - 12 = 323. With the bottom line that makes 13 rows, and H falls from 23 to 10.
  EXPECT_EQ(DrawingView(), (View{17, 313, 29, 10, 2, 1, 3, 2}));
  EXPECT_EQ(w->Insets.H, -13);
  gfx::WriteText(0, 0, "A");
  // Text row 0 covers y 316..323: its top row is 12 below the window's top row, 335.
  EXPECT_EQ(Shown(24, 316, 1), "A");
}

TEST_F(Windows, ATitleBarAndLineFrameStayInsideAWindowLowerThanTheBar) {
  WindowPtr w = nullptr;
  // The band wants 10 rows but has only y 100 to 106. It is cut at the bottom, which must not
  // spill into the line at y 99.
  gfx::DefineWindowPixels(w, 8, 23, 100, 106);  // 7 rows
  gfx::SetWindowTitle(w, "A");
  gfx::SetWindowOptions(w, gfx::kOptionLineFrame);
  gfx::OpenWindow(w);
  // The band's outline is cleared and its title has no room; no frame is left to draw.
  EXPECT_EQ(Picture(0, 108, 32, 10), R"(
................................
................................
................................
.........##############.........
.........##############.........
.........##############.........
.........##############.........
.........##############.........
.........##############.........
................................
)");
}

TEST_F(Windows, ALineFrameWithoutTitleInsetsOnePixel) {
  WindowPtr w = nullptr;
  gfx::DefineWindowPixels(w, 0, 15, 0, 5);
  // Selecting is enough for DrawLineFrame, which draws at the current window's area without the
  // window being open.
  gfx::SelectWindow(w);
  gfx::DrawLineFrame();
  EXPECT_EQ(Picture(0, 5, 16, 6), R"(
################
#..............#
#..............#
#..............#
#..............#
################
)");
  // The pixel area loses one on every side, so W goes from 15 to 13 and H from 5 to 3. The cell
  // fields stay as defined.
  EXPECT_EQ(DrawingView(), (View{1, 1, 13, 3, 0, 42, 1, 0}));
}

TEST_F(Windows, ABoxFrameInGraphicsPutsText0AtTheFirstInteriorCell) {
  WindowPtr w = nullptr;
  gfx::DefineWindow(w, 2, 6, 1, 4);
  gfx::SetWindowTitle(w, "AB");
  gfx::SetWindowOptions(w, gfx::kOptionBoxFrame);
  gfx::OpenWindow(w);
  gfx::WriteText(0, 0, "x");
  // Lowest pixel line of text rows 1, 2 and 4: row r starts at MaxY() - 8 * r and ends 7 lines
  // below.
  const int row1 = MaxY() - 15, row2 = MaxY() - 23, row4 = MaxY() - 39;
  // The literal is split because a hex escape takes in every hex digit that follows, so "\xCDAB"
  // would be read as one number.
  EXPECT_EQ(Shown(16, row1, 5),
            "\xC9\xCD"
            "AB\xBB");
  EXPECT_EQ(Shown(16, row2, 5), "\xBAx  \xBA");
  EXPECT_EQ(Shown(16, row4, 5), "\xC8\xCD\xCD\xCD\xBC");
  // A box frame uses up whole cells. Columns 2 to 6 shrink to 3 to 5 and rows 1 to 4 to 2 and 3,
  // so x runs from 24 to 47.
  EXPECT_EQ(DrawingView(), (View{24, 312, 23, 15, 3, 2, 2, 1}));
}

// ---- Text mode ----

TEST_F(Graphics, ABoxFrameInTextModeCentresAndCutsTheTitle) {
  // The title is centred on the top line, with an odd spare cell going to the left: "AB" in five
  // cells starts at the third. Five characters replace the corners too, and longer titles are cut
  // to the window's width.
  const struct {
    const char* title;
    const char* top;
  } cases[] = {
      {"", "\xC9\xCD\xCD\xCD\xBB"},
      {"AB",
       "\xC9\xCD"
       "AB\xBB"},
      {"ABC",
       "\xC9"
       "ABC\xBB"},
      {"ABCDE", "ABCDE"},
      {"ABCDEFG", "ABCDE"},
  };
  for (const auto& c : cases) {
    Boot();
    WindowPtr w = nullptr;
    gfx::DefineWindow(w, 2, 6, 1, 4);
    gfx::SetWindowTitle(w, c.title);
    gfx::SetWindowOptions(w, gfx::kOptionBoxFrame);
    gfx::OpenWindow(w);
    gfx::WriteText(0, 0, "x");
    SCOPED_TRACE(c.title);
    // Reads one cell beyond the window on either side, so a title or frame that runs over the edge
    // is caught.
    EXPECT_EQ(TextAt(1, 1, 7), std::string(" ") + c.top + " ");
    EXPECT_EQ(TextAt(1, 2, 7), " \xBAx  \xBA ");
    EXPECT_EQ(TextAt(1, 3, 7), " \xBA   \xBA ");
    EXPECT_EQ(TextAt(1, 4, 7), " \xC8\xCD\xCD\xCD\xBC ");
    EXPECT_EQ(TextRow(5), "");
  }
}

TEST_F(Graphics, ABoxFrameOnOneCellStaysInsideIt) {
  WindowPtr w = nullptr;
  gfx::DefineWindow(w, 3, 3, 2, 2);
  gfx::SetWindowTitle(w, "Title");
  gfx::SetWindowOptions(w, gfx::kOptionBoxFrame);
  gfx::OpenWindow(w);
  gfx::WriteText(0, 0, "x");  // the interior is empty
  EXPECT_EQ(TextRow(1), "");
  // All four corners fall on one cell, and the one drawn last, the bottom left, remains.
  EXPECT_EQ(TextRow(2), "   \xC8");  // the bottom line overwrites the top one
  EXPECT_EQ(TextRow(3), "");
}

TEST_F(Graphics, TheHelpWindowShowsItsTextInsideABoxFrame) {
  gfx::OpenWindow(gfx::Windows().HelpWindow);
  // Joined by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
  auto join = [](std::initializer_list<std::string_view> parts) {
    std::string s;
    for (std::string_view p : parts) s.append(p);
    return s;
  };
  const std::string rule(41, '\xCD');
  EXPECT_EQ(TextAt(37, 0, 43), join({"\xC9", rule, "\xBB"}));
  // Eight lines fill the interior exactly: 10 rows less the top and bottom lines, each padded to
  // 41 columns.
  for (int i = 0; i < 8; ++i) {
    const std::string_view line = gfx::HelpText[i].view();
    EXPECT_EQ(TextAt(37, 1 + i, 43),
              join({"\xBA", line, std::string(41 - line.size(), ' '), "\xBA"}))
        << i;
  }
  EXPECT_EQ(TextAt(37, 9, 43), join({"\xC8", rule, "\xBC"}));
  EXPECT_EQ(TextRow(10), "");

  gfx::CloseWindow(gfx::Windows().HelpWindow);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(TextRow(r), "") << r;
  EXPECT_EQ(gfx::Windows().HelpWindow->SaveArea, nullptr);  // option 2
}

// The help window has draw mode 0 and fill byte 255, so in graphics its text appears as clear
// pixels on a set ground and is read back inverted.
TEST_F(Windows, TheHelpWindowDrawsInvertedOnASetGround) {
  gfx::OpenWindow(gfx::Windows().HelpWindow);
  const int row1 = MaxY() - 15;
  EXPECT_EQ(Shown(304, row1, 6, /*inverted=*/true), "<HOME>");
  EXPECT_EQ(Shown(296, row1, 1, /*inverted=*/true), "\xBA");
  EXPECT_EQ(Shown(600, row1, 1, /*inverted=*/true), " ");  // erased to all-set
  gfx::CloseWindow(gfx::Windows().HelpWindow);
  EXPECT_EQ(Picture(296, MaxY(), 344, 80), Blank(344, 80));
}

TEST_F(Graphics, TextModeWindowsStackLikeGraphicsOnes) {
  gfx::WriteTextAt(0, 0, "..........");
  gfx::WriteTextAt(0, 1, "..........");
  WindowPtr a = nullptr, b = nullptr;
  gfx::DefineWindow(a, 0, 3, 0, 1);
  gfx::OpenWindow(a);
  // WriteText counts from the current window's corner, unlike WriteTextAt, which is used here for
  // the ground before any window is opened.
  gfx::WriteText(0, 0, "AAAA");
  gfx::WriteText(0, 1, "AAAA");
  gfx::DefineWindow(b, 2, 5, 1, 2);
  gfx::OpenWindow(b);
  gfx::WriteText(0, 0, "BBBB");
  gfx::WriteText(0, 1, "BBBB");
  EXPECT_EQ(TextRow(0), "AAAA......");
  EXPECT_EQ(TextRow(1), "AABBBB....");
  EXPECT_EQ(TextRow(2), "  BBBB");
  gfx::OpenWindow(a);
  EXPECT_EQ(TextRow(1), "AAAABB....");
  // The save areas now hold characters instead of pixels, but the exchange is the same: b gets
  // columns 2 and 3 of row 1 back, and the dots return elsewhere.
  gfx::CloseWindow(a);
  EXPECT_EQ(TextRow(0), "..........");
  EXPECT_EQ(TextRow(1), "..BBBB....");
  gfx::DisposeWindow(b);
  EXPECT_EQ(TextRow(1), "..........");
  EXPECT_EQ(TextRow(2), "");
}

}  // namespace
