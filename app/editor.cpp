// The character editor: the enlarged grid of slot 1's current character, the glyph at actual
// size, the info window, and the key loop that edits the glyph in place.
#include <algorithm>
#include <cstdlib>

#include "app/pages.h"
#include "app/recovery.h"
#include "app/state.h"
#include "console/machine/machine.h"
#include "fontlib/fonts/fonts.h"
#include "fontlib/glyphs/glyphs.h"
#include "graphics/display/display.h"
#include "menu/menu.h"
#include "runtime/cp865.h"

namespace app {
namespace {

// The font that draws the grid, slot 3: an empty cell, a set cell, and the cursor on each
// (EditorState::CellGlyphs holds them while the editor runs).
constexpr uint8_t kCellGlyphs[16] = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0x18, 0xFF, 0xFF, 0x18, 0xE7, 0x00, 0x00, 0xE7};

using menu::LastKey;

// Plain characters the editor acts on (ExtendedKey() is never looked at).
constexpr uint8_t kKeySpace = ' ';
constexpr uint8_t kKeyPlus = '+';
constexpr uint8_t kKeyMinus = '-';

// After F1..F5 the loop is told "+": that makes it select the GridWindow and the CellFont
// again, and keeps a character code of 27 chosen with F1 from reading as Esc.
void ReopenGridAfterCommand() {
  LastKey() = kKeyPlus;
}

void DrawActualSize();

// Pixel of grid cell (col, row) in the GridWindow, which is current.
int16_t CellX(int16_t col) {
  return static_cast<int16_t>(9 * col + gfx::Drawing().X);
}
int16_t CellY(int16_t row) {
  return static_cast<int16_t>(5 * row + gfx::Drawing().Y);
}

// The grid written back into the glyph, and the glyph redrawn at actual size.
// `row` is the one row that changed, or 0 for any.
void WriteBack(int16_t row) {
  EditorState& e = Editor();
  gfx::OpenWindow(e.GlyphWindow);
  font::SelectFont(kEditSlot);
  if (row > 0)
    PackGlyph(e.CurChar, row);
  else
    PackGlyph(e.CurChar);
  DrawActualSize();
  UpdateHostWindow();
}

void ToggleCell() {
  EditorState& e = Editor();
  uint8_t& cell = e.EditGrid[e.CursorCol][e.CursorRow];
  cell = cell == 0 ? 1 : 0;
  WriteBack(e.CursorRow);  // only the toggled row changed
}

// ---- The pointer on the grid and the panel ----

// The grid cell under display pixel (x, y from the top); false off the grid.
bool CellAt(int x, int y_top, int16_t& col, int16_t& row) {
  const EditorState& e = Editor();
  if (e.GridWindow == nullptr) return false;
  const gfx::WindowRec& w = *e.GridWindow;
  const int dx = x - (w.View.X + w.Insets.X);
  const int dy = gfx::Display().MaxY - y_top - (w.View.Y + w.Insets.Y);
  if (dx < 0 || dy < 0) return false;
  const int c = dx / 9, r = dy / 5;  // the pitch of CellX and CellY
  if (c < 1 || c > e.EditWidth || r < 1 || r > e.EditHeight) return false;
  col = int16_t(c);
  row = int16_t(r);
  return true;
}

// The cursor to (col, row), drawn there, with the grid window and its font current again.
void PutCursor(int16_t col, int16_t row) {
  EditorState& e = Editor();
  gfx::OpenWindow(e.GridWindow);
  font::SelectFont(kCellFontSlot);
  e.CursorCol = col;
  e.CursorRow = row;
  DrawCursor(col, row, e.EditGrid[col][row], true);
}

// Every cell from the cursor to (col, row), the cursor's own left out, set to the stroke's
// value; the cursor ends on (col, row).
void StrokeTo(int16_t col, int16_t row) {
  EditorState& e = Editor();
  bool changed = false;
  int c = e.CursorCol, r = e.CursorRow;
  const int dc = std::abs(col - c), dr = std::abs(row - r);
  const int sc = col > c ? 1 : -1, sr = row > r ? 1 : -1;
  int err = dc - dr;
  while (c != col || r != row) {
    const int e2 = 2 * err;
    if (e2 > -dr) {
      err -= dr;
      c += sc;
    }
    if (e2 < dc) {
      err += dc;
      r += sr;
    }
    uint8_t& cell = e.EditGrid[c][r];
    if (cell != e.GridStroke.Value) {
      cell = e.GridStroke.Value;
      changed = true;
    }
    PutCursor(int16_t(c), int16_t(r));
  }
  if (changed) {
    WriteBack(0);  // a stroke may cross rows
    PutCursor(col, row);
  }
}

void EndStroke() {
  Stroke& s = Editor().GridStroke;
  if (!s.Active) return;
  s.Active = false;
  EndChange();
}

// What a pointer event does in the character editor; never a key.
bool EditorPointer(const machine::PointerEvent& ev, void* /*context*/) {
  using Kind = machine::PointerEvent::Kind;
  EditorState& e = Editor();
  if (const int16_t code = PanelCodeAt(ev); code >= 0) {
    EndStroke();
    e.CurChar = code;
    ShowCharacter();
    PutCursor(e.CursorCol, e.CursorRow);
    return false;
  }
  if (ev.kind == Kind::Drop) {
    // A font dropped on the window: the editor ends as with Esc, and the font is loaded then; a
    // file refused leaves the editor as it was.
    EndStroke();
    if (!TakeDroppedFont(machine::TheMachine().DroppedFile())) return false;
    LastKey() = menu::kKeyEsc;
    menu::ExtendedKey() = 0;
    return true;
  }
  // The panel's fonts of the folder, its question about a dropped font, the recovery copies,
  // the pages and "write-back": what they bring in is done once the editor has ended as with
  // Esc, as after a drop; a press that only asked or refused leaves the editor as it was.
  bool on_folder_button = false;
  if (PressOnFolderFont(ev, on_folder_button) || PressOnRecoveryButton(ev) ||
      PressOnPageButton(ev)) {
    EndStroke();
    LastKey() = menu::kKeyEsc;
    menu::ExtendedKey() = 0;
    return true;
  }
  if (on_folder_button) {
    EndStroke();
    PutCursor(e.CursorCol, e.CursorRow);
    return false;
  }
  if (SidePointer(ev)) {  // a tool, an export, the wheel over the panel
    EndStroke();
    PutCursor(e.CursorCol, e.CursorRow);
    return false;
  }
  // The described grid, or the panel's large view of the same glyph.
  int16_t col = 0, row = 0;
  const bool on_grid =
      (ev.area == machine::PointerEvent::Area::Display && CellAt(ev.x, ev.y, col, row)) ||
      EditViewCell(ev, col, row);
  switch (ev.kind) {
    case Kind::Press:
    case Kind::RightPress:
      if (!on_grid) return false;
      EndStroke();
      BeginChange(e.CurChar);
      PutCursor(col, row);
      if (ev.kind == Kind::Press) {
        ToggleCell();
      } else if (e.EditGrid[col][row] != 0) {
        ToggleCell();  // the right button only erases
      } else {
        UpdateHostWindow();  // the cursor moved in the panel's view
      }
      PutCursor(col, row);
      e.GridStroke = Stroke{true, e.EditGrid[col][row]};
      return false;
    case Kind::Move:
      if (e.GridStroke.Active && on_grid) StrokeTo(col, row);
      return false;
    case Kind::Release:
    case Kind::RightRelease:
      EndStroke();
      return false;
    case Kind::Wheel:
    case Kind::Drop:
      return false;
  }
  return false;
}

// A press on a glyph of the panel while F1 waits chooses that character, as typing it would.
bool PromptPointer(const machine::PointerEvent& ev, void* /*context*/) {
  const int16_t code = PanelCodeAt(ev);
  if (code < 0) return false;
  LastKey() = uint8_t(code);
  menu::ExtendedKey() = code < 32 ? menu::kExtended : 0;  // a control character is extended
  return true;
}

void ChooseCharacterByKey() {
  EditorState& e = Editor();
  gfx::OpenWindow(e.PromptWindow);
  gfx::WriteText(0, 0, "Tryk en taste"_cp);
  font::SelectFont(kEditSlot);
  const font::CurrentFontState& f = font::CurrentFont();
  SetWaiting(Waiting::Prompt);
  do {
    menu::GetKeyOrPointer(PromptPointer);
  } while (!(f.FirstChar <= LastKey() && LastKey() <= f.LastChar));
  gfx::CloseWindow(e.PromptWindow);
  e.CurChar = LastKey();
  ShowCharacter();
  ReopenGridAfterCommand();
}

// The four row and column commands of F2..F5.
void EditRowsAndColumns(uint8_t key) {
  EditorState& e = Editor();
  font::SelectFont(kEditSlot);
  const int w = font::CurrentFont().Width;
  const int h = font::CurrentFont().Height;
  Grid& g = e.EditGrid;
  switch (key) {
    case menu::kKeyF2:  // delete the cursor's row: the rows above move down, the top row empties
      for (int r = e.CursorRow; r <= h - 1; ++r)
        for (int c = 1; c <= w; ++c) g[c][r] = g[c][r + 1];
      for (int c = 1; c <= w; ++c) g[c][h] = 0;
      break;
    case menu::kKeyF3:  // insert a copy of the cursor's row; the old top row is lost
      for (int r = h; r >= e.CursorRow + 1; --r)
        for (int c = 1; c <= w; ++c) g[c][r] = g[c][r - 1];
      break;
    case menu::kKeyF4:  // delete the cursor's column
      for (int c = e.CursorCol; c <= w - 1; ++c)
        for (int r = 1; r <= h; ++r) g[c][r] = g[c + 1][r];
      for (int r = 1; r <= h; ++r) g[w][r] = 0;
      break;
    case menu::kKeyF5:  // insert a copy of the cursor's column; the old last column is lost
      for (int c = w; c >= e.CursorCol + 1; --c)
        for (int r = 1; r <= h; ++r) g[c][r] = g[c - 1][r];
      break;
    default:
      return;
  }
  PackGlyph(e.CurChar);
  ShowCharacter();
  ReopenGridAfterCommand();
}

// A move by (dc, dr), made only when the whole move stays on the grid.
void MoveCursor(int dc, int dr) {
  EditorState& e = Editor();
  int c = e.CursorCol + dc;
  int r = e.CursorRow + dr;
  if (c < 1 || c > e.EditWidth || r < 1 || r > e.EditHeight) return;
  e.CursorCol = static_cast<int16_t>(c);
  e.CursorRow = static_cast<int16_t>(r);
}

void StepCharacter(int delta) {
  EditorState& e = Editor();
  int next = e.CurChar + delta;
  if (next < e.LowChar || next > e.HighChar) return;
  e.CurChar = static_cast<int16_t>(next);
  ShowCharacter();
}

}  // namespace

