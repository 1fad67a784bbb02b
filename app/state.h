// The font editor's state: the texts and numbers the menus edit, the character editor's grid and
// cursor, its windows, and the clipboard.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine/machine.h"
#include "fontlib/fonts/fonts.h"
#include "graphics/draw/graphics.h"
#include "menu/menu.h"
#include "runtime/pstring.h"

namespace app {

inline constexpr int kGridSize = 36;
// The font table slots the editor uses: the font being edited, and the grid's cell font.
inline constexpr int16_t kEditSlot = 1;
inline constexpr int16_t kCellFontSlot = 3;

// Grid cells [column 1..36][row 1..36]; row 1 is the glyph's bottom row. Index 0 is unused.
using Grid = uint8_t[kGridSize + 1][kGridSize + 1];

// A mouse stroke on the grid: from a press on a cell, every cell the pointer passes takes the
// value the first cell took, until the release.
struct Stroke {
  bool Active = false;
  uint8_t Value = 0;
};

// Undo and redo: each step keeps the bytes of one glyph before and after the change.
struct UndoStep {
  int16_t Char = 0;
  std::vector<uint8_t> Before, After;
};
struct UndoHistory {
  std::vector<UndoStep> Done;
  std::vector<UndoStep> Undone;
  bool Open = false;  // BeginChange without its EndChange yet
  UndoStep Pending;
};

// The font as it was loaded, made or last saved: what "unsaved" is measured against.
struct FontBaseline {
  uint8_t FirstChar = 0, LastChar = 0, BytesPerChar = 0;
  std::vector<uint8_t> Glyphs;
};

// The panel of the whole font as last drawn, and what its cells show, so that a redraw paints
// only the cells that differ.
struct PanelDrawn {
  machine::PanelPicture Picture;  // empty: nothing drawn yet
  // The font's shape and the display's size it was laid out for.
  uint8_t FirstChar = 0, LastChar = 0, FontWidth = 0, FontHeight = 0, BytesPerChar = 0;
  int16_t MaxX = 0, MaxY = 0;
  int FirstRow = 0;             // the code / 16 of the top row shown
  std::vector<uint8_t> Glyphs;  // the glyph data the cells show
  std::vector<uint8_t> Marked;  // per cell from FirstChar: 1 when drawn as changed
  int16_t Framed = -1;          // the character drawn framed
};

// What the program waits in, for the panel's strip of the keys that work there.
enum class Waiting : uint8_t { None, Menus, Editor, Field, Form, Sample, Prompt, Message };

// Where the panel's edit view of the current glyph was last drawn, in panel pixels: its square,
// the zoom, and the top-left pixel of the glyph's top-left cell (outside the square when the
// zoom is larger than fits). side 0: none drawn.
struct EditViewPlace {
  int x = 0, y = 0, side = 0;
  int zoom = 1;
  int ox = 0, oy = 0;
  int width = 0, height = 0;  // the glyph's cells
};

// The panel beside the whole font: the edit view, the glyph tools and exports, the key strip.
struct PanelSide {
  Waiting Wait = Waiting::None;
  std::string MenuKeys;  // the hotkeys of the menu level waiting
  bool Editing = false;  // the character editor runs
  int Zoom = 0;          // the edit view's zoom; 0: the largest that fits
  int ScrollRows = 0;    // rows of sixteen codes scrolled past at the top of the font
  EditViewPlace View;
  int16_t ViewCol = 0, ViewRow = 0;           // the cursor the view was drawn with
  std::vector<machine::PanelButton> Buttons;  // the side's buttons as last drawn
  std::string ArmedExport;  // the export whose replacement the status line announced
};

// The item lists of the menu tree: the application fills their Hotkey and Caption, the menu
// library the rest when they are attached, and keeps pointers into them for the whole run.
struct MenuLists {
  menu::MenuItem Bar[6];
  menu::MenuItem File[5];
  menu::MenuItem Edit[3];
  menu::MenuItem Sample[2];
  menu::MenuItem Char[2];
};

struct EditorState {
  MenuLists Menus;
  // Edited through the menus.
  rt::PString<100> FontName;
  rt::PString<100> SampleText;
  rt::PString<100> TypedChar;  // the field is one character wide; cut to 1 when it is handled
  int16_t AsciiValue = 0;
  int16_t TypedCode = 0;
  rt::PString<100> FormName;
  int16_t FormXBits = 0, FormYBits = 0, FormFrom = 0, FormTo = 0;
  bool SaveFailed = false;
  menu::MenuRoot* MenuTreeRoot = nullptr;
  // The name of the font slot 1 holds, which "Hent font" falls back to when it fails.
  rt::PString<100> LoadedName;
  // Start-up is over: from now on a font that cannot be loaded is reported, not fatal.
  bool Started = false;

  // The character editor.
  Grid EditGrid{};
  int16_t CurChar = 0;
  int16_t LowChar = 0, HighChar = 0;
  int16_t EditWidth = 0, EditHeight = 0;
  int16_t CursorCol = 0, CursorRow = 0;
  int16_t LastCursorX = 0, LastCursorY = 0;
  uint8_t LastCursorCell = 0;
  // The character whose glyph in slot 1's block (PackedBlock) holds, row for row, what
  // PackGlyph makes of the grid, padding bits 0: only then may a change of one row pack that
  // row alone. -1: none (a glyph loaded with padding bits set is packed whole at its first
  // change).
  int16_t PackedChar = -1;
  const uint8_t* PackedBlock = nullptr;

