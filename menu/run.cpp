// The run of a menu tree: menu bar, pull-downs, fields, switches, text panels and forms.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "console/machine/machine.h"
#include "graphics/display/display.h"
#include "graphics/display/errors.h"
#include "graphics/draw/graphics.h"
#include "menu/internal.h"
#include "menu/menu.h"
#include "runtime/cp865.h"
#include "runtime/textio.h"

namespace menu {

namespace {

constexpr uint8_t kSpace = ' ';

const KeySet kFieldKeys = MakeKeySet({kKeyTab, kKeyEnter, kKeyEsc});
const KeySet kSwitchKeys = MakeKeySet({kKeyTab, kKeyEnter, kKeyEsc, kSpace});
const KeySet kPanelKeys = MakeKeySet({kKeyTab, kKeyEnter, kKeyEsc, kKeyUp, kKeyDown});

constexpr auto kOn = "TIL"_cp;
constexpr auto kOff = "FRA"_cp;

constexpr bool IsHotkeyChar(uint8_t k) {
  return k >= 32 && k <= 93;
}

struct Level;

// Sets a variable for a scope and gives it its old value back however the scope ends (a
// program end unwinds through key waits).
template <class T>
class Scoped {
 public:
  Scoped(T& var, T value) : var_(var), old_(var) { var_ = value; }
  ~Scoped() { var_ = old_; }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;

 private:
  T& var_;
  T old_;
};

// State of one RunMenu, shared by all its levels.
struct RunState {
  uint8_t Path[kMaxDepth + 1];  // Path[d], d = 1..kMaxDepth
  int16_t ResultLength = 0;
  int16_t ItemColumns[kMaxBarItems + 1]{};  // index 1..kMaxBarItems
  bool InsertMode = false;
  bool Changed = false;
  uint8_t PendingKey = kSpace;
  rt::PString<100> EditBuffer;
  bool SwitchValue = false;
  // Pointer: the menu bar's level while it runs; a hotkey a pull-down hands up to the bar (a
  // press on a bar caption); a pointer event that ended a key wait without a key; the form
  // item a press chose, and whether it is entered as by Enter on arrival.
  Level* Bar = nullptr;
  uint8_t PendingHotkey = 0;
  bool NoKey = false;
  int16_t FormJump = 0;
  bool EnterOnArrival = false;

  RunState() { std::fill(std::begin(Path), std::end(Path), kSpace); }

  // The definitions keep trees within kMaxDepth levels; the guard keeps a stray write out.
  void Record(int depth, uint8_t hotkey) {
    if (depth >= 1 && depth <= kMaxDepth) Path[depth] = hotkey;
  }
  int16_t& Column(int i) { return ItemColumns[std::clamp(i, 1, kMaxBarItems)]; }
};

// One interactive or display-only level.
struct Level {
  int16_t x, y, count, height;
  uint8_t kind;
  void* data;
  bool display_only;
  ActionProc action;
  gfx::WindowPtr window = nullptr;
  int16_t sel = 1, old = 1;  // menus: selected item, item drawn highlighted
  int16_t pos = 0;           // cursor column handed to EditLine