void InstallCellFont() {
  font::InitFontTable();
  EditorState& e = Editor();
  for (auto& column : e.EditGrid) std::fill(std::begin(column), std::end(column), 0);
  font::FontEntry& cell = font::Slot(kCellFontSlot);
  cell = font::FontEntry{};
  cell.Size = 0;
  cell.FirstChar = 0;
  cell.LastChar = 3;
  cell.Width = 8;
  cell.Height = 4;
  cell.BytesPerChar = 4;
  std::copy(std::begin(kCellGlyphs), std::end(kCellGlyphs), e.CellGlyphs);
  cell.Glyphs = e.CellGlyphs;
  cell.BlockSize = 0;
}

namespace {

// The pixel corners of the windows that depend on the font's size, as DefineWindowPixels takes
// them.
struct Corners {
  int16_t x1, x2, y1, y2;
};
Corners GridCorners(int16_t w, int16_t h) {
  return {0, int16_t(9 * w + 15), 0, int16_t(5 * h + 6)};
}
Corners GlyphCorners(int16_t w, int16_t h) {
  return {int16_t(9 * w + 32), int16_t(10 * w + 36), 0, int16_t(h + 1)};
}
Corners SampleCorners(int16_t h) {
  return {0, gfx::Display().MaxX, 100, int16_t(h + 116)};
}

void Define(gfx::WindowPtr& window, Corners c) {
  gfx::DisposeWindow(window);
  gfx::DefineWindowPixels(window, c.x1, c.x2, c.y1, c.y2);
}

int32_t BytesOf(Corners c) {
  return gfx::WindowBytes(c.x1, c.x2, c.y1, c.y2);
}

// The glyph at actual size is drawn in its whole cell of RowBytes x 8 pixels, which reaches
// past the GlyphWindow when the font's Width is not a multiple of 8; the GlyphWindow's set
// ground inverts the padding bits, so those pixels are set outside every window. Nothing else
// draws there, so they are cleared before the windows change for a font of another size (the
// new glyph sets them again when its cell reaches as far).
void ClearGlyphSpill() {
  EditorState& e = Editor();
  if (e.GlyphWindow == nullptr || e.SpillX2 < e.SpillX1) return;
  gfx::SelectWindow(gfx::Windows().ScreenWindow);
  gfx::DrawingState& d = gfx::Drawing();
  const int16_t mode = d.DrawMode;
  d.DrawMode = 0;  // plotting clears
  for (int y = e.SpillY1; y <= e.SpillY2; ++y)
    for (int x = e.SpillX1; x <= e.SpillX2; ++x) gfx::PlotPixel(int16_t(x), int16_t(y));
  d.DrawMode = mode;
  e.SpillX1 = 0;
  e.SpillX2 = -1;
}

// Draws CurChar at actual size in the GlyphWindow, which is current, and notes where its cell
// reaches past the window.
void DrawActualSize() {
  EditorState& e = Editor();
  font::SelectFont(kEditSlot);
  font::DrawFontText(2.0, 0.0, std::string(1, static_cast<char>(e.CurChar)));
  const font::CurrentFontState& f = font::CurrentFont();
  const gfx::Viewport& v = e.GlyphWindow->View;
  const int x = gfx::Drawing().X + gfx::WorldToPixelX(2.0);
  const int y = gfx::Drawing().Y + gfx::WorldToPixelY(0.0);
  const int cell_right = x + 8 * f.RowBytes - 1;
  if (cell_right > v.X + v.W) {
    e.SpillX1 = static_cast<int16_t>(v.X + v.W + 1);
    e.SpillX2 = static_cast<int16_t>(cell_right);
    e.SpillY1 = static_cast<int16_t>(y);
    e.SpillY2 = static_cast<int16_t>(y + f.Height - 1);
  }
}

}  // namespace

