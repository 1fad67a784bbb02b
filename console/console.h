// The console: keyboard, the 80 x 25 text screen and its attributes, Ctrl-Break, and the device
// behind the standard text streams. It reaches the machine only through machine::TheMachine().
//
// Order: ConsoleInit() once at start-up (after the run-time's start, before the graphics
// library's unit start); it installs ConsoleExit as an exit procedure. Text written to
// rt::Output() appears at the machine's text cursor in TextAttribute, translated for the
// machine's palette. Columns and rows are 0-based and absolute, except PlaceCursor's, which
// are 1-based within the text window.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/machine/machine.h"

namespace con {

struct Rect {
  uint8_t Left = 0, Top = 0, Right = 79, Bottom = 24;
};

struct ConsoleState {
  Rect TextWindow;
  uint8_t CursorColumn = 0;  // ConsoleCursor: where PutChar writes next
  uint8_t CursorRow = 0;
  uint8_t VideoPage = 0;
  machine::FarPtr LineTable[machine::kTextRows]{};  // first cell of each text row
  bool PcTextMode = false;

  uint8_t TextAttribute = 0x07;  // PC-style: fg bits 0-3, bg bits 4-6, bit 7 blink
  uint8_t DefaultAttribute = 0x07;
  uint8_t LastTranslated = 0;
  uint8_t MachineAttribute = 0;
  uint8_t DefaultMachineAttribute = 0;
  uint8_t AttributePalette[16]{};
  uint8_t PaletteCount = 0;
  uint8_t SavedPalette[16]{};
  bool GreyMapping = false;
  uint8_t GreyRow = 0;

  uint8_t PendingScanCode = 0;
  bool BreakPending = false;  // set by the break handler, acted on at key reads and flushes
  machine::InterruptHandler SavedBreakVector = nullptr;
  void (*SavedExitProc)() = nullptr;
};

ConsoleState& Console();

inline constexpr uint8_t kGreyLevelTable[2][16] = {
    {0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12}};

void ConsoleInit();
// Waits for a key; an extended key arrives as 0 and then its scan code, Ctrl-Break as Ctrl-C
// (machine::kCharCtrlC). Pointer events and close requests on the way are thrown away.
uint8_t ConsoleReadKey();
// What ConsoleReadInput read: a key (as ConsoleReadKey gives it), a pointer event, or the
// host window's request to close.
struct ConsoleInput {
  enum class Kind : uint8_t { Key, Pointer, Close } kind = Kind::Key;
  uint8_t key = 0;
  machine::PointerEvent pointer;
};
// Waits for a key, a pointer event or a close request, in the order they came. The second half
// of an extended key comes before anything else.
ConsoleInput ConsoleReadInput();
// Moves the machine's cursor to column x, row y (1-based within the text window); a place
// outside the window is ignored.
void PlaceCursor(uint8_t x, uint8_t y);
// Blanks the text window in the current attribute and homes the machine's cursor.
void ClearWindow();
// Stores the characters of s in the cells from (column, row) on (absolute, 0-based), in
// TextAttribute as the standard output does, but as they are: control codes show as their
// symbols instead of moving the cursor, and nothing wraps or scrolls; what passes the window's
// right edge is left out. The machine's cursor ends after the last one (on it at the edge).
void PutCells(uint8_t column, uint8_t row, std::string_view s);
// LineTable from the machine: in PC text mode row r is at kPcTextSegment, kPcTextRowStride * r;
// otherwise where the machine's text line table says. ConsoleInit builds it; the graphics
// library has it built again on every return to text mode (it keeps no copy of its own).
void BuildLineTable();

// The text attribute of all later output (PC-style).
inline uint8_t& TextAttribute() { return Console().TextAttribute; }
inline bool PcTextMode() { return Console().PcTextMode; }

// Internal operations, public for tests.
void PutChar(uint8_t ch);
void PutString(std::string_view s);
void ScrollWindowUp(uint8_t top, uint8_t bottom);
void TranslateAttribute(uint8_t a);
uint8_t AttributeFromMachine(uint8_t m);
void ResetPalette();
void HandleBreak();

}  // namespace con