  gfx::WindowPtr GridWindow = nullptr;
  gfx::WindowPtr GlyphWindow = nullptr;
  gfx::WindowPtr SampleWindow = nullptr;
  gfx::WindowPtr InfoWindow = nullptr;
  gfx::WindowPtr PromptWindow = nullptr;
  // Where the glyph at actual size last set pixels beside the GlyphWindow (absolute pixels;
  // none while SpillX2 < SpillX1).
  int16_t SpillX1 = 0, SpillX2 = -1, SpillY1 = 0, SpillY2 = -1;

  // The glyphs of the cell font in slot 3: an empty cell, a set cell, and the cursor on each.
  uint8_t CellGlyphs[16]{};

  Grid Clipboard{};
  // The code of a glyph pressed on the panel during a wait that ends on it, until the wait's
  // windows are closed and the character can be shown; -1 for none.
  int16_t PanelPick = -1;

  // Host memory, outside the system's heap budget: the stroke under way, the undo history, the
  // font as loaded, made or last saved, and the panel.
  Stroke GridStroke;
  UndoHistory History;
  FontBaseline Baseline;
  PanelDrawn Panel;
  PanelSide Side;
};

EditorState& Editor();

// Character editor.
void InstallCellFont();
void SetUpWindows();
void ShowInfo();
void ShowCharacter();
void UnpackGlyph(int16_t ch);
void PackGlyph(int16_t ch);
// PackGlyph(ch) after a change to grid row `row` (1 the bottom) alone since the glyph was last
// unpacked or packed: only that row is packed when the rest of the glyph is known to be as
// PackGlyph leaves it, otherwise the whole glyph.
void PackGlyph(int16_t ch, int16_t row);
void DrawCell(int16_t col, int16_t row, uint8_t value);
void DrawGrid();
void DrawCursor(int16_t col, int16_t row, uint8_t value, bool show);
void EditCharacter();
// Heap bytes of the three windows that depend on the font's size: those a font of this size
// needs once they are shown (and the SampleWindow's share), and those the current ones hold.
int32_t FontWindowBytes(int16_t width, int16_t height, int32_t& sample);
int32_t HeldFontWindowBytes();

// Font commands.
void NewFont();
void SaveCurrentFont();
void CopyCharacter();
void PasteCharacter();
void ShowSample();

// Main body.
void OpenFont(bool load);
void OnTypedChar();
void OnTypedCode();
void MainBody();

// A message in a small box in the middle of the screen, with "Tryk en taste" under it, until
// a key is pressed; the screen under it comes back.
void ShowMessage(std::string_view text);

// The host window around the display (host.cpp): the font as loaded, made or last saved, the
// characters changed since, the panel of the whole font and the window's title.
void ResetBaseline();
// The bytes of a slot's block that hold glyph data (0 when it has none).
std::size_t GlyphDataBytes(const font::FontEntry& f);
bool GlyphChanged(int16_t code);
bool FontChanged();
// Draws the panel and sets the title; after every change to the font or the current character.
void UpdateHostWindow();
// Drawing into a panel picture, clipped to it: a rectangle, and a character of the system font
// with its top-left pixel at (x, y).
void PanelFill(machine::PanelPicture& p, int x, int y, int w, int h, uint8_t grey);
void PanelChar(machine::PanelPicture& p, int x, int y, uint8_t ch, uint8_t grey);
// The code whose panel cell a press hit, or -1.
int16_t PanelCodeAt(const machine::PointerEvent& e);
// Whether the pointer is over the whole font's cells; scrolls them by wheel notches (true when
// that moved them).
bool OverFontCells(const machine::PointerEvent& e);
bool ScrollFontCells(int notches);

// The panel beside the font (panel.cpp): the font's picture `left` (with its lines under it)
// becomes the whole panel, the edit view and the column of tools, exports and key strip right of
// it.
void ComposePanel(machine::PanelPicture& left);
// What the program waits in now; the key strip follows (the panel is drawn again when it
// changes).
void SetWaiting(Waiting w, std::string_view menu_keys = {});
// The edit view's cell under a pointer event on the panel; false off its glyph.
bool EditViewCell(const machine::PointerEvent& e, int16_t& col, int16_t& row);
// A press on a side button or a turn of the wheel over the edit view or the font, where the
// menus or the character editor wait: true when it was used. A glyph tool
// changes the current glyph as one undo step and shows it.
bool SidePointer(const machine::PointerEvent& e);
// Fonts in (files.cpp): the working folder's .set fonts and its other font files listed again
// (true when the lists changed) and appended under the font's part of the panel as buttons
// font-1, font-2, ... and whole-1, whole-2, ...; a press on one, or a dropped file, makes the
// font to load once the menus' run is over (BringInPending, as "Hent font" loads) or to open
// whole (ActOnPagePick), or is refused in the status line. Where a dropped font can be opened
// whole and put in the folder as NAME.set both, and before anything replaces a font opened whole
// whose changes are not written back, the panel asks first (buttons drop-whole, drop-set,
// drop-cancel) and the editor goes on meanwhile. `hit`: the press was on one of these buttons.
bool RefreshFolderFonts();
void AddFolderFonts(machine::PanelPicture& left);
bool PressOnFolderFont(const machine::PointerEvent& e, bool& hit);
bool TakeDroppedFont(const std::string& host_path);  // true: a font to load or open
void BringInPending();
// The glyph tools on the grid (the current glyph unpacked): false when the tool does not apply.
bool ApplyGlyphTool(std::string_view name);
// The close handler of every key wait and the menus' pointer hook for the panel.
void InstallHostHandlers();

// Undo and redo (history.cpp): a change to one glyph runs from BeginChange to EndChange and is
// one step. Undo and Redo go to the character changed and show it; false when there is none.
void ClearHistory();
void BeginChange(int16_t ch);
void EndChange();
bool Undo();
bool Redo();

}  // namespace app