int32_t FontWindowBytes(int16_t width, int16_t height, int32_t& sample) {
  sample = BytesOf(SampleCorners(height));
  return BytesOf(GridCorners(width, height)) + BytesOf(GlyphCorners(width, height)) + sample;
}

int32_t HeldFontWindowBytes() {
  const EditorState& e = Editor();
  return gfx::WindowBytes(e.GridWindow) + gfx::WindowBytes(e.GlyphWindow) +
         gfx::WindowBytes(e.SampleWindow);
}

void SetUpWindows() {
  EditorState& e = Editor();
  ClearGlyphSpill();
  font::SelectFont(kEditSlot);
  const int16_t w = font::CurrentFont().Width;
  const int16_t h = font::CurrentFont().Height;

  Define(e.GridWindow, GridCorners(w, h));
  gfx::SetWindowOptions(e.GridWindow, gfx::kOptionDropImage);
  gfx::SetWindowColours(e.GridWindow, 255, 0);

  Define(e.GlyphWindow, GlyphCorners(w, h));
  gfx::SetWindowOptions(e.GlyphWindow, gfx::kOptionDropImage | gfx::kOptionLineFrame);
  gfx::SetWindowColours(e.GlyphWindow, 0, 255);

  Define(e.SampleWindow, SampleCorners(h));
  gfx::SetWindowOptions(e.SampleWindow, gfx::kOptionDropImage | gfx::kOptionLineFrame);
}

