// The panel right of the whole font: a large view of the current glyph (the place the pointer
// draws in while the character editor runs), the glyph tools and exports as buttons, and a strip
// of the keys that work in what the program waits in. Host memory only, like the rest of the
// panel; nothing here touches the display.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/state.h"
#include "console/machine/bitrows.h"
#include "fontlib/fonts/fonts.h"
#include "graphics/display/display.h"
#include "menu/menu.h"
#include "runtime/cp865.h"

namespace app {

// Exports, in files.cpp: whether the program gave the editor the formats to export to, and the
// export button `name` pressed (false: no such export).
bool ExportsOffered();
bool PressExport(std::string_view name);

namespace {

constexpr int kCharPx = 8;
constexpr int kGap = 6;         // between the panel's columns
constexpr int kSideChars = 18;  // the text of the side column
constexpr int kSideW = kSideChars * kCharPx + 6;
constexpr int kButtonH = kCharPx + 4;  // a button: its text and two pixels around it
constexpr int kButtonPitch = kButtonH + 1;
constexpr int kLinePx = kCharPx + 1;
constexpr int kMaxZoom = 48;

constexpr uint8_t kPanelBack = 0x10;  // as the font's part
constexpr uint8_t kViewBack = 0x08;
constexpr uint8_t kCellBack = 0x20;
constexpr uint8_t kCellLine = 0x38;
constexpr uint8_t kInk = 0xE0;
constexpr uint8_t kNeighbourInk = 0x48;
constexpr uint8_t kEdgeInk = 0x90;
constexpr uint8_t kCursorInk = 0x90;
constexpr uint8_t kButtonBack = 0x20;
constexpr uint8_t kButtonInk = 0xE0;
constexpr uint8_t kButtonOffInk = 0x58;
constexpr uint8_t kTextInk = 0xA0;

struct SideButton {
  const char* name;
  const char* label;  // UTF-8
};
// The glyph tools, then the exports, top to bottom.
constexpr std::array<SideButton, 9> kTools = {{
    {"flip-h", "Spejl vandret"},
    {"flip-v", "Spejl lodret"},
    {"rotate", "Drej 90\xC2\xB0 h\xC3\xB8jre"},
    {"shift-left", "Skub til venstre"},
    {"shift-right", "Skub til h\xC3\xB8jre"},
    {"shift-up", "Skub op"},
    {"shift-down", "Skub ned"},
    {"invert", "Invert\xC3\xA9r"},
    {"clear", "Ryd tegnet"},
}};
constexpr const char* kRotateOff = "Drej: ej kvadrat";
constexpr std::array<SideButton, 6> kExports = {{
    {"export-bdf", "Eksport\xC3\xA9r BDF"},
    {"export-psf", "Eksport\xC3\xA9r PSF"},
    {"export-otb", "Eksport\xC3\xA9r OTB"},
    {"export-hex", "Eksport\xC3\xA9r .hex"},
    {"export-yaff", "Eksport\xC3\xA9r yaff"},
    {"export-png", "Eksport\xC3\xA9r PNG"},
}};

const font::FontEntry& EditFont() {
  return font::Slot(kEditSlot);
}

bool Square() {
  return EditFont().Width == EditFont().Height;
}

// A text of code page 865 in the system font, clipped to the picture.
void Text(machine::PanelPicture& p, int x, int y, std::string_view cp865, uint8_t ink) {
  for (std::size_t i = 0; i < cp865.size(); ++i)
    PanelChar(p, x + int(i) * kCharPx, y, uint8_t(cp865[i]), ink);
}

// The keys that work now, as entries of at most a line or two.
std::vector<std::string> KeyEntries(const PanelSide& s) {
  switch (s.Wait) {
    case Waiting::Menus: {
      std::string keys;
      for (char c : s.MenuKeys) {
        if (!keys.empty()) keys += ' ';
        keys += c;
      }
      return {"Store bogstav v\xC3\xA6lger: " + keys, "Pile og Enter: v\xC3\xA6lg", "Esc: tilbage"};
    }
    case Waiting::Editor:
      return {"Pile, Home, End, PgUp, PgDn: flyt",
              "Enter, mellemrum: s\xC3\xA6t/slet punkt",
              "F1: g\xC3\xA5 til tegn",
              "F2/F3: slet/inds\xC3\xA6t r\xC3\xA6kke",
              "F4/F5: slet/inds\xC3\xA6t kolonne",
              "+/-: n\xC3\xA6ste/forrige tegn",
              "Ctrl-Z: fortryd",
              "Ctrl-Y: gentag",
              "Esc: til menuen"};
    case Waiting::Field:
      return {"Enter: f\xC3\xA6rdig", "Esc: fortryd", "Ctrl-Y: slet linjen", "F1: hj\xC3\xA6lp"};
    case Waiting::Form:
      return {"Pil op/ned: andet felt", "Enter: ret", "Esc: fortryd", "Ctrl-Y: slet linjen"};
    case Waiting::Sample:
      return {"Enter, Esc: tilbage"};
    case Waiting::Prompt:
      return {"Tast tegnet, der skal vises"};
    case Waiting::Message:
      return {"En tast: videre"};
    case Waiting::None:
      break;
  }
  return {};
}

// An entry in lines of the side column, broken after blanks, the lines after the first indented.
void Wrap(const std::string& cp865, std::vector<std::string>& lines) {
  std::size_t at = 0;
  bool first = true;
  while (at < cp865.size()) {
    const std::size_t room = std::size_t(kSideChars - (first ? 0 : 1));
    std::size_t n = std::min(room, cp865.size() - at);
    if (at + n < cp865.size()) {
      const std::size_t blank = cp865.rfind(' ', at + n);
      if (blank != std::string::npos && blank > at) n = blank - at + 1;
    }
    std::string line = (first ? "" : " ") + cp865.substr(at, n);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(std::move(line));
    at += n;
    first = false;
  }
}

int ViewSide() {
  return std::max(gfx::Display().MaxY + 1, 9 * kGridSize + 2);
}

int FitZoom(int w, int h, int side) {
  return std::max(1, std::min((side - 2) / w, (side - 2) / h));
}

// Where the glyph's cells go in a view square at (x, y): centred at the zoom that fits, or, when
// the zoom is larger, around the cursor, as far as the glyph reaches.
EditViewPlace PlaceView(int x, int y) {
  const EditorState& e = Editor();
  const font::FontEntry& f = EditFont();
  EditViewPlace v;
  v.x = x;
  v.y = y;
  v.side = ViewSide();
  v.width = f.Width;
  v.height = f.Height;
  const int fit = FitZoom(f.Width, f.Height, v.side);
  v.zoom = e.Side.Zoom > 0 ? e.Side.Zoom : fit;
  auto axis = [&](int origin, int cells, int cursor0) {
    const int size = cells * v.zoom;
    if (size <= v.side - 2) return origin + (v.side - size) / 2;
    const int centred = origin + v.side / 2 - cursor0 * v.zoom - v.zoom / 2;
    return std::clamp(centred, origin + v.side - 1 - size, origin + 1);
  };
  const int col0 = std::clamp(e.CursorCol - 1, 0, std::max(0, f.Width - 1));
  const int top0 = std::clamp(f.Height - e.CursorRow, 0, std::max(0, f.Height - 1));
  v.ox = axis(x, f.Width, col0);
  v.oy = axis(y, f.Height, top0);
  return v;
}

// A rectangle filled inside the view's square only.
void ViewFill(machine::PanelPicture& p, const EditViewPlace& v, int x, int y, int w, int h,
              uint8_t grey) {
  const int x0 = std::max(x, v.x), y0 = std::max(y, v.y);
  const int x1 = std::min(x + w, v.x + v.side), y1 = std::min(y + h, v.y + v.side);
  if (x1 > x0 && y1 > y0) PanelFill(p, x0, y0, x1 - x0, y1 - y0, grey);
}

bool GlyphPixel(const font::FontEntry& f, int code, int c, int r) {
  const std::size_t at = std::size_t(code - f.FirstChar) * f.BytesPerChar;
  const int row_bytes = machine::RowBytesFor(f.Width);
  if (at + std::size_t(row_bytes) * f.Height > GlyphDataBytes(f)) return false;
  return (f.Glyphs[at + std::size_t(r * row_bytes + c / 8)] & machine::PixelBit(c)) != 0;
}

// The current glyph as it is in memory, large: its neighbours faint beside it where there is
// room, lines between the cells once they are large enough, its edge, and the grid's cursor while
// the editor runs.
void DrawView(machine::PanelPicture& p, const EditViewPlace& v) {
  const EditorState& e = Editor();
  const font::FontEntry& f = EditFont();
  ViewFill(p, v, v.x, v.y, v.side, v.side, kViewBack);
  const int z = v.zoom, w = f.Width, h = f.Height;
  if (e.CurChar < f.FirstChar || e.CurChar > f.LastChar) return;
  for (int d : {-1, +1}) {
    const int code = e.CurChar + d;
    if (code < f.FirstChar || code > f.LastChar) continue;
    const int nx = v.ox + d * (w + 1) * z;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        if (GlyphPixel(f, code, c, r))
          ViewFill(p, v, nx + c * z, v.oy + r * z, z, z, kNeighbourInk);
  }
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      ViewFill(p, v, v.ox + c * z, v.oy + r * z, z, z,
               GlyphPixel(f, e.CurChar, c, r) ? kInk : kCellBack);
  if (z >= 4) {
    for (int c = 1; c < w; ++c) ViewFill(p, v, v.ox + c * z, v.oy, 1, h * z, kCellLine);
    for (int r = 1; r < h; ++r) ViewFill(p, v, v.ox, v.oy + r * z, w * z, 1, kCellLine);
  }
  // The cell's edge, just outside it.
  const int ex = v.ox - 1, ey = v.oy - 1, ew = w * z + 2, eh = h * z + 2;
  ViewFill(p, v, ex, ey, ew, 1, kEdgeInk);
  ViewFill(p, v, ex, ey + eh - 1, ew, 1, kEdgeInk);
  ViewFill(p, v, ex, ey, 1, eh, kEdgeInk);
  ViewFill(p, v, ex + ew - 1, ey, 1, eh, kEdgeInk);
  if (e.Side.Editing && e.CursorCol >= 1 && e.CursorCol <= w && e.CursorRow >= 1 &&
      e.CursorRow <= h) {
    const int cx = v.ox + (e.CursorCol - 1) * z, cy = v.oy + (h - e.CursorRow) * z;
    const int t = z >= 6 ? 2 : 1;
    ViewFill(p, v, cx, cy, z, t, kCursorInk);
    ViewFill(p, v, cx, cy + z - t, z, t, kCursorInk);
    ViewFill(p, v, cx, cy, t, z, kCursorInk);
    ViewFill(p, v, cx + z - t, cy, t, z, kCursorInk);
  }
}

// A button with its text; off buttons in a dim ink.
void DrawButton(machine::PanelPicture& p, int x, int y, std::string_view label_utf8, bool on) {
  const std::string label = rt::Utf8ToCp865(label_utf8);
  const int w = kSideW;
  PanelFill(p, x, y, w, kButtonH, kButtonBack);
  const uint8_t edge = on ? kTextInk : kButtonOffInk;
  PanelFill(p, x, y, w, 1, edge);
  PanelFill(p, x, y + kButtonH - 1, w, 1, edge);
  PanelFill(p, x, y, 1, kButtonH, edge);
  PanelFill(p, x + w - 1, y, 1, kButtonH, edge);
  Text(p, x + 3, y + 2, label, on ? kButtonInk : kButtonOffInk);
}

// The side column's height: its buttons, a gap, the key strip.
int SideHeight(const std::vector<std::string>& lines) {
  return int(kTools.size() + kExports.size()) * kButtonPitch + kButtonPitch / 2 + 4 +
         int(lines.size()) * kLinePx;
}

bool HitButton(const machine::PointerEvent& ev, const machine::PanelButton& b) {
  return ev.x >= b.x_px && ev.x < b.x_px + b.width_px && ev.y >= b.y_px &&
         ev.y < b.y_px + b.height_px;
}

bool InView(const machine::PointerEvent& ev) {
  const EditViewPlace& v = Editor().Side.View;
  return ev.area == machine::PointerEvent::Area::Panel && v.side > 0 && ev.x >= v.x &&
         ev.x < v.x + v.side && ev.y >= v.y && ev.y < v.y + v.side;
}

// The tool on the current glyph as one undo step, shown.
void RunTool(std::string_view name) {
  EditorState& e = Editor();
  BeginChange(e.CurChar);
  UnpackGlyph(e.CurChar);
  if (ApplyGlyphTool(name)) PackGlyph(e.CurChar);
  EndChange();
  ShowCharacter();
}

}  // namespace

void ComposePanel(machine::PanelPicture& left) {
  PanelSide& s = Editor().Side;
  s.Buttons.clear();
  s.View = EditViewPlace{};
  if (left.grey.empty()) return;
  std::vector<std::string> lines;
  for (const std::string& entry : KeyEntries(s)) Wrap(rt::Utf8ToCp865(entry), lines);
  const int view_x = left.width_px + kGap;
  const int side_x = view_x + ViewSide() + kGap;
  machine::PanelPicture p;
  p.width_px = side_x + kSideW + 1;
  p.height_px = std::max({left.height_px, ViewSide(), SideHeight(lines)});
  p.grey.assign(std::size_t(p.width_px) * std::size_t(p.height_px), kPanelBack);
  for (int y = 0; y < left.height_px; ++y)
    std::copy_n(left.grey.begin() + std::ptrdiff_t(y) * left.width_px, left.width_px,
                p.grey.begin() + std::ptrdiff_t(y) * p.width_px);
  p.buttons = std::move(left.buttons);

  s.View = PlaceView(view_x, 0);
  s.ViewCol = Editor().CursorCol;
  s.ViewRow = Editor().CursorRow;
  DrawView(p, s.View);

  int y = 0;
  for (const SideButton& b : kTools) {
    const bool off = std::string_view(b.name) == "rotate" && !Square();
    DrawButton(p, side_x, y, off ? kRotateOff : b.label, !off);
    s.Buttons.push_back({b.name, side_x, y, kSideW, kButtonH});
    y += kButtonPitch;
  }
  y += kButtonPitch / 2;
  for (const SideButton& b : kExports) {
    if (!ExportsOffered()) break;
    DrawButton(p, side_x, y, b.label, true);
    s.Buttons.push_back({b.name, side_x, y, kSideW, kButtonH});
    y += kButtonPitch;
  }
  y += 4;
  for (const std::string& line : lines) {
    Text(p, side_x + 1, y, line, kTextInk);
    y += kLinePx;
  }
  p.buttons.insert(p.buttons.end(), s.Buttons.begin(), s.Buttons.end());
  left = std::move(p);
}

void SetWaiting(Waiting w, std::string_view menu_keys) {
  PanelSide& s = Editor().Side;
  if (s.Wait == w && s.MenuKeys == menu_keys) return;
  s.Wait = w;
  s.MenuKeys = std::string(menu_keys);
  UpdateHostWindow();
}

bool EditViewCell(const machine::PointerEvent& ev, int16_t& col, int16_t& row) {
  if (!InView(ev)) return false;
  const EditViewPlace& v = Editor().Side.View;
  const int dx = ev.x - v.ox, dy = ev.y - v.oy;
  if (dx < 0 || dy < 0) return false;
  const int c = dx / v.zoom, r = dy / v.zoom;
  if (c >= v.width || r >= v.height || c >= Editor().EditWidth || r >= Editor().EditHeight)
    return false;
  col = int16_t(c + 1);
  row = int16_t(v.height - r);
  return true;
}

bool SidePointer(const machine::PointerEvent& ev) {
  using Kind = machine::PointerEvent::Kind;
  EditorState& e = Editor();
  if (ev.area != machine::PointerEvent::Area::Panel) return false;
  if (ev.kind == Kind::Wheel) {
    if (InView(ev)) {
      const EditViewPlace& v = e.Side.View;
      e.Side.Zoom = std::clamp(v.zoom + ev.steps, 1, kMaxZoom);
      UpdateHostWindow();
      return true;
    }
    if (OverFontCells(ev) && ScrollFontCells(-ev.steps)) UpdateHostWindow();
    return OverFontCells(ev);
  }
  if (ev.kind != Kind::Press) return false;
  for (const machine::PanelButton& b : e.Side.Buttons) {
    if (!HitButton(ev, b)) continue;
    if (b.name == "rotate" && !Square()) return true;  // off: a click does nothing
    if (b.name.rfind("export-", 0) == 0) {
      PressExport(b.name);
      return true;
    }
    RunTool(b.name);
    return true;
  }
  return false;
}

bool ApplyGlyphTool(std::string_view name) {
  EditorState& e = Editor();
  const int w = EditFont().Width, h = EditFont().Height;
  if (w < 1 || h < 1 || w > kGridSize || h > kGridSize) return false;
  Grid& g = e.EditGrid;
  Grid old;
  std::copy(&g[0][0], &g[0][0] + sizeof(Grid), &old[0][0]);
  // Grid rows count from the bottom: row h is the glyph's top.
  auto at = [&](int c, int r) -> uint8_t {
    return c >= 1 && c <= w && r >= 1 && r <= h ? old[c][r] : uint8_t(0);
  };
  for (int c = 1; c <= w; ++c) {
    for (int r = 1; r <= h; ++r) {
      uint8_t v = 0;
      if (name == "flip-h")
        v = at(w + 1 - c, r);
      else if (name == "flip-v")
        v = at(c, h + 1 - r);
      else if (name == "rotate") {
        if (w != h) return false;
        // A quarter turn clockwise: the left column becomes the top row.
        v = at(h + 1 - r, c);
      } else if (name == "shift-left")
        v = at(c + 1, r);
      else if (name == "shift-right")
        v = at(c - 1, r);
      else if (name == "shift-up")
        v = at(c, r - 1);
      else if (name == "shift-down")
        v = at(c, r + 1);
      else if (name == "invert")
        v = at(c, r) != 0 ? 0 : 1;
      else if (name == "clear")
        v = 0;
      else
        return false;
      g[c][r] = v;
    }
  }
  return true;
}

}  // namespace app