  MenuItem* Items() const { return static_cast<MenuItem*>(data); }
  MenuItem& Item(int i) const { return Items()[i - 1]; }
};

void RunItem(RunState& rs, Level& level);

// ---- Pointer ----

// Graphics mode has text cells of 8 x 8 pixels.
constexpr int kCellPx = 8;

// The screen cell of a press of the left button on the display; false for any other event.
bool PressedCell(const machine::PointerEvent& e, int& col, int& row) {
  if (e.kind != machine::PointerEvent::Kind::Press ||
      e.area != machine::PointerEvent::Area::Display || gfx::Display().InTextMode != 0)
    return false;
  col = e.x / kCellPx;
  row = e.y / kCellPx;
  return true;
}

// The cell (col, row) of the screen as a cell (c, r) inside window w's frame; false outside.
bool CellInWindow(gfx::WindowPtr w, int col, int row, int& c, int& r) {
  if (w == nullptr) return false;
  const gfx::Viewport& v = w->View;
  const gfx::Viewport& in = w->Insets;
  c = col - (v.Col + in.Col);
  r = row - (v.Row + in.Row);
  return c >= 0 && r >= 0 && c <= v.Cols + in.Cols && r <= v.Rows + in.Rows;
}

// The item of a menu bar or pull-down whose caption is at screen cell (col, row), or 0.
int ItemAt(RunState& rs, const Level& level, int col, int row) {
  int c = 0, r = 0;
  if (!CellInWindow(level.window, col, row, c, r)) return 0;
  if (level.kind == ItemKind::MenuBar) {
    if (r != 0) return 0;
    // A caption reaches to the next one, so the blank between them is no dead spot.
    const int n = std::min<int>(level.count, kMaxBarItems);
    for (int i = 1; i <= n; ++i) {
      const int end = i < n ? rs.Column(i + 1) : rs.Column(i) + int(level.Item(i).Caption.size());
      if (c >= rs.Column(i) && c < end) return i;
    }
    return 0;
  }
  return r < level.count ? r + 1 : 0;
}

// The menu level whose key wait is running: MenuPointer's context.
struct MenuWait {
  RunState* rs = nullptr;
  Level* level = nullptr;
};

bool MenuPointer(const machine::PointerEvent& e, void* context) {
  const MenuWait& wait = *static_cast<const MenuWait*>(context);
  RunState& rs = *wait.rs;
  const Level& level = *wait.level;
  int col = 0, row = 0;
  if (PressedCell(e, col, row)) {
    if (const int i = ItemAt(rs, level, col, row); i != 0) {
      LastKey() = level.Item(i).Hotkey;
      ExtendedKey() = 0;
      return true;
    }
    if (level.kind == ItemKind::PullDown && rs.Bar != nullptr) {
      if (const int i = ItemAt(rs, *rs.Bar, col, row); i != 0) {
        // Up to the bar, which takes the hotkey as typed there.
        rs.PendingHotkey = rs.Bar->Item(i).Hotkey;
        LastKey() = kKeyEsc;
        ExtendedKey() = kExtended;
        return true;
      }
    }
  }
  if (Menu().PointerHook != nullptr) {
    Menu().PointerHook(e, nullptr);
    if (MenuDone()) {
      rs.NoKey = true;
      return true;
    }
  }
  return false;
}

// The form whose items are being entered: FormPointer's context, kept in MenuState's
// LineContext while the form runs.
struct FormWait {
  RunState* rs = nullptr;
  Level* level = nullptr;
  int current = 0;
};

bool FormPointer(const machine::PointerEvent& e, void* context) {
  const FormWait& f = *static_cast<const FormWait*>(context);
  int col = 0, row = 0, c = 0, r = 0;
  if (f.rs == nullptr || !PressedCell(e, col, row) ||
      !CellInWindow(f.level->window, col, row, c, r))
    return false;
  for (int i = 2; i <= f.level->count; ++i) {
    const MenuItem& it = f.level->Item(i);
    if (it.Data == nullptr) continue;
    const bool panel = it.Kind == ItemKind::TextPanel;
    const int rows = panel ? std::max<int>(1, it.Height) : 1;
    if (c < it.X || c > it.X + it.Count || r < it.Y || r >= it.Y + rows) continue;
    if (i == f.current) {
      if (!panel) return false;
      LastKey() = kKeyEnter;
      ExtendedKey() = kExtended;
      return true;
    }
    // Leave the item being entered as Tab leaves it, then enter this one.
    f.rs->FormJump = int16_t(i);
    f.rs->EnterOnArrival = panel;
    LastKey() = kKeyTab;
    ExtendedKey() = kExtended;
    return true;
  }
  return false;
}

void ToggleInverse() {
  gfx::WindowState& ws = gfx::Windows();
  if (ws.CurrentWindow != nullptr) {
    const int16_t i = ws.CurrentWindow->ColourIndex;
    if (i >= 0 && i < 16) {
      uint8_t& a = ws.ColourTable[i];
      a = uint8_t((a << 4) | (a >> 4));
    }
  }
  gfx::DrawingState& d = gfx::Drawing();
  gfx::SwapWords(d.DrawMode, d.FillByte);
}

void OpenMenuWindow(Level& level, int16_t x1, int16_t x2, int16_t y1, int16_t y2) {
  if (level.display_only) return;
  const MenuRoot& r = *CurrentMenu();
  gfx::DefineWindow(level.window, x1, x2, y1, y2);
  gfx::SetWindowColours(level.window, r.WindowDrawMode, r.WindowFillByte);
  gfx::SetColourEntry(2, uint8_t(r.AttrFore & 0xFF), uint8_t(r.AttrBack & 0xFF));
  gfx::SetWindowColourIndex(level.window, 2);
  if (MenuDepth() == 0) gfx::SetWindowTitle(level.window, r.Title);
  gfx::OpenWindow(level.window);
  gfx::DrawBoxFrame();
}

void CloseMenuWindow(Level& level) {
  gfx::DisposeWindow(level.window);
  level.window = nullptr;
}

void CommonEnd(Level& level) {
  CloseMenuWindow(level);
  if (level.action != nullptr) level.action();
  --MenuDepth();
}

void RunChild(RunState& rs, const MenuItem& it, int16_t x, int16_t y, bool display_only) {
  Level child{x, y, it.Count, it.Height, it.Kind, it.Data, display_only, it.Action};
  RunItem(rs, child);
}

// ---- Menus ----

void WriteCaption(RunState& rs, const Level& level, int i) {
  const rt::PString<19>& caption = level.Item(i).Caption;
  if (level.kind == ItemKind::MenuBar)
    gfx::WriteText(rs.Column(i), 0, caption);
  else
    gfx::WriteText(0, int16_t(i - 1), caption);
}

void MoveHighlight(RunState& rs, Level& level) {
  if (level.count < 1) return;
  WriteCaption(rs, level, level.old);
  ToggleInverse();
  WriteCaption(rs, level, level.sel);
  ToggleInverse();
  level.old = level.sel;
}

// The next key of a menu level: from the keyboard, or the pending key a closed pull-down
// handed up (its Left or Right, then an Enter that opens the neighbour).
uint8_t NextMenuKey(RunState& rs, Level& level) {
  uint8_t k;
  if (rs.PendingHotkey != 0) {
    // A press on a bar caption: every pull-down closes, then the bar takes the hotkey.
    if (level.kind != ItemKind::MenuBar) {
      LastKey() = kKeyEsc;
      ExtendedKey() = kExtended;
      return kKeyEsc;
    }
    k = rs.PendingHotkey;
    rs.PendingHotkey = 0;
    LastKey() = k;
    ExtendedKey() = 0;
    return FoldCase(k);
  }
  if (rs.PendingKey == kSpace) {
    if (Menu().WaitHook != nullptr) {
      std::string hotkeys;
      for (int i = 1; i <= level.count; ++i) hotkeys += char(level.Item(i).Hotkey);
      Menu().WaitHook(WaitKind::Menu, hotkeys);
    }
    MenuWait waiting{&rs, &level};
    GetKeyOrPointer(MenuPointer, &waiting);
    k = LastKey();
    if (level.kind == ItemKind::PullDown && ExtendedKey() == kExtended &&
        (k == kKeyLeft || k == kKeyRight)) {
      rs.PendingKey = k;
      k = kKeyEsc;
    }
  } else {
    k = rs.PendingKey;
    rs.PendingKey = rs.PendingKey == kKeyEnter ? kSpace : kKeyEnter;
  }
  return FoldCase(k);
}

void RunMenuLevel(RunState& rs, Level& level) {
  const MenuState& s = Menu();
  if (level.kind == ItemKind::MenuBar) {
    OpenMenuWindow(level, 0, gfx::Display().MaxCol, level.y, int16_t(level.y + 2));
    rs.Bar = &level;
    int16_t col = 0;
    for (int i = 1; i <= std::min<int>(level.count, kMaxBarItems); ++i) {
      rs.Column(i) = col;
      gfx::WriteText(col, 0, level.Item(i).Caption);
      col = int16_t(col + level.Item(i).Caption.size() + 1);
    }
  } else {
    OpenMenuWindow(level, level.x, int16_t(level.x + 20), level.y, int16_t(level.y + level.count + 1));
    for (int i = 1; i <= level.count; ++i) gfx::WriteText(0, int16_t(i - 1), level.Item(i).Caption);
  }
  level.sel = 1;
  level.old = 1;
  rs.PendingKey = kSpace;

  while (!s.MenuDone) {
    MoveHighlight(rs, level);
    const uint8_t k = NextMenuKey(rs, level);
    if (rs.NoKey) {  // the pointer hook ended the run
      rs.NoKey = false;
      continue;
    }
    bool chosen = false;
    if (ExtendedKey() != kExtended && IsHotkeyChar(k)) {
      for (int i = 1; i <= level.count; ++i) {
        if (level.Item(i).Hotkey == k) {
          level.sel = int16_t(i);
          chosen = true;
          break;
        }
      }
    } else if (k == kKeyEsc) {
      CloseMenuWindow(level);
      if (rs.Bar == &level) rs.Bar = nullptr;
      --MenuDepth();
      return;  // left with Esc: the level's Action is not called
    } else if (level.count >= 1) {
      switch (k) {
        case kKeyUp:
        case kKeyLeft: level.sel = level.sel == 1 ? level.count : int16_t(level.sel - 1); break;
        case kKeyDown:
        case kKeyRight: level.sel = level.sel == level.count ? int16_t(1) : int16_t(level.sel + 1); break;
        case kKeyEnter: chosen = true; break;
        default: break;
      }
    }
    if (!chosen) continue;

    const MenuItem& it = level.Item(level.sel);
    MoveHighlight(rs, level);
    ++MenuDepth();
    rs.Record(MenuDepth(), it.Hotkey);
    if (it.Data == nullptr) {
      MenuDone() = true;
      rs.ResultLength = MenuDepth();
    } else if (it.Kind == ItemKind::Form) {
      RunChild(rs, it, it.X, it.Y, false);
    } else if (level.kind == ItemKind::MenuBar) {
      RunChild(rs, it, int16_t(level.x + rs.Column(level.sel)), int16_t(level.y + 2), false);
    } else {
      RunChild(rs, it, int16_t(level.x + 3), int16_t(level.y + level.sel + 1), false);
    }
  }
  if (rs.Bar == &level) rs.Bar = nullptr;
  CommonEnd(level);
}

// ---- Fields ----

int16_t Convert(uint8_t kind, const rt::PString<100>& text, void* var) {
  if (kind == ItemKind::RealField) return ConvertReal(text, *static_cast<double*>(var));
  return ConvertInteger(text, *static_cast<int16_t*>(var));
}

rt::PString<100> FieldText(uint8_t kind, int16_t width, int16_t decimals, const void* var) {
  if (kind == ItemKind::StringField) return *static_cast<const rt::PString<100>*>(var);
  char ibuf[64];
  char rbuf[400];
  std::string_view t =
      kind == ItemKind::IntegerField
          ? rt::FormatInt(*static_cast<const int16_t*>(var), width, ibuf)
          : rt::FormatReal(*static_cast<const double*>(var), width, decimals, rbuf);
  t.remove_prefix(std::min(t.find_first_not_of(' '), t.size()));
  return rt::PString<100>(t);
}

void RunField(RunState& rs, Level& level) {
  OpenMenuWindow(level, level.x, int16_t(level.x + level.count + 2), level.y, int16_t(level.y + 2));
  rs.EditBuffer = FieldText(level.kind, level.count, level.height, level.data);
  if (level.display_only) {
    rt::PString<100> shown = rs.EditBuffer;
    shown.Append(gfx::FillString(int16_t(std::clamp<int>(level.count, 0, 100)), ' '));
    gfx::WriteText(level.x, level.y, shown);
    return;
  }
  if (level.kind == ItemKind::StringField) {
    EditLine(rs.EditBuffer, kFieldKeys, level.pos, 0, 0, level.count, rs.Changed, rs.InsertMode);
    if (LastKey() == kKeyEnter) *static_cast<rt::PString<100>*>(level.data) = rs.EditBuffer;
  } else {
    // Until a valid number is entered with Enter, or the field is left with Esc or Tab; Up and
    // Down leave it only while no invalid number was entered.
    ConvError() = 0;
    do {
      EditLine(rs.EditBuffer, kFieldKeys, level.pos, 0, 0, level.count, rs.Changed, rs.InsertMode);
      if (ExtendedKey() == kExtended && LastKey() == kKeyEnter)
        ConvError() = Convert(level.kind, rs.EditBuffer, level.data);
    } while (ConvError() != 0 && LastKey() != kKeyEsc && LastKey() != kKeyTab);
  }
  CommonEnd(level);
}

void RunSwitch(RunState& rs, Level& level) {
  OpenMenuWindow(level, level.x, int16_t(level.x + level.count + 2), level.y, int16_t(level.y + 2));
  uint8_t& value = *static_cast<uint8_t*>(level.data);
  rs.SwitchValue = value != 0;
  if (level.display_only) {
    gfx::WriteText(level.x, level.y, rs.SwitchValue ? kOn.view() : kOff.view());
    return;
  }
  if (Menu().WaitHook != nullptr) Menu().WaitHook(WaitKind::Form, {});
  do {
    gfx::WriteText(0, 0, rs.SwitchValue ? kOn.view() : kOff.view());
    do GetKeyOrPointer(Menu().LinePointer, Menu().LineContext);
    while (!kSwitchKeys.test(LastKey()));
    if (LastKey() == kSpace) {
      rs.SwitchValue = !rs.SwitchValue;
      rs.Changed = true;
    }
    if (LastKey() == kKeyEnter) value = rs.SwitchValue ? 1 : 0;
  } while (!kFieldKeys.test(LastKey()));
  CommonEnd(level);
}

void RunTextPanel(RunState& rs, Level& level) {
  OpenMenuWindow(level, level.x, int16_t(level.x + level.count + 1), level.y, int16_t(level.y + level.height + 1));
  if (level.count >= 0) {
    const auto* bytes = static_cast<const uint8_t*>(level.data);
    const std::size_t stride = std::size_t(level.count) + 1;
    for (int i = 1; i <= level.height; ++i) {
      const uint8_t* line = bytes + std::size_t(i - 1) * stride;
      // A length byte beyond the line's room would read into the next line or past the array.
      const std::string_view text(reinterpret_cast<const char*>(line + 1),
                                  std::min<std::size_t>(line[0], stride - 1));
      if (level.display_only)
        gfx::WriteText(level.x, int16_t(level.y + i - 1), text);
      else
        gfx::WriteText(0, int16_t(i - 1), text);
    }
  }
  if (level.display_only) return;
  if (rs.EnterOnArrival) {  // a press chose it
    rs.EnterOnArrival = false;
    LastKey() = kKeyEnter;
    ExtendedKey() = kExtended;
  } else {
    if (Menu().WaitHook != nullptr) Menu().WaitHook(WaitKind::Form, {});
    do GetKeyOrPointer(Menu().LinePointer, Menu().LineContext);
    while (!kPanelKeys.test(LastKey()));
  }
  CommonEnd(level);
}

// ---- Forms ----

void RunForm(RunState& rs, Level& level) {
  rs.Changed = false;
  const int16_t c0 = level.count >= 1 ? level.Item(1).Count : 0;
  const int16_t h0 = level.count >= 1 ? level.Item(1).Height : 0;
  OpenMenuWindow(level, level.x, int16_t(level.x + c0 + 2), level.y, int16_t(level.y + h0 + 2));
  bool enterable = false;
  for (int i = 1; i <= level.count; ++i) {
    const MenuItem& it = level.Item(i);
    if (it.Data == nullptr) continue;
    RunChild(rs, it, it.X, it.Y, true);
    if (i >= 2) enterable = true;
  }
  if (level.display_only) return;

  if (!enterable) {
    // Nothing to enter: the form only shows its text, until Enter or Esc.
    if (Menu().WaitHook != nullptr) Menu().WaitHook(WaitKind::Form, {});
    do GetKey();
    while (LastKey() != kKeyEnter && LastKey() != kKeyEsc);
  } else {
    FormWait waiting;
    const Scoped<PointerProc> pointer(Menu().LinePointer, FormPointer);
    const Scoped<void*> context(Menu().LineContext, &waiting);
    int cur = 2;
    int step = +1;  // unattached items are passed over in the direction of the last move
    for (;;) {
      if (cur > level.count) cur = 2;
      if (cur < 2) cur = level.count;
      const MenuItem& it = level.Item(cur);
      if (it.Data == nullptr) {
        cur += step;
        continue;
      }
      waiting = FormWait{&rs, &level, cur};
      ++MenuDepth();
      rs.Record(MenuDepth(), it.Hotkey);
      rs.ResultLength = MenuDepth();
      // The item's window opens exactly over the place where its value is shown.
      RunChild(rs, it, int16_t(level.x + it.X), int16_t(level.y + it.Y), false);
      if (rs.Changed) RunChild(rs, it, it.X, it.Y, true);
      const int prev = cur;
      const uint8_t k = LastKey();
      if (k == kKeyDown || k == kKeyEnter) {
        ++cur;
        step = +1;
      } else if (k == kKeyUp) {
        --cur;
        step = -1;
      }
      if (rs.FormJump != 0) {
        cur = rs.FormJump;
        rs.FormJump = 0;
      }
      if (k == kKeyEsc || (k == kKeyEnter && level.Item(prev).Kind == ItemKind::TextPanel)) break;
    }
  }
  MenuDone() = true;  // a form always ends the whole run
  CommonEnd(level);
}

// ---- Every kind ----

void RunItem(RunState& rs, Level& level) {
  // Nothing attached at the root: no handler.
  const uint8_t kind = level.data != nullptr ? level.kind : uint8_t(0);
  switch (kind) {
    case ItemKind::MenuBar:
    case ItemKind::PullDown:
      // Menus have no display-only form; inside a form they are not supported.
      if (level.display_only) return;
      RunMenuLevel(rs, level);
      return;
    case ItemKind::RealField:
    case ItemKind::StringField:
    case ItemKind::IntegerField: RunField(rs, level); return;
    case ItemKind::Switch: RunSwitch(rs, level); return;
    case ItemKind::TextPanel: RunTextPanel(rs, level); return;
    case ItemKind::Form: RunForm(rs, level); return;
    default:
      if (!level.display_only) CommonEnd(level);
      return;
  }
}

// ---- Number conversion ----

constexpr bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}
int HexValue(uint8_t c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads one or more decimal digits from text[i]; false, with i at the bad character, when
// there is none.
bool SkipDigits(std::string_view text, std::size_t& i) {
  const std::size_t start = i;
  while (i < text.size() && IsDigit(uint8_t(text[i]))) ++i;
  return i > start;
}

std::size_t SkipSpaces(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return i;
}

}  // namespace

int16_t ConvertInteger(std::string_view text, int16_t& value) {
  value = 0;
  std::size_t i = SkipSpaces(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const auto bad = [&](std::size_t at) { return int16_t(at + 1); };
  int64_t v = 0;
  if (i < text.size() && text[i] == '$') {
    // Hex digits give a 32-bit pattern, as the run-time reads them.
    if (++i >= text.size()) return bad(i);
    for (; i < text.size(); ++i) {
      const int h = HexValue(uint8_t(text[i]));
      if (h < 0) return bad(i);
      v = v * 16 + h;
      if (v > 0xFFFFFFFFLL) return bad(i);
    }
    const uint32_t pattern = negative ? 0u - uint32_t(v) : uint32_t(v);
    v = int32_t(pattern);
  } else {
    if (i >= text.size()) return bad(i);
    for (; i < text.size(); ++i) {
      const uint8_t c = uint8_t(text[i]);
      if (!IsDigit(c)) return bad(i);
      v = v * 10 + (c - '0');
      if (v > (negative ? 2147483648LL : 2147483647LL)) return bad(i);
    }
    if (negative) v = -v;
  }
  value = int16_t(uint16_t(uint64_t(v) & 0xFFFF));
  return 0;
}

int16_t ConvertReal(std::string_view text, double& value) {
  value = 0;
  std::size_t i = SkipSpaces(text);
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const auto bad = [&](std::size_t at) { return int16_t(at + 1); };
  if (!SkipDigits(text, i)) return bad(i);
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!SkipDigits(text, i)) return bad(i);
  }
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!SkipDigits(text, i)) return bad(i);
  }
  if (i < text.size()) return bad(i);
  const std::string number(text.substr(start));
  const double v = std::strtod(number.c_str(), nullptr);
  // Beyond the range of the system's reals: the number as a whole is bad, so its end is shown.
  if (!std::isfinite(v) || std::fabs(v) > 1.7e38) return bad(text.size());
  value = v;
  return 0;
}

void RunMenu() {
  MenuState& s = Menu();
  if (s.CurrentMenu == nullptr) gfx::LibraryError(gfx::ErrorCode::NoMenuTree);
  s.MenuDone = false;
  s.MenuDepth = 0;
  RunState rs;
  const MenuRoot& r = *s.CurrentMenu;
  Level top{r.X, r.Y, r.Count, r.Height, r.Kind, r.Items, false, nullptr};
  RunItem(rs, top);
  s.MenuChoice.Assign(
      std::string_view(reinterpret_cast<const char*>(rs.Path + 1),
                       std::size_t(std::clamp<int>(rs.ResultLength, 0, kMaxDepth))));
}

}  // namespace menu