void UnpackGlyph(int16_t ch) {
  font::SelectFont(kEditSlot);
  EditorState& e = Editor();
  const font::CurrentFontState& f = font::CurrentFont();
  const uint8_t* p = f.Glyphs + f.GlyphOffset[static_cast<uint8_t>(ch)];
  uint8_t byte = 0;
  bool padding_clear = true;
  for (int row = f.Height; row >= 1; --row) {
    for (int col = 1; col <= f.Width; ++col) {
      if ((col - 1) % 8 == 0) byte = *p++;
      e.EditGrid[col][row] = (byte >> 7) & 1;
      byte = static_cast<uint8_t>(byte << 1);
    }
    // What is left of the row's last byte is its padding.
    if (byte != 0) padding_clear = false;
  }
  e.PackedChar = padding_clear ? ch : int16_t(-1);
  e.PackedBlock = font::Slot(kEditSlot).Glyphs;
}

namespace {

// Grid row `row` packed into its glyph row at p: 8 cells a byte, bit 7 first, padding bits 0.
void PackRow(uint8_t* p, int row, int width) {
  const auto& grid = Editor().EditGrid;
  for (int col0 = 1; col0 <= width; col0 += 8) {
    uint8_t acc = 0;
    for (int bit = 0; bit < 8 && col0 + bit <= width; ++bit)
      if (grid[col0 + bit][row] != 0) acc = static_cast<uint8_t>(acc | (0x80 >> bit));
    *p++ = acc;
  }
}

}  // namespace

