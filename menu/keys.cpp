// The key reader, the one-line editor and the module state.
#include <algorithm>

#include "console/console.h"
#include "graphics/display/display.h"
#include "graphics/display/errors.h"
#include "graphics/draw/graphics.h"
#include "menu/menu.h"
#include "runtime/textio.h"

namespace menu {

namespace {
MenuState g_state;
}  // namespace

MenuState& Menu() {
  return g_state;
}

void MenuUnitInit() {
  g_state.CurrentMenu = nullptr;
}

void ResetMenu() {
  g_state = MenuState{};
}

KeySet MakeKeySet(std::initializer_list<uint8_t> codes) {
  KeySet s;
  for (uint8_t c : codes) s.set(c);
  return s;
}

namespace {

void SetKey(uint8_t ch) {
  MenuState& s = g_state;
  s.ExtendedKey = 0;
  if (ch == 0) {
    s.ExtendedKey = kExtended;
    s.LastKey = con::ConsoleReadKey();  // the scan code, waiting in the console
  } else {
    s.LastKey = ch;
    if (ch < 32) {
      s.ExtendedKey = kExtended;
      s.LastKey = ControlKeyMap[ch];
    }
  }
}

}  // namespace

void GetKeyOrPointer(PointerProc handler, void* context) {
  for (;;) {
    const con::ConsoleInput in = con::ConsoleReadInput();
    switch (in.kind) {
      case con::ConsoleInput::Kind::Key:
        SetKey(in.key);
        return;
      case con::ConsoleInput::Kind::Pointer:
        if (handler != nullptr && handler(in.pointer, context)) return;
        break;
      case con::ConsoleInput::Kind::Close:
        if (g_state.CloseHandler != nullptr) g_state.CloseHandler();
        break;
    }
  }
}

void GetKey() {
  GetKeyOrPointer(nullptr);
}

void GotoWindowXY(int16_t column, int16_t row) {
  // The drawing state holds the current window's cells with its frame insets applied, so the
  // cursor lands on the cell WriteText would write.
  const gfx::DrawingState& d = gfx::Drawing();
  const auto to_byte = [](int v) { return v >= 1 && v <= 255 ? uint8_t(v) : uint8_t(0); };
  con::PlaceCursor(to_byte(d.Col + column + 1), to_byte(d.Row + row + 1));
}

namespace {

// The bell: the console sounds it when the line reaches the standard output device.
void Beep() {
  rt::WriteLn(rt::Output(), "\x07");
}

// Copy(Text, start, count) with int arguments: empty when either is out of range.
std::string_view Copy(const rt::PString<100>& text, int start, int count) {
  if (start < 1 || count <= 0) return {};
  return text.Copy(std::size_t(start), std::size_t(count));
}

// One EditLine call: the caller's variables and the scroll offset.
struct LineEditor {
  rt::PString<100>& text;
  int16_t& pos;
  int16_t x, y;
  int offset = 0;  // characters scrolled out of view on the left

  int Length() const { return int(text.size()); }
  // The field's last column: the current window's, read when needed (F1 reselects windows).
  static int W() { return gfx::Drawing().Cols; }
  // 1-based index of the character under the cursor.
  int Index() const { return pos + offset + 1; }

  void Write(int col, std::string_view s) const { gfx::WriteText(int16_t(col), y, s); }

  void StepCursor(int delta) {
    if (pos + offset + delta > Length()) return;
    if (offset == 0 && pos + delta < 0) return;
    if (pos + delta > W() || pos + delta < 0) {
      offset += delta;
      Write(x, Copy(text, offset + 1, W() + 1));
    } else {
      pos = int16_t(pos + delta);
    }
  }

  uint8_t CharUnderCursor() const { return Index() > Length() ? uint8_t(' ') : text[Index()]; }

  // The cursor cell drawn in reverse video: the window's fill value as the draw mode.
  void DrawGraphicsCursor(bool on) const {
    gfx::DrawingState& d = gfx::Drawing();
    const char ch[1] = {char(CharUnderCursor())};
    int16_t saved = d.DrawMode;
    if (on) d.DrawMode = d.FillByte;
    Write(x + pos, std::string_view(ch, 1));
    d.DrawMode = saved;
  }

