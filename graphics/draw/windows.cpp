// Windows: definition, settings, the shown and hidden lists, selection, the exchange of a
// window's rectangle with its saved image, peeling of overlapping windows, frames, and the
// library's start.

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "fontlib/fonts/fonts.h"
#include "graphics/display/display.h"
#include "graphics/display/errors.h"
#include "graphics/draw/graphics.h"
#include "graphics/draw/internal.h"
#include "runtime/cp865.h"
#include "runtime/heap.h"

namespace gfx {

static_assert(sizeof(rt::PString<40>) == 41, "HelpText is read as texts of 41 bytes");

const rt::PString<40> HelpText[8] = {
    rt::PString<40>("<HOME>  markør til tekststart"_cp.view()),
    rt::PString<40>("<END>   markør til tekstslut"_cp.view()),
    rt::PString<40>("<DEL>   slet tegn på markørens plads"_cp.view()),
    rt::PString<40>("<INS>   skift mellem overskriv og indsæt"_cp.view()),
    rt::PString<40>("<^Y>    slet linie fra markørens plads"_cp.view()),
    // The system font shows 0x11 0xC4 as a left-pointing arrow with a tail, 0x1B and 0x1A
    // as arrows.
    rt::PString<40>("<◄─>    slet tegn til venstre FOR markør"_cp.view()),
    rt::PString<40>("<←>     ryk markør en plads til venstre"_cp.view()),
    rt::PString<40>("<→>     ryk markør en plads til højre"_cp.view()),
};

namespace {

WindowState g_windows;

constexpr uint8_t kBoxTopLeft = 0xC9, kBoxHorizontal = 0xCD, kBoxTopRight = 0xBB;
constexpr uint8_t kBoxVertical = 0xBA, kBoxBottomLeft = 0xC8, kBoxBottomRight = 0xBC;

bool InTextMode() {
  return Display().InTextMode != 0;
}

// A window the library holds: the screen window or one in either list. A disposed handle
// keeps its old address and must not be written through.
bool IsWindow(const WindowRec* w) {
  const WindowState& s = g_windows;
  return w != nullptr &&
         (w == s.ScreenWindow || InWindowList(s.VisibleList, w) || InWindowList(s.HiddenList, w));
}

WindowRec& Checked(WindowPtr w) {
  if (!IsWindow(w)) LibraryError(ErrorCode::NoWindow);
  return *w;
}

WindowRec& Current() {
  if (g_windows.CurrentWindow == nullptr) LibraryError(ErrorCode::NoWindow);
  return *g_windows.CurrentWindow;
}

void Select(WindowRec& w) {
  WindowState& s = g_windows;
  DrawingState& d = Drawing();
  if (s.CurrentWindow != nullptr) {
    s.CurrentWindow->SpareWord[0] = d.SpareWord[0];
    s.CurrentWindow->SpareWord[1] = d.SpareWord[1];
  }
  const Viewport& v = w.View;
  const Viewport& in = w.Insets;
  auto add = [](int16_t a, int16_t b) { return static_cast<int16_t>(a + b); };
  d.X = add(v.X, in.X);
  d.Y = add(v.Y, in.Y);
  d.W = add(v.W, in.W);
  d.H = add(v.H, in.H);
  d.Col = add(v.Col, in.Col);
  d.Row = add(v.Row, in.Row);
  d.Cols = add(v.Cols, in.Cols);
  d.Rows = add(v.Rows, in.Rows);
  d.WorldX = w.WorldX;
  d.WorldY = w.WorldY;
  d.WorldWidth = w.WorldWidth;
  d.WorldHeight = w.WorldHeight;
  d.SpareWord[0] = w.SpareWord[0];
  d.SpareWord[1] = w.SpareWord[1];
  d.DrawMode = w.DrawMode;
  d.FillByte = w.FillByte;
  d.ColourIndex = w.ColourIndex;
  d.Title = w.Title;  // the first 80 characters
  s.CurrentWindow = &w;
}

void SelectTopOrScreen() {
  WindowState& s = g_windows;
  WindowPtr top = s.VisibleList != nullptr ? s.VisibleList : s.ScreenWindow;
  if (top != nullptr) Select(*top);
}

// ---- Heap blocks, each after the largest-free-block test ----

WindowRec* NewRecord() {
  if (rt::MaxAvail() <= static_cast<int32_t>(sizeof(WindowRec)))
    LibraryError(ErrorCode::OutOfMemory);
  return new (rt::GetMem(sizeof(WindowRec))) WindowRec{};
}

void FreeRecord(WindowRec* w) {
  w->~WindowRec();
  rt::FreeMem(w, sizeof(WindowRec));
}

uint8_t* NewImage(uint16_t size) {
  if (size >= rt::MaxAvail()) LibraryError(ErrorCode::OutOfMemory);
  return static_cast<uint8_t*>(rt::GetMem(size));
}

void FreeSaveArea(WindowRec& w) {
  if (w.SaveArea != nullptr) rt::FreeMem(w.SaveArea, w.SaveSize);
  w.SaveArea = nullptr;
  w.SaveSize = 0;
}

// ---- Images ----

void SaveScreenInto(const WindowRec& w) {
  const Viewport& v = w.View;
  if (InTextMode())
    SaveTextBlock(w.SaveArea, v.Col, v.Row, v.Cols, v.Rows);
  else
    SaveGraphicsBlock(w.SaveArea, v.X, v.Y, v.W, v.H);
}

void RestoreScreenFrom(const WindowRec& w, const uint8_t* block, std::size_t size) {
  const Viewport& v = w.View;
  if (InTextMode())
    detail::RestoreTextWithin(block, size, v.Col, v.Row, v.Cols, v.Rows);
  else
    detail::RestoreGraphicsWithin(block, size, v.X, v.Y, v.W, v.H);
}

void SaveUnderWindow(WindowRec& w) {
  if (w.SaveArea == nullptr) {
    const uint16_t size = SaveAreaSize(w);
    if (InTextMode()) {
      w.SaveArea = NewImage(size);
    } else {
      // The save writes the header and the rectangle's rows of cells; only the room after them
      // (a cell a row that the image's size allows for) is cleared here, so the image is the
      // zero-filled block's byte for byte without a second pass over it.
      if (size >= rt::MaxAvail()) LibraryError(ErrorCode::OutOfMemory);
      w.SaveArea = static_cast<uint8_t*>(rt::GetMemUnfilled(size));
      const Viewport& v = w.View;
      const std::size_t saved = 4 + std::size_t(std::max((v.W + 7) / 8, 0)) * std::size_t(v.H + 1);
      std::fill(w.SaveArea + std::min<std::size_t>(saved, size), w.SaveArea + size, uint8_t{0});
    }
    w.SaveSize = size;
  }
  SaveScreenInto(w);
}

// Exchanges the window's rectangle on the screen with its saved image: hides a shown window,
// shows a hidden one; a window without an image is shown for the first time, on a cleared area.
// `dropping`: the image is freed next, so the window's pixels the exchange would keep in it are
// never read, and laying the image back is the whole of it.
void SwapWindowImage(WindowRec& w, bool dropping = false) {
  if (w.SaveArea == nullptr) {
    SaveUnderWindow(w);
    Select(w);
    EraseWindow();
    return;
  }
  const uint16_t size = SaveAreaSize(w);
  // Exchanging in place gives what the copy through a temporary block gives; the temporary's
  // largest-free-block test stays, so a short heap fails here exactly as it would.
  if (!InTextMode() && w.SaveSize >= size) {
    if (size >= rt::MaxAvail()) LibraryError(ErrorCode::OutOfMemory);
    const Viewport& v = w.View;
    if (dropping) {
      detail::RestoreGraphicsWithin(w.SaveArea, size, v.X, v.Y, v.W, v.H);
      return;
    }
    if (detail::SwapGraphicsWithin(w.SaveArea, w.SaveSize, v.X, v.Y, v.W, v.H)) return;
  }
  uint8_t* temp = NewImage(size);
  std::copy_n(w.SaveArea, std::min(size, w.SaveSize), temp);
  if (w.SaveSize < size) {
    // An image made in the other display mode is smaller than this mode's rectangle needs.
    FreeSaveArea(w);
    w.SaveArea = NewImage(size);
    w.SaveSize = size;
  }
  SaveScreenInto(w);
  RestoreScreenFrom(w, temp, size);
  rt::FreeMem(temp, size);
}

// Removes w from the list. With peel, every window above w that overlaps it is hidden first
// and, once w itself is hidden too, laid back on in its old order; returns whether any was.
bool UnlinkWindow(WindowPtr& list, WindowRec& w, bool peel) {
  std::vector<WindowRec*> peeled;
  WindowPtr* link = &list;
  while (*link != nullptr && *link != &w) {
    WindowRec& above = **link;
    if (peel && WindowsOverlap(above, w)) {
      SwapWindowImage(above);
      peeled.push_back(&above);
    }
    link = &above.Next;
  }
  const bool any = !peeled.empty();
  if (any) {
    peeled.push_back(&w);
    for (auto it = peeled.rbegin(); it != peeled.rend(); ++it) SwapWindowImage(**it);
  }
  if (*link == &w) *link = w.Next;
  w.Next = nullptr;
  return any;
}

void PushFront(WindowPtr& list, WindowRec& w) {
  w.Next = list;
  list = &w;
}

// Hides a shown window, peeling the windows above it that overlap it; `dropping` as for
// SwapWindowImage.
void HideShown(WindowRec& w, bool dropping) {
  if (!UnlinkWindow(g_windows.VisibleList, w, true)) SwapWindowImage(w, dropping);
}

int FloorToCell(int v) {
  return v & ~7;
}

// The rectangle a window of these pixel corners covers: whole 8-pixel cells across, cut to the
// screen. False when the corners are out of order or nothing of it is on the screen.
bool AlignCorners(int& x1, int& x2, int& y1, int& y2) {
  const DisplayState& disp = Display();
  if (x1 > x2 || y1 > y2) return false;
  x1 = FloorToCell(x1);
  x2 = FloorToCell(x2 + 7) - 1;
  // x1 = x2 on a cell boundary aligns to nothing; such a window is one cell wide.
  if (x2 < x1) x2 = x1 + 7;
  x1 = std::max(x1, 0);
  x2 = std::min<int>(x2, disp.MaxX);
  y1 = std::max(y1, 0);
  y2 = std::min<int>(y2, disp.MaxY);
  return x1 <= x2 && y1 <= y2;
}

WindowRec& DefinePixels(WindowPtr& handle, int x1, int x2, int y1, int y2) {
  const DisplayState& disp = Display();
  if (!AlignCorners(x1, x2, y1, y2)) LibraryError(ErrorCode::WindowCorners);

  WindowRec* w = NewRecord();
  handle = w;
  Viewport& v = w->View;
  v.X = static_cast<int16_t>(x1);
  v.Y = static_cast<int16_t>(y1);
  v.W = static_cast<int16_t>(x2 - x1);
  v.H = static_cast<int16_t>(y2 - y1);
  v.Col = static_cast<int16_t>(x1 / 8);
  v.Row = static_cast<int16_t>((disp.MaxY - y2) / 8);  // the text row of the top edge
  v.Cols = static_cast<int16_t>(v.W / 8);
  v.Rows = static_cast<int16_t>(v.H / 8);
  w->WorldWidth = v.W;
  w->WorldHeight = v.H;
  PushFront(g_windows.HiddenList, *w);
  return *w;
}

}  // namespace

WindowState& Windows() {
  return g_windows;
}

void InitGraphicsLibrary(uint8_t /*mode*/) {
  InitDisplay();
  font::LoadSystemFont();
  Display().InTextMode = 1;
  BuildTextLineTable();
  // Records of an earlier run are the heap's, which its own reset gave back.
  g_windows = WindowState{};
  Drawing() = DrawingState{};
  const DisplayState& d = Display();
  DefineWindowPixels(g_windows.ScreenWindow, 0, d.MaxX, 0, d.MaxY);
  g_windows.ScreenWindow->Next = nullptr;
  g_windows.VisibleList = nullptr;
  g_windows.HiddenList = nullptr;
  DefineTextWindow(g_windows.HelpWindow, static_cast<int16_t>(d.MaxCol - 42),
                   static_cast<int16_t>(d.MaxCol - 2), 0, 7, HelpText);
  SetColourEntry(2, 0, 6);
  SetWindowColourIndex(g_windows.HelpWindow, 2);
  SetWindowColours(g_windows.HelpWindow, 0, 255);
  g_windows.CurrentWindow = nullptr;
  SelectWindow(g_windows.ScreenWindow);
}

void DefineWindowPixels(WindowPtr& w, int16_t x1, int16_t x2, int16_t y1, int16_t y2) {
  DefinePixels(w, x1, x2, y1, y2);
}

void DefineWindow(WindowPtr& w, int16_t c1, int16_t c2, int16_t r1, int16_t r2) {
  const DisplayState& d = Display();
  const int col2 = std::min<int>(c2, d.MaxCol), row2 = std::min<int>(r2, d.MaxRow);
  if (c1 > col2 || r1 > row2) LibraryError(ErrorCode::WindowCorners);
  // Cells left of or above the screen are cut off, as pixels are, so that the cell fields
  // never describe more than the screen (a window wholly off it is refused below).
  const int col1 = std::max<int>(c1, 0), row1 = std::max<int>(r1, 0);
  WindowRec& rec =
      DefinePixels(w, 8 * col1, 8 * col2 + 7, d.MaxY - (8 * row2 + 7), d.MaxY - 8 * row1);
  rec.View.Col = static_cast<int16_t>(col1);
  rec.View.Row = static_cast<int16_t>(row1);
  rec.View.Cols = static_cast<int16_t>(col2 - col1);
  rec.View.Rows = static_cast<int16_t>(row2 - row1);
}

void DefineTextWindow(WindowPtr& w, int16_t c1, int16_t c2, int16_t r1, int16_t r2,
                      const void* text) {
  DefineWindow(w, c1, static_cast<int16_t>(c2 + 2), r1, static_cast<int16_t>(r2 + 2));
  w->TextBlock = static_cast<const uint8_t*>(text);
  w->Options = kOptionText | kOptionDropImage;
}

void SetWindowColours(WindowPtr& w, int16_t mode, int16_t fill) {
  WindowRec& rec = Checked(w);
  rec.DrawMode = mode;
  rec.FillByte = fill;
}

void SetWindowColourIndex(WindowPtr& w, uint8_t index) {
  WindowRec& rec = Checked(w);
  if (index <= 15) rec.ColourIndex = index;  // the table has 16 entries
}

void SetWindowTitle(WindowPtr& w, std::string_view title) {
  Checked(w).Title = title;
}

void SetWindowOptions(WindowPtr& w, uint8_t options) {
  Checked(w).Options = options;
}

void SetColourEntry(uint8_t index, uint8_t foreground, uint8_t background) {
  if (index <= 15)
    g_windows.ColourTable[index] = static_cast<uint8_t>((foreground + 16 * background) & 0xFF);
}

void OpenWindow(WindowPtr& w) {
  WindowState& s = g_windows;
  if (w == nullptr) LibraryError(ErrorCode::NoWindow);
  // A handle in neither list (the screen window, or one already disposed) is never read.
  const bool shown = InWindowList(s.VisibleList, w);
  if (!shown && !InWindowList(s.HiddenList, w)) {
    if (s.ScreenWindow != nullptr) Select(*s.ScreenWindow);
    return;
  }
  WindowRec& rec = *w;
  if (shown) {
    if (UnlinkWindow(s.VisibleList, rec, true)) SwapWindowImage(rec);
    Select(rec);
  } else {
    UnlinkWindow(s.HiddenList, rec, false);
    const bool fresh = rec.SaveArea == nullptr;
    SwapWindowImage(rec);
    Select(rec);
    if (fresh) {
      if (rec.Options & kOptionLineFrame) DrawLineFrame();
      if (rec.Options & kOptionBoxFrame) DrawBoxFrame();
      if (rec.Options & kOptionText) ShowWindowText();
    }
  }
  PushFront(s.VisibleList, rec);
}

void CloseWindow(WindowPtr& w) {
  WindowState& s = g_windows;
  if (w == nullptr) LibraryError(ErrorCode::NoWindow);
  if (InWindowList(s.VisibleList, w)) {
    const bool drop = (w->Options & kOptionDropImage) != 0;
    HideShown(*w, drop);
    if (drop) FreeSaveArea(*w);
    PushFront(s.HiddenList, *w);
  }
  SelectTopOrScreen();
}

void DisposeWindow(WindowPtr& w) {
  WindowState& s = g_windows;
  if (w == nullptr) return;
  s.CurrentWindow = nullptr;
  if (InWindowList(s.VisibleList, w)) {
    HideShown(*w, true);
  } else if (InWindowList(s.HiddenList, w)) {
    UnlinkWindow(s.HiddenList, *w, false);
  } else {
    SelectTopOrScreen();
    return;
  }
  FreeSaveArea(*w);
  FreeRecord(w);
  SelectTopOrScreen();
}

void SelectWindow(WindowPtr& w) {
  Select(Checked(w));
}

uint16_t SaveAreaSize(const WindowRec& w) {
  const Viewport& v = w.View;
  const int size =
      InTextMode() ? (v.Rows + 2) * (v.Cols + 2) * 2 + 4 : (v.H + 1) * ((v.W + 7) / 8 + 1) + 4;
  // Definition keeps every window within the screen, so this is far below 65,536.
  return static_cast<uint16_t>(std::clamp(size, 4, 0xFFFF));
}

int32_t WindowBytes(int16_t x1, int16_t x2, int16_t y1, int16_t y2) {
  int a1 = x1, a2 = x2, b1 = y1, b2 = y2;
  if (!AlignCorners(a1, a2, b1, b2)) return 0;
  WindowRec shape;
  shape.View.W = static_cast<int16_t>(a2 - a1);
  shape.View.H = static_cast<int16_t>(b2 - b1);
  shape.View.Cols = static_cast<int16_t>(shape.View.W / 8);
  shape.View.Rows = static_cast<int16_t>(shape.View.H / 8);
  return static_cast<int32_t>(sizeof(WindowRec)) + SaveAreaSize(shape);
}

int32_t WindowBytes(const WindowRec* w) {
  if (w == nullptr) return 0;
  return static_cast<int32_t>(sizeof(WindowRec)) + (w->SaveArea != nullptr ? w->SaveSize : 0);
}

bool WindowsOverlap(const WindowRec& a, const WindowRec& b) {
  const Viewport& p = a.View;
  const Viewport& q = b.View;
  return p.X <= q.X + q.W && q.X <= p.X + p.W && p.Y <= q.Y + q.H && q.Y <= p.Y + p.H;
}

bool InWindowList(WindowPtr list, const WindowRec* w) {
  for (const WindowRec* p = list; p != nullptr; p = p->Next)
    if (p == w) return true;
  return false;
}

// ---- Frames ----

namespace {

// The band of 10 pixel rows at the top with the title in inverted glyphs.
void DrawTitleBar() {
  DrawingState& d = Drawing();
  if (d.Title.empty()) return;
  const int length = static_cast<int>(d.Title.size());
  const int col = std::max((d.W / 8 - length) / 2, 0);
  // A window lower than the band gets as much of it as it has rows.
  detail::FillRowsAt(d.X, std::max(d.Y + d.H - 9, int(d.Y)), d.W, d.Y + d.H, 255);
  const int16_t kept = d.DrawMode;
  d.DrawMode = 0;
  detail::Rectangle(0, d.H - 9, d.W, d.H);
  d.H = static_cast<int16_t>(d.H - 1);
  WriteText(static_cast<int16_t>(col), 0, d.Title.view());
  d.DrawMode = kept;
  d.H = static_cast<int16_t>(d.H - 9);
  Current().Insets.H = -11;
}

}  // namespace

void DrawLineFrame() {
  if (InTextMode()) LibraryError(ErrorCode::GraphicsOnly);
  WindowRec& w = Current();
  w.Insets = Viewport{};
  Select(w);
  DrawTitleBar();
  const DrawingState& d = Drawing();
  // Nothing is left under a title bar that took the whole window.
  if (d.H >= 0) detail::Rectangle(0, 0, d.W, d.H);
  const int16_t band = w.Insets.H;
  w.Insets = Viewport{};
  w.Insets.X = 1;
  w.Insets.Y = 1;
  w.Insets.W = -2;
  w.Insets.H = static_cast<int16_t>(band - 2);
  Select(w);
}

void DrawBoxFrame() {
  WindowRec& w = Current();
  w.Insets = Viewport{};
  Select(w);
  const DrawingState& d = Drawing();
  const int cw = d.Cols, ch = d.Rows;
  const std::size_t inner = static_cast<std::size_t>(std::max(cw - 1, 0));

  std::string top(1, static_cast<char>(kBoxTopLeft));
  top.append(inner, static_cast<char>(kBoxHorizontal));
  top.push_back(static_cast<char>(kBoxTopRight));
  // The title is centred over the line; one longer than the line's cw + 1 characters is cut.
  const std::string_view title =
      d.Title.view().substr(0, static_cast<std::size_t>(std::max(cw + 1, 0)));
  const auto at = static_cast<std::size_t>((cw + 2 - static_cast<int>(title.size())) / 2);
  for (std::size_t i = 0; i < title.size() && at + i < top.size(); ++i) top[at + i] = title[i];
  WriteText(0, 0, top);

  const std::string side(1, static_cast<char>(kBoxVertical));
  for (int row = 1; row <= ch - 1; ++row) {
    WriteText(0, static_cast<int16_t>(row), side);
    WriteText(static_cast<int16_t>(cw), static_cast<int16_t>(row), side);
  }
  std::string bottom(1, static_cast<char>(kBoxBottomLeft));
  bottom.append(inner, static_cast<char>(kBoxHorizontal));
  bottom.push_back(static_cast<char>(kBoxBottomRight));
  WriteText(0, static_cast<int16_t>(ch), bottom);

  w.Insets = Viewport{8, 8, -16, -16, 1, 1, -2, -2};
  Select(w);
}

void ShowWindowText() {
  DrawBoxFrame();
  const WindowRec& w = Current();
  const DrawingState& d = Drawing();
  if (w.TextBlock == nullptr || d.Cols < 0) return;
  // Rows + 1 texts, each a length byte and up to Cols characters in Cols + 1 bytes.
  const std::size_t stride = static_cast<std::size_t>(d.Cols) + 1;
  for (int row = 0; row <= d.Rows; ++row) {
    const uint8_t* line = w.TextBlock + static_cast<std::size_t>(row) * stride;
    const std::size_t length = std::min<std::size_t>(line[0], static_cast<std::size_t>(d.Cols));
    WriteText(0, static_cast<int16_t>(row),
              std::string_view(reinterpret_cast<const char*>(line + 1), length));
  }
}

void ResetGraphics() {
  WindowState& s = g_windows;
  for (WindowPtr list : {s.VisibleList, s.HiddenList}) {
    while (list != nullptr) {
      WindowRec* next = list->Next;
      FreeSaveArea(*list);
      FreeRecord(list);
      list = next;
    }
  }
  if (s.ScreenWindow != nullptr) FreeRecord(s.ScreenWindow);
  s = WindowState{};
  Drawing() = DrawingState{};
}

}  // namespace gfx