void PackGlyph(int16_t ch) {
  font::SelectFont(kEditSlot);
  const font::CurrentFontState& f = font::CurrentFont();
  uint8_t* p = font::Slot(kEditSlot).Glyphs + f.GlyphOffset[static_cast<uint8_t>(ch)];
  for (int row = f.Height; row >= 1; --row, p += f.RowBytes) PackRow(p, row, f.Width);
  Editor().PackedChar = ch;
  Editor().PackedBlock = font::Slot(kEditSlot).Glyphs;
}

void PackGlyph(int16_t ch, int16_t row) {
  const EditorState& e = Editor();
  if (e.PackedChar != ch || e.PackedBlock != font::Slot(kEditSlot).Glyphs) return PackGlyph(ch);
  font::SelectFont(kEditSlot);
  const font::CurrentFontState& f = font::CurrentFont();
  if (row < 1 || row > f.Height) return;
  uint8_t* p = font::Slot(kEditSlot).Glyphs + f.GlyphOffset[static_cast<uint8_t>(ch)];
  PackRow(p + (f.Height - row) * f.RowBytes, row, f.Width);
}

void DrawCell(int16_t col, int16_t row, uint8_t value) {
  font::DrawGlyph(CellX(col), CellY(row), font::CurrentFont().GlyphOffset[value]);
}

void DrawGrid() {
  const int w = font::CurrentFont().Width;
  const int h = font::CurrentFont().Height;
  font::SelectFont(kCellFontSlot);
  const Grid& g = Editor().EditGrid;
  for (int col = 1; col <= w; ++col)
    for (int row = 1; row <= h; ++row)
      if (g[col][row] != 0) DrawCell(int16_t(col), int16_t(row), g[col][row]);
}

void DrawCursor(int16_t col, int16_t row, uint8_t value, bool show) {
  EditorState& e = Editor();
  const uint16_t* offset = font::CurrentFont().GlyphOffset;
  if (show) font::DrawGlyph(e.LastCursorX, e.LastCursorY, offset[e.LastCursorCell]);
  int16_t x = CellX(col);
  int16_t y = CellY(row);
  if (show) font::DrawGlyph(x, y, offset[static_cast<uint8_t>(value + 2)]);
  e.LastCursorX = x;
  e.LastCursorY = y;
  e.LastCursorCell = value;
}

void ShowInfo() {
  EditorState& e = Editor();
  font::SelectFont(kEditSlot);
  gfx::OpenWindow(e.InfoWindow);
  // The window stays on the screen from font to font: blank the name's row first, so a
  // shorter name does not keep the tail of the one before it.
  gfx::WriteText(0, 1, gfx::FillString(static_cast<int16_t>(gfx::Drawing().Cols + 1), ' '));
  gfx::WriteText(0, 1, e.FontName);
  gfx::WriteText(0, 2, "Bits:      x"_cp);
  gfx::WriteNumber(7, 2, font::CurrentFont().Width, 3, 0);
  gfx::WriteNumber(13, 2, font::CurrentFont().Height, 3, 0);
  gfx::WriteText(0, 4, "<F1> gå til tegn"_cp);
  gfx::WriteText(0, 5, "<F2> slet række"_cp);
  gfx::WriteText(0, 6, "<F3> indsæt række"_cp);
  gfx::WriteText(0, 7, "<F4> slet kolonne"_cp);
  gfx::WriteText(0, 8, "<F5> indsæt kol."_cp);
  gfx::WriteText(0, 9, "<ESC> for menu"_cp);
}

