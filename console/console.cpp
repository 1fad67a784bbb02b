/*
 * Writes text as cells straight into the machine's display memory and reads keys, pointer actions
 * and close requests. Text written to the runtime's Output collects in its buffer until
 * ConsoleFlushOutput sends it through PutChar to PutCell, while PutCells and ClearWindow go to the
 * cells directly. They share g_console, which holds the window, the current attribute, the palette
 * and the row addresses, so ConsoleInit has to run before the rest. A break only raises a flag at
 * interrupt time, and HandleBreak acts on it later from ordinary code.
 */
#include "console/console.h"

#include <algorithm>

#include "runtime/system.h"
#include "runtime/textio.h"

namespace con {
namespace {

ConsoleState g_console;

machine::Machine& M() { return machine::TheMachine(); }

// The cell (column, row) of the text screen, through LineTable.
machine::FarPtr CellAddress(uint8_t column, uint8_t row) {
  // A row past the screen falls on the last row instead of reading beyond LineTable; the column is
  // not checked, so callers keep it inside the window. A cell takes two bytes, so column 5 lies 10
  // bytes into its row.
  machine::FarPtr p = g_console.LineTable[row < machine::kTextRows ? row : machine::kTextRows - 1];
  p.Offset = static_cast<uint16_t>(p.Offset + 2 * column);
  return p;
}

void PutCell(uint8_t column, uint8_t row, uint16_t cell) {
  M().Mem().SetWord(CellAddress(column, row), cell);
}

// A space in the current machine attribute: attribute 0x12 gives the cell 0x1220.
uint16_t BlankCell() { return static_cast<uint16_t>((g_console.MachineAttribute << 8) | 32); }

void TranslateIfChanged() {
  if (g_console.TextAttribute != g_console.LastTranslated) TranslateAttribute(g_console.TextAttribute);
}

// Runs at interrupt time on Ctrl-Break: only the flag is set; the console acts on it at its
// next key read or output flush.
void BreakHandler() { g_console.BreakPending = true; }

int16_t ConsoleNoOp(rt::TextRec&) { return 0; }

int16_t ConsoleFlushOutput(rt::TextRec& f) {
  TranslateIfChanged();
  // The position is read back from the machine because PutCells, PlaceCursor and ClearWindow move
  // its cursor without updating CursorColumn and CursorRow.
  machine::CursorPos c = M().GetTextCursor();
  g_console.CursorColumn = c.Column;
  g_console.CursorRow = c.Row;
  uint16_t n = f.BufPos <= rt::kTextBufferSize ? f.BufPos : rt::kTextBufferSize;
  for (uint16_t i = 0; i < n; ++i) PutChar(f.Buffer[i]);
  M().SetCursorPosition(g_console.VideoPage, g_console.CursorRow, g_console.CursorColumn);
  // Emptied before HandleBreak, so that a flush made by the exit procedures after a break does not
  // write the same text again.
  f.BufPos = 0;
  HandleBreak();
  return 0;
}

int16_t ConsoleOpen(rt::TextRec& f) {
  if (f.Mode == rt::TextMode::Input) {
    f.FlushFunc = ConsoleNoOp;  // the stream is never read
  } else {
    f.Mode = rt::TextMode::Output;
    f.InOutFunc = ConsoleFlushOutput;
    f.FlushFunc = ConsoleFlushOutput;
  }
  f.CloseFunc = ConsoleNoOp;
  return 0;
}

// Sets only the open function; ConsoleOpen fills in the others according to the mode, so this has
// to come before rt::OpenText.
void AttachConsole(rt::TextRec& f) {
  f.Mode = rt::TextMode::Closed;
  f.BufSize = rt::kTextBufferSize;
  f.BufPos = 0;
  f.BufEnd = 0;
  f.OpenFunc = ConsoleOpen;
}

// Undoes ConsoleInit: the break vector and palette go back to their saved values, and both streams
// get handlers that do nothing, so a later flush draws nothing. Putting back the saved ExitProc
// keeps the chain of exit procedures intact.
void ConsoleExit() {
  g_console.BreakPending = false;
  M().SetBreakVector(g_console.SavedBreakVector);
  for (rt::TextRec* f : {&rt::Output(), &rt::Input()}) {
    f->InOutFunc = ConsoleNoOp;
    f->FlushFunc = ConsoleNoOp;
  }
  for (int i = 0; i < 16; ++i) g_console.AttributePalette[i] = g_console.SavedPalette[i];
  M().SetTextPalette(g_console.AttributePalette);
  rt::System().ExitProc = g_console.SavedExitProc;
}

}  // namespace

ConsoleState& Console() { return g_console; }

void ConsoleInit() {
  ConsoleState& c = g_console;
  c = ConsoleState{};
  c.PendingScanCode = 0;
  c.BreakPending = false;

  machine::Machine& m = M();
  uint8_t byte18 = m.Mem().Byte(
      machine::FarPtr{m.GetScreenParameters().Segment,
                      static_cast<uint16_t>(m.GetScreenParameters().Offset + 18)});
  c.GreyMapping = (byte18 & 1) != 0;
  c.GreyRow = (byte18 >> 1) & 1;
  c.VideoPage = m.GetVideoPage();

  uint8_t request[16] = {0, 0, 0, 0, 0, 0, 0, 0, 'V', 'P', 'C', ' ', ' ', ' ', ' ', ' '};
  c.PcTextMode = m.SystemOpenQueue(request);

  c.TextWindow = Rect{0, 0, 79, 24};

  c.SavedExitProc = rt::System().ExitProc;
  rt::System().ExitProc = ConsoleExit;

  c.SavedBreakVector = m.GetBreakVector();
  m.SetBreakVector(BreakHandler);

  // The palette is fetched before AttributeFromMachine, which looks colours up in it, and saved
  // before ResetPalette clears the first 15 entries.
  m.GetTextPalette(c.AttributePalette);
  for (int i = 0; i < 16; ++i) c.SavedPalette[i] = c.AttributePalette[i];

  c.MachineAttribute = m.GetTextAttribute();
  c.DefaultAttribute = AttributeFromMachine(c.MachineAttribute);

  ResetPalette();

  BuildLineTable();

  AttachConsole(rt::Input());
  rt::OpenText(rt::Input(), rt::TextMode::Input);
  AttachConsole(rt::Output());
  rt::OpenText(rt::Output(), rt::TextMode::Output);
}

void BuildLineTable() {
  ConsoleState& c = g_console;
  machine::Machine& m = M();
  machine::LineTableInfo t = m.GetTextLineTable();
  for (int r = 0; r < machine::kTextRows; ++r) {
    if (c.PcTextMode) {
      const auto offset = static_cast<uint16_t>(machine::kPcTextRowStride * r);
      c.LineTable[r] = machine::FarPtr{machine::kPcTextSegment, offset};
    } else {
      // The machine's table holds one 16-bit offset per row, so the entry for row 3 is 6 bytes in.
      const machine::FarPtr entry{t.Table.Segment, static_cast<uint16_t>(t.Table.Offset + 2 * r)};
      c.LineTable[r] = machine::FarPtr{t.Segment, m.Mem().Word(entry)};
    }
  }
}

// Turns an attribute (foreground in bits 0-3, background in bits 4-6, bit 7 on its own) into the
// machine's form, an index into a palette of 16 colour pairs. Pairs are added as they are first
// used. LastTranslated keeps the value as passed in, before any mapping, so TranslateIfChanged can
// compare it with TextAttribute.
void TranslateAttribute(uint8_t a) {
  ConsoleState& c = g_console;
  c.LastTranslated = a;
  if (c.PcTextMode) {
    if (a == 0) a = c.DefaultAttribute;
    c.MachineAttribute = a;
    return;
  }
  if (c.GreyMapping) {
    const uint8_t* g = kGreyLevelTable[c.GreyRow];
    uint8_t bg = g[(a & 0x7F) >> 4];
    uint8_t fg = g[a & 0x0F];
    // Two colours that fall on the same grey would hide the text, so the foreground is looked up
    // again four levels on; if that matches too, the background becomes 0.
    if (fg == bg) {
      fg = g[(fg + 4) % 16];
      if (fg == bg) bg = 0;
    }
    a = static_cast<uint8_t>((bg << 4) + fg + (a & 0x80));
  }
  // The palette holds the foreground in the high half: attribute 0x1F becomes entry 0xF1.
  uint8_t entry = static_cast<uint8_t>(((a & 0x0F) << 4) | ((a >> 4) & 7));
  uint8_t index = 0;
  bool found = false;
  for (uint8_t i = 0; i < c.PaletteCount; ++i) {
    if (c.AttributePalette[i] == entry) {
      index = i;
      found = true;
      break;
    }
  }
  if (!found) {
    if (c.PaletteCount < 16) {
      c.AttributePalette[c.PaletteCount] = entry;
      M().SetTextPalette(c.AttributePalette);
      index = c.PaletteCount;
      ++c.PaletteCount;
    } else {
      // With all 16 entries taken, a new pair is shown in the default colours rather than changing
      // an entry that cells on the screen may use.
      index = static_cast<uint8_t>(c.DefaultMachineAttribute >> 3);
    }
  }
  // Index 2 gives 0x12, or 0x16 when bit 7 of the attribute is set.
  c.MachineAttribute = static_cast<uint8_t>(((index << 3) & 0xFF) + ((a & 0x80) ? 4 : 0) + 2);
}

// The reverse of the palette form: 0x16 selects entry 2, and if that holds 0xF1 the result is
// 0x9F.
uint8_t AttributeFromMachine(uint8_t m) {
  uint8_t entry = g_console.AttributePalette[(m >> 3) & 15];
  uint8_t result = static_cast<uint8_t>(((entry & 0x0F) << 4) | (entry >> 4));
  if (m & 4) result |= 0x80;
  return result;
}

void ResetPalette() {
  ConsoleState& c = g_console;
  // Entries 0..14 only: entry 15 keeps the value the machine started with until the palette
  // fills up to it, so cells already on the screen in entry 15 keep their look meanwhile.
  for (int i = 0; i < 15; ++i) c.AttributePalette[i] = 0;
  c.PaletteCount = 0;
  c.TextAttribute = c.DefaultAttribute;
  TranslateAttribute(c.DefaultAttribute);
  // Taken after the translation, which has just put the default pair in entry 0 of the emptied
  // palette when one is in use.
  c.DefaultMachineAttribute = c.MachineAttribute;
}

void ScrollWindowUp(uint8_t top, uint8_t bottom) {
  const Rect& w = g_console.TextWindow;
  machine::Memory& mem = M().Mem();
  // Goes from the top down, so each row is copied before it is overwritten.
  for (uint8_t r = top; r < bottom; ++r)
    for (uint8_t col = w.Left; col <= w.Right; ++col)
      mem.SetWord(CellAddress(col, r), mem.Word(CellAddress(col, static_cast<uint8_t>(r + 1))));
  for (uint8_t col = w.Left; col <= w.Right; ++col) PutCell(col, bottom, BlankCell());
}

// Moves only the cursor kept in g_console, and uses MachineAttribute as it stands; the caller
// translates the attribute beforehand and sets the machine's cursor afterwards.
void PutChar(uint8_t ch) {
  ConsoleState& c = g_console;
  const Rect& w = c.TextWindow;
  auto line_feed = [&] {
    if (c.CursorRow < w.Bottom)
      ++c.CursorRow;
    else
      ScrollWindowUp(w.Top, w.Bottom);
  };
  switch (ch) {
    case 13:
      c.CursorColumn = w.Left;
      return;
    case 10:
      line_feed();
      return;
    case 8:
      if (c.CursorColumn > w.Left) --c.CursorColumn;
      return;
    case 7:
      M().SystemConsoleOutput(7);
      return;
    default:
      break;
  }
  // A cursor the machine reports outside the screen still writes inside it.
  if (c.CursorColumn > w.Right) c.CursorColumn = w.Right;
  if (c.CursorRow > w.Bottom) c.CursorRow = w.Bottom;
  PutCell(c.CursorColumn, c.CursorRow, static_cast<uint16_t>((c.MachineAttribute << 8) | ch));
  // The wrap comes at once, not with the next character: filling the window's bottom right cell
  // scrolls the window.
  if (c.CursorColumn == w.Right) {
    c.CursorColumn = w.Left;
    line_feed();
  } else {
    ++c.CursorColumn;
  }
}

void PutString(std::string_view s) {
  for (char ch : s.substr(0, 255)) PutChar(static_cast<uint8_t>(ch));
}

void ClearWindow() {
  ConsoleState& c = g_console;
  TranslateIfChanged();
  const Rect& w = c.TextWindow;
  for (uint8_t r = w.Top; r <= w.Bottom; ++r)
    for (uint8_t col = w.Left; col <= w.Right; ++col) PutCell(col, r, BlankCell());
  M().SetCursorPosition(c.VideoPage, w.Top, w.Left);
}

// Takes screen coordinates counted from 0, not window ones, and draws control codes as characters.
// Text is cut at the right edge: five characters from column 78 of a window ending at 79 write two
// cells and leave the cursor at 79.
void PutCells(uint8_t column, uint8_t row, std::string_view s) {
  ConsoleState& c = g_console;
  TranslateIfChanged();
  const Rect& w = c.TextWindow;
  if (row < w.Top || row > w.Bottom || column < w.Left) return;
  int col = column;
  for (char ch : s) {
    if (col > w.Right) break;
    PutCell(static_cast<uint8_t>(col++), row,
            static_cast<uint16_t>((c.MachineAttribute << 8) | static_cast<uint8_t>(ch)));
  }
  M().SetCursorPosition(c.VideoPage, row, static_cast<uint8_t>(std::min<int>(col, w.Right)));
  HandleBreak();
}

// Coordinates count from 1 within the window, so (1, 1) is its top left cell; a position outside
// leaves the cursor where it was.
void PlaceCursor(uint8_t x, uint8_t y) {
  const ConsoleState& c = g_console;
  const Rect& w = c.TextWindow;
  if (x == 0 || y == 0) return;
  if (x - 1 > w.Right - w.Left || y - 1 > w.Bottom - w.Top) return;
  M().SetCursorPosition(c.VideoPage, static_cast<uint8_t>(w.Top + y - 1),
                        static_cast<uint8_t>(w.Left + x - 1));
}

void HandleBreak() {
  ConsoleState& c = g_console;
  if (!c.BreakPending) return;
  machine::Machine& m = M();
  while (m.KeyboardStatus()) m.ReadKeyboard();
  // Cleared before "^C" (and after the keys are discarded, so a break among them is part of
  // this stop): the exit procedures write through the console, and a flush that found the
  // flag still set would break again instead of showing their lines.
  c.BreakPending = false;
  PutString("^C\r\n");
  // The next output (the exit handler's line) starts on the line after "^C".
  m.SetCursorPosition(c.VideoPage, c.CursorRow, c.CursorColumn);
  m.RaiseCtrlC();
}

namespace {

// The key the machine has in front, as ConsoleReadKey gives it.
uint8_t TakeKeyCode() {
  ConsoleState& c = g_console;
  machine::Key key = M().ReadKeyboard();
  if (key.Char != 0) return key.Char;
  if (key.Scan != 0) {
    // A key without a character takes two reads: 0 now, then its scan code on the next call.
    c.PendingScanCode = key.Scan;
    return 0;
  }
  return machine::kCharCtrlC;  // Ctrl-Break
}

}  // namespace

uint8_t ConsoleReadKey() {
  ConsoleState& c = g_console;
  uint8_t k;
  if (c.PendingScanCode != 0) {
    k = c.PendingScanCode;
    c.PendingScanCode = 0;
  } else {
    machine::Machine& m = M();
    while (!m.KeyboardStatus()) {
    }
    k = TakeKeyCode();
  }
  HandleBreak();
  return k;
}

ConsoleInput ConsoleReadInput() {
  ConsoleState& c = g_console;
  ConsoleInput in;
  // The second half of such a key comes before any new input, so a pointer action cannot fall
  // between the 0 and its scan code.
  if (c.PendingScanCode != 0) {
    in.key = c.PendingScanCode;
    c.PendingScanCode = 0;
  } else {
    machine::Machine& m = M();
    while (!m.InputStatus()) {
    }
    switch (m.NextInput()) {
      case machine::Machine::InputKind::Key: in.key = TakeKeyCode(); break;
      case machine::Machine::InputKind::Pointer:
        in.kind = ConsoleInput::Kind::Pointer;
        in.pointer = m.TakePointer();
        break;
      case machine::Machine::InputKind::Close:
        in.kind = ConsoleInput::Kind::Close;
        m.TakeCloseRequest();
        break;
    }
  }
  HandleBreak();
  return in;
}

}  // namespace con