  void TypeCharacter(uint8_t ch, bool insert_mode) {
    int i = Index();
    if (i > Length())
      text.Append(ch);
    else if (insert_mode)
      text.Insert(std::size_t(i), ch);
    else
      text[std::size_t(i)] = ch;
    Write(x + pos, Copy(text, i, W() + 1));
    StepCursor(+1);
  }

  void Home() {
    if (pos != 0)
      pos = 0;
    else
      StepCursor(-offset);
  }

  void End() {
    if (pos == W()) StepCursor(Length() - offset - W());
    pos = int16_t(W() + offset < Length() ? W() : Length() - offset);
  }

  // Del; false when the cursor stands where nothing may be deleted.
  bool Delete() {
    if (pos + offset > Length() || pos < 0) return false;
    text.Delete(std::size_t(Index()), 1);
    rt::PString<100> shown(Copy(text, Index(), W()));
    shown.Append("  ");
    Write(x + pos, shown);
    return true;
  }

  void DeleteToEnd() {
    if (Index() <= Length()) text.SetLength(std::size_t(Index() - 1));
    Write(x + pos, gfx::FillString(int16_t(std::clamp(W() + 1, 0, 100)), ' '));
  }

  // Backspace; false (and a beep) in the field's first column.
  bool Backspace() {
    if (pos <= 0) return false;
    text.Delete(std::size_t(pos + offset), 1);
    rt::PString<100> shown(Copy(text, pos + offset, W()));
    shown.Append("  ");
    Write(x + pos - 1, shown);
    StepCursor(-1);
    return true;
  }
};

}  // namespace

void EditLine(rt::PString<100>& text, KeySet terminators, int16_t& pos, int16_t x, int16_t y,
              int16_t max_len, bool& changed, bool& insert_mode) {
  MenuState& s = g_state;
  LineEditor ed{text, pos, x, y};
  gfx::WriteText(x, y, text);
  // A cursor outside the text or the field would index outside both.
  pos = int16_t(std::clamp<int>(pos, 0, std::max(0, std::min<int>(ed.Length(), LineEditor::W()))));
  // A form gives its fields a pointer context; a field alone has none.
  if (s.WaitHook != nullptr)
    s.WaitHook(s.LineContext != nullptr ? WaitKind::Form : WaitKind::Field, {});
  for (;;) {
    const bool text_mode = gfx::Display().InTextMode != 0;
    if (text_mode) {
      GotoWindowXY(int16_t(x + pos), y);
      gfx::ShowCursor();
    } else {
      ed.DrawGraphicsCursor(true);
    }
    GetKeyOrPointer(s.LinePointer, s.LineContext);
    if (!text_mode) ed.DrawGraphicsCursor(false);

    if (terminators.test(s.LastKey)) break;
    if (s.ExtendedKey == 0) {
      if (pos + ed.offset > max_len) {
        Beep();
      } else {
        changed = true;
        ed.TypeCharacter(s.LastKey, insert_mode);
      }
      continue;
    }
    switch (s.LastKey) {
      case kKeyF1:
        gfx::OpenWindow(gfx::Windows().HelpWindow);
        GetKey();
        gfx::CloseWindow(gfx::Windows().HelpWindow);
        continue;
      case kKeyLeft:
        ed.StepCursor(-1);
        continue;
      case kKeyRight:
        ed.StepCursor(+1);
        continue;
      case kKeyHome:
        ed.Home();
        continue;
      case kKeyEnd:
        ed.End();
        continue;
      case kKeyDel:
        if (ed.Delete()) changed = true;
        continue;
      case kKeyIns:
        insert_mode = !insert_mode;
        continue;
      case kKeyCtrlY:
        ed.DeleteToEnd();
        changed = true;
        continue;
      case kKeyBackspace:
      case machine::kCharDelete:
        if (ed.Backspace())
          changed = true;
        else
          Beep();
        continue;
      default:
        break;
    }
    break;  // an extended key without a use here ends the editing
  }
  gfx::HideCursor();
}

}  // namespace menu
