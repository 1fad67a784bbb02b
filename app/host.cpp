// What the host window adds around the editor: the view of the whole font beside the display,
// the window's title with its mark for unsaved work, the question before the window closes,
// and clicks on the panel. All of it lives in host memory, outside the heap budget, and none of
// it touches the display.
#include <algorithm>
#include <string>
#include <vector>

#include "app/pages.h"
#include "app/recovery.h"
#include "app/state.h"
#include "console/machine/bitrows.h"
#include "console/machine/machine.h"
#include "fontlib/fonts/fonts.h"
#include "graphics/display/display.h"
#include "graphics/draw/graphics.h"
#include "menu/menu.h"
#include "runtime/cp865.h"
#include "runtime/system.h"

namespace app {
namespace {

// Panel layout: the row labels (two hex digits) on the left, the column labels (one) on top.
constexpr int kCharPx = 8;
constexpr int kLabelW = 2 * kCharPx + 4;
constexpr int kLabelH = kCharPx + 3;
constexpr int kMaxZoom = 8;
// A cell: a blank column and row, the frame, the glyph, the frame.
constexpr int kCellExtra = 3;

// The panel's greys.
constexpr uint8_t kPanelBack = 0x10;    // not black: the panel stands out from the bars
constexpr uint8_t kCellBack = 0x20;     // a code of the font
constexpr uint8_t kChangedBack = 0x60;  // a code changed since the font was loaded or saved
constexpr uint8_t kInk = 0xE0;          // a set pixel, and the current character's frame
constexpr uint8_t kLabelInk = 0xA0;

struct PanelGeometry {
  int zoom = 1;
  int cell_w = 0, cell_h = 0;   // pixels from one cell to the next
  int first_row = 0, rows = 0;  // code / 16 of the top row shown, and the number of rows shown
  int all_rows = 0;             // the font's rows; more than `rows` when they do not all fit
  int width = 0, height = 0;
};

const font::FontEntry& EditFont() {
  return font::Slot(kEditSlot);
}

int CellSide(int glyph_px, int zoom) {
  return std::max(glyph_px * zoom, kCharPx) + kCellExtra;
}

PanelGeometry Geometry(const font::FontEntry& f) {
  PanelGeometry g;
  g.first_row = f.FirstChar / 16;
  g.all_rows = f.LastChar / 16 - g.first_row + 1;
  g.rows = g.all_rows;
  // As large as fits beside the display: half its width, its height.
  const int max_w = std::max(1, (gfx::Display().MaxX + 1) / 2);
  const int max_h = gfx::Display().MaxY + 1;
  for (int z = kMaxZoom; z >= 1; --z) {
    g.zoom = z;
    g.cell_w = CellSide(f.Width, z);
    g.cell_h = CellSide(f.Height, z);
    g.width = kLabelW + 16 * g.cell_w + 1;
    g.height = kLabelH + g.rows * g.cell_h + 1;
    if (g.width <= max_w && g.height <= max_h) break;
  }
  // Rows that do not fit even at zoom 1 are scrolled to (the wheel, or the current character).
  if (g.height > max_h) {
    g.rows = std::max(1, (max_h - kLabelH - 1) / g.cell_h);
    g.height = kLabelH + g.rows * g.cell_h + 1;
    g.first_row += std::clamp(Editor().Side.ScrollRows, 0, g.all_rows - g.rows);
  }
  return g;
}

void Fill(machine::PanelPicture& p, int x, int y, int w, int h, uint8_t grey) {
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(p.width_px, x + w), y1 = std::min(p.height_px, y + h);
  for (int yy = y0; yy < y1; ++yy)
    std::fill_n(p.grey.begin() + std::ptrdiff_t(yy) * p.width_px + x0, std::max(0, x1 - x0), grey);
}

void Frame(machine::PanelPicture& p, int x, int y, int w, int h, uint8_t grey) {
  Fill(p, x, y, w, 1, grey);
  Fill(p, x, y + h - 1, w, 1, grey);
  Fill(p, x, y, 1, h, grey);
  Fill(p, x + w - 1, y, 1, h, grey);
}

// A character of the system font, its top-left pixel at (x, y).
void Label(machine::PanelPicture& p, int x, int y, uint8_t ch, uint8_t ink = kLabelInk) {
  const uint8_t* rows = font::Fonts().SystemFont.Glyphs + std::size_t(ch) * kCharPx;
  for (int r = 0; r < kCharPx; ++r)
    for (int c = 0; c < kCharPx; ++c)
      if (rows[r] & machine::PixelBit(c)) Fill(p, x + c, y + r, 1, 1, ink);
}

char HexDigit(int v) {
  return "0123456789ABCDEF"[v & 15];
}

// The glyph of `code` at zoom z, its top-left pixel at (x, y).
void Glyph(machine::PanelPicture& p, const font::FontEntry& f, int code, int x, int y, int z) {
  const std::size_t at = std::size_t(code - f.FirstChar) * f.BytesPerChar;
  const int row_bytes = machine::RowBytesFor(f.Width);
  if (at + std::size_t(row_bytes) * f.Height > GlyphDataBytes(f)) return;
  const uint8_t* bits = f.Glyphs + at;
  for (int r = 0; r < f.Height; ++r)
    for (int c = 0; c < f.Width; ++c)
      if (bits[r * row_bytes + c / 8] & machine::PixelBit(c))
        Fill(p, x + c * z, y + r * z, z, z, kInk);
}

// Top-left pixel of the cell of `code`.
void CellOrigin(const PanelGeometry& g, int code, int& x, int& y) {
  x = kLabelW + (code % 16) * g.cell_w;
  y = kLabelH + (code / 16 - g.first_row) * g.cell_h;
}

// The cell of `code` painted whole: its ground (marked when changed), the glyph in its middle
// (the cell's side is at least a label's), the frame of the current character.
void DrawCell(machine::PanelPicture& p, const PanelGeometry& g, const font::FontEntry& f, int code,
              bool marked, bool framed) {
  int x = 0, y = 0;
  CellOrigin(g, code, x, y);
  Fill(p, x + 1, y + 1, g.cell_w - 1, g.cell_h - 1, marked ? kChangedBack : kCellBack);
  const int gw = f.Width * g.zoom, gh = f.Height * g.zoom;
  Glyph(p, f, code, x + 2 + (g.cell_w - kCellExtra - gw) / 2,
        y + 2 + (g.cell_h - kCellExtra - gh) / 2, g.zoom);
  if (framed) Frame(p, x + 1, y + 1, g.cell_w - 1, g.cell_h - 1, kInk);
}

// The ground and the codes along the edges, for a font of this shape; no cell drawn yet.
void StartPanel(PanelDrawn& d, const font::FontEntry& f, const PanelGeometry& g) {
  machine::PanelPicture& p = d.Picture;
  p.width_px = g.width;
  p.height_px = g.height;
  p.grey.assign(std::size_t(g.width) * std::size_t(g.height), kPanelBack);
  for (int c = 0; c < 16; ++c)
    Label(p, kLabelW + c * g.cell_w + (g.cell_w - kCharPx) / 2, 1, uint8_t(HexDigit(c)));
  for (int r = 0; r < g.rows; ++r) {
    const int y = kLabelH + r * g.cell_h + (g.cell_h - kCharPx) / 2;
    Label(p, 1, y, uint8_t(HexDigit((g.first_row + r) >> 4)));
    Label(p, 1 + kCharPx, y, uint8_t(HexDigit(g.first_row + r)));
  }
  d.FirstRow = g.first_row;
  d.FirstChar = f.FirstChar;
  d.LastChar = f.LastChar;
  d.FontWidth = f.Width;
  d.FontHeight = f.Height;
  d.BytesPerChar = f.BytesPerChar;
  d.MaxX = gfx::Display().MaxX;
  d.MaxY = gfx::Display().MaxY;
  d.Glyphs.clear();
  d.Marked.assign(std::size_t(f.LastChar - f.FirstChar + 1), 0);
  d.Framed = -1;
}

bool SameLayout(const PanelDrawn& d, const font::FontEntry& f, const PanelGeometry& g) {
  return !d.Picture.grey.empty() && d.FirstRow == g.first_row && d.FirstChar == f.FirstChar &&
         d.LastChar == f.LastChar && d.FontWidth == f.Width && d.FontHeight == f.Height &&
         d.BytesPerChar == f.BytesPerChar && d.MaxX == gfx::Display().MaxX &&
         d.MaxY == gfx::Display().MaxY && d.Glyphs.size() == GlyphDataBytes(f);
}

// Brings the panel up to date, painting only the cells whose glyph, mark or frame differ from
// what they show (every cell when the font's shape or the display changed), and hands the
// machine a copy.
machine::PanelPicture RedrawPanel() {
  PanelDrawn& d = Editor().Panel;
  const font::FontEntry& f = EditFont();
  if (f.Glyphs == nullptr || f.Width == 0 || f.Height == 0 || f.FirstChar > f.LastChar) {
    d = PanelDrawn{};
    return {};
  }
  const int16_t framed = Editor().CurChar;
  PanelGeometry g = Geometry(f);
  if (g.rows < g.all_rows && framed != d.Framed && framed >= f.FirstChar && framed <= f.LastChar) {
    // Another current character: its row is scrolled into view.
    const int row = framed / 16;
    int& scroll = Editor().Side.ScrollRows;
    if (row < g.first_row) scroll = row - f.FirstChar / 16;
    if (row >= g.first_row + g.rows) scroll = row - f.FirstChar / 16 - g.rows + 1;
    g = Geometry(f);
  }
  const bool fresh = !SameLayout(d, f, g);
  if (fresh) StartPanel(d, f, g);
  const std::size_t n = GlyphDataBytes(f);
  for (int code = f.FirstChar; code <= f.LastChar; ++code) {
    if (code / 16 < g.first_row || code / 16 >= g.first_row + g.rows) continue;
    const std::size_t i = std::size_t(code - f.FirstChar);
    const std::size_t at = std::min(n, i * f.BytesPerChar);
    const std::size_t end = std::min(n, at + f.BytesPerChar);
    const bool marked = GlyphChanged(int16_t(code));
    const bool was_framed = code == d.Framed, is_framed = code == framed;
    if (!fresh && (d.Marked[i] != 0) == marked && was_framed == is_framed &&
        std::equal(f.Glyphs + at, f.Glyphs + end, d.Glyphs.begin() + std::ptrdiff_t(at)))
      continue;
    DrawCell(d.Picture, g, f, code, marked, is_framed);
    d.Marked[i] = marked ? 1 : 0;
  }
  // Glyphs out of view are taken as drawn: they are painted afresh when scrolled to.
  d.Glyphs.assign(f.Glyphs, f.Glyphs + n);
  d.Framed = framed;
  return d.Picture;
}

std::string TitleText() {
  std::string title = "fontedit \xE2\x80\x94 ";  // an em dash
  if (WholeFontOpen()) {
    // A page of a font opened whole: the font's file and the page.
    title += WholeFontTitle();
    if (FontChanged() || WholeFontUnwritten()) title += " \xE2\x80\xA2";
    return title;
  }
  title += rt::Cp865ToUtf8(Editor().LoadedName.view(), false);
  if (FontChanged()) title += " \xE2\x80\xA2";  // a bullet: unsaved changes
  return title;
}

// The drawing state a handler run inside a key wait must leave as it found it.
struct DrawingKept {
  gfx::WindowPtr window = gfx::Windows().CurrentWindow;
  int16_t slot = font::CurrentFont().CurrentSlot;
  ~DrawingKept() {
    if (window != nullptr) gfx::SelectWindow(window);
    if (font::Slot(slot).Glyphs != nullptr) font::SelectFont(slot);
  }
};

[[noreturn]] void EndAsAfslut() {
  gfx::LeaveGraphics();
  rt::Halt(0);
}

// Closing the window: as "Afslut" when nothing is unsaved; else the user decides.
void OnClose() {
  if (!FontChanged() && !WholeFontUnwritten()) EndAsAfslut();
  machine::CloseQuestion q;
  q.title = "fontedit";
  q.message = "Fonten \"" + rt::Cp865ToUtf8(Editor().LoadedName.view(), false) +
              "\" har ændringer, som ikke er gemt.";
  q.save = "Gem";
  q.discard = "Luk uden at gemme";
  q.cancel = "Annullér";
  switch (machine::TheMachine().AskBeforeClose(q)) {
    case machine::CloseAnswer::Save: {
      {
        const DrawingKept kept;
        // A font opened whole is written back; a failure has said why in the panel.
        if (WholeFontOpen()) {
          if (WriteBack()) EndAsAfslut();
          return;
        }
        SaveCurrentFont();  // a failure has shown its message
      }
      if (!Editor().SaveFailed) EndAsAfslut();
      return;
    }
    case machine::CloseAnswer::Discard:
      SetEndReason("Luk uden at gemme");
      EndAsAfslut();
    case machine::CloseAnswer::Cancel:
      return;
  }
}

// A press on the panel while the menus wait: to that character, as "tast ASCII værdi" would.
bool OnMenuPointer(const machine::PointerEvent& e, void* /*context*/) {
  if (e.kind == machine::PointerEvent::Kind::Wheel) {
    SidePointer(e);
    return false;
  }
  if (e.kind == machine::PointerEvent::Kind::Drop) {
    TakeDroppedFont(machine::TheMachine().DroppedFile());
    menu::MenuDone() = true;  // loaded once the menus are closed
    return false;
  }
  bool on_folder_button = false;
  if (PressOnFolderFont(e, on_folder_button)) {
    menu::MenuDone() = true;
    return false;
  }
  if (on_folder_button) return false;  // asked, answered or refused in the panel
  {
    const DrawingKept kept;
    if (SidePointer(e)) {
      // A tool has shown the character changed; the menus close as after a press on a glyph.
      if (e.kind == machine::PointerEvent::Kind::Press) menu::MenuDone() = true;
      return false;
    }
  }
  if (PressOnRecoveryButton(e) || PressOnPageButton(e)) {
    menu::MenuDone() = true;  // the copy is brought back once the menus are closed
    return false;
  }
  const int16_t code = PanelCodeAt(e);
  if (code < 0) return false;
  font::SelectFont(kEditSlot);
  Editor().CurChar = code;
  ShowCharacter();
  menu::MenuDone() = true;
  return false;
}

void OnMenuWait(menu::WaitKind kind, std::string_view hotkeys) {
  switch (kind) {
    case menu::WaitKind::Menu:
      if (RefreshFolderFonts()) UpdateHostWindow();
      SetWaiting(Waiting::Menus, hotkeys);
      return;
    case menu::WaitKind::Field:
      SetWaiting(Waiting::Field);
      return;
    case menu::WaitKind::Form:
      SetWaiting(Waiting::Form);
      return;
  }
}

}  // namespace

void PanelFill(machine::PanelPicture& p, int x, int y, int w, int h, uint8_t grey) {
  Fill(p, x, y, w, h, grey);
}

void PanelChar(machine::PanelPicture& p, int x, int y, uint8_t ch, uint8_t grey) {
  Label(p, x, y, ch, grey);
}

std::size_t GlyphDataBytes(const font::FontEntry& f) {
  if (f.Glyphs == nullptr || f.Size < 7) return 0;
  const std::size_t data = std::size_t(f.Size - 7);
  return f.BlockSize > 0 ? std::min<std::size_t>(data, f.BlockSize) : data;
}

void ResetBaseline() {
  FontBaseline& b = Editor().Baseline;
  const font::FontEntry& f = EditFont();
  b.FirstChar = f.FirstChar;
  b.LastChar = f.LastChar;
  b.BytesPerChar = f.BytesPerChar;
  const std::size_t n = GlyphDataBytes(f);
  b.Glyphs.assign(f.Glyphs, f.Glyphs + n);
}

bool GlyphChanged(int16_t code) {
  const FontBaseline& b = Editor().Baseline;
  const font::FontEntry& f = EditFont();
  if (code < f.FirstChar || code > f.LastChar) return false;
  if (f.FirstChar != b.FirstChar || f.LastChar != b.LastChar || f.BytesPerChar != b.BytesPerChar)
    return true;
  const std::size_t at = std::size_t(code - f.FirstChar) * f.BytesPerChar;
  const std::size_t n = f.BytesPerChar;
  if (at + n > GlyphDataBytes(f) || at + n > b.Glyphs.size()) return false;
  return !std::equal(f.Glyphs + at, f.Glyphs + at + n, b.Glyphs.begin() + std::ptrdiff_t(at));
}

bool FontChanged() {
  const FontBaseline& b = Editor().Baseline;
  const font::FontEntry& f = EditFont();
  if (f.Glyphs == nullptr) return false;
  const std::size_t n = GlyphDataBytes(f);
  return f.FirstChar != b.FirstChar || f.LastChar != b.LastChar ||
         f.BytesPerChar != b.BytesPerChar || n != b.Glyphs.size() ||
         !std::equal(f.Glyphs, f.Glyphs + n, b.Glyphs.begin());
}

void UpdateHostWindow() {
  if (!machine::HasMachine()) return;
  machine::Machine& m = machine::TheMachine();
  NoteFontChanged();
  machine::PanelPicture panel = RedrawPanel();
  AddRecoveryLines(panel);
  AddPageLines(panel);
  AddFolderFonts(panel);
  ComposePanel(panel);
  m.SetPanel(std::move(panel));
  m.SetTitle(TitleText());
}

int16_t PanelCodeAt(const machine::PointerEvent& e) {
  if (e.kind != machine::PointerEvent::Kind::Press || e.area != machine::PointerEvent::Area::Panel)
    return -1;
  const font::FontEntry& f = EditFont();
  if (f.Glyphs == nullptr) return -1;
  const PanelGeometry g = Geometry(f);
  const int x = e.x - kLabelW, y = e.y - kLabelH;
  if (x < 0 || y < 0 || x >= 16 * g.cell_w || y >= g.rows * g.cell_h) return -1;
  const int code = (g.first_row + y / g.cell_h) * 16 + x / g.cell_w;
  if (code < f.FirstChar || code > f.LastChar) return -1;
  return int16_t(code);
}

bool OverFontCells(const machine::PointerEvent& e) {
  if (e.area != machine::PointerEvent::Area::Panel) return false;
  const font::FontEntry& f = EditFont();
  if (f.Glyphs == nullptr || f.Width == 0 || f.Height == 0) return false;
  const PanelGeometry g = Geometry(f);
  return e.x >= 0 && e.x < g.width && e.y >= 0 && e.y < g.height;
}

bool ScrollFontCells(int notches) {
  const font::FontEntry& f = EditFont();
  if (f.Glyphs == nullptr || f.Width == 0 || f.Height == 0) return false;
  const PanelGeometry g = Geometry(f);
  if (g.rows >= g.all_rows) return false;
  int& scroll = Editor().Side.ScrollRows;
  const int before = std::clamp(scroll, 0, g.all_rows - g.rows);
  scroll = std::clamp(before + notches, 0, g.all_rows - g.rows);
  return scroll != before;
}

void InstallHostHandlers() {
  ClearHistory();
  StartRecovery();
  menu::Menu().CloseHandler = OnClose;
  menu::Menu().PointerHook = OnMenuPointer;
  menu::Menu().WaitHook = OnMenuWait;
}

}  // namespace app