void ShowCharacter() {
  EditorState& e = Editor();
  font::SelectFont(kEditSlot);
  gfx::OpenWindow(e.InfoWindow);
  gfx::WriteText(0, 3, "Ascii:"_cp);
  gfx::WriteNumber(7, 3, e.CurChar, 3, 0);

  gfx::OpenWindow(e.GlyphWindow);
  DrawActualSize();

  gfx::OpenWindow(e.GridWindow);
  font::SelectFont(kEditSlot);
  gfx::EraseWindow();
  gfx::DrawLineFrame();
  UnpackGlyph(e.CurChar);
  DrawGrid();

  font::SelectFont(kCellFontSlot);
  DrawCursor(e.CursorCol, e.CursorRow, e.EditGrid[e.CursorCol][e.CursorRow], false);
  font::SelectFont(kEditSlot);
  UpdateHostWindow();
}

void EditCharacter() {
  EditorState& e = Editor();
  e.GridStroke = Stroke{};
  e.Side.Editing = true;
  ShowCharacter();
  font::SelectFont(kCellFontSlot);
  do {
    DrawCursor(e.CursorCol, e.CursorRow, e.EditGrid[e.CursorCol][e.CursorRow], true);
    SetWaiting(Waiting::Editor);
    if (e.CursorCol != e.Side.ViewCol || e.CursorRow != e.Side.ViewRow) UpdateHostWindow();
    menu::GetKeyOrPointer(EditorPointer);
    EndStroke();  // a key ends a stroke whose release did not come
    // Only the code is looked at: "H" moves up like the Up key, ";" is F1, and so on.
    switch (LastKey()) {
      case menu::kKeyUp:
        MoveCursor(0, +1);
        break;
      case menu::kKeyDown:
        MoveCursor(0, -1);
        break;
      case menu::kKeyRight:
        MoveCursor(+1, 0);
        break;
      case menu::kKeyLeft:
        MoveCursor(-1, 0);
        break;
      case menu::kKeyPgUp:
        MoveCursor(+1, +1);
        break;  // up and right
      case menu::kKeyPgDn:
        MoveCursor(+1, -1);
        break;  // down and right
      case menu::kKeyEnd:
        MoveCursor(-1, -1);
        break;  // down and left
      case menu::kKeyHome:
        MoveCursor(-1, +1);
        break;  // up and left
      case menu::kKeyEnter:
      case kKeySpace:
        BeginChange(e.CurChar);
        ToggleCell();
        EndChange();
        break;
      case menu::kKeyF1:
        ChooseCharacterByKey();
        break;
      case menu::kKeyF2:
      case menu::kKeyF3:
      case menu::kKeyF4:
      case menu::kKeyF5:
        BeginChange(e.CurChar);
        EditRowsAndColumns(LastKey());
        EndChange();
        break;
      case menu::kKeyCtrlZ:
        Undo();
        break;
      case menu::kKeyCtrlY:
        Redo();
        break;
      case kKeyPlus:
        StepCharacter(+1);
        break;
      case kKeyMinus:
        StepCharacter(-1);
        break;
      default:
        break;
    }
    uint8_t k = LastKey();
    if (k == menu::kKeyEnter || k == kKeySpace || k == kKeyPlus || k == kKeyMinus ||
        k == menu::kKeyCtrlZ || k == menu::kKeyCtrlY) {
      gfx::OpenWindow(e.GridWindow);
      font::SelectFont(kCellFontSlot);
    }
  } while (LastKey() != menu::kKeyEsc);
  e.Side.Editing = false;
  font::SelectFont(kEditSlot);
  UpdateHostWindow();  // the panel's view without the cursor
}

}  // namespace app
