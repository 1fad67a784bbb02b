// The one fatal error of the graphics, font and menu libraries, the graphics exit handler, and
// the text cursor's shape.
#pragma once

#include <cstdint>

namespace gfx {

// Returns to text mode, writes "Fejl ved anvendelsen af ZEB-graf :" and the code's message
// (codes 1..9) on standard output and ends the program with exit status 1.
[[noreturn]] void LibraryError(uint8_t code);
// The graphics library's unit start: the library in text mode as at the start of a program
// (Display() reset), LineStyle 0, the exit handler installed.
void GraphicsUnitInit();
void ShowCursor();  // start line 6, end line 7
void HideCursor();  // start and end line 15: no cursor

// The message of a code 1..9 (cp865), empty for any other.
const char* LibraryErrorMessage(uint8_t code);

// Settings the unit start resets; lines read it (drawing layer).
struct GraphicsUnitState {
  uint16_t LineStyle = 0;
  void (*SavedExitProc)() = nullptr;
  // A library error has written its own report; the exit handler adds no line after it.
  bool LibraryErrorRaised = false;
};
GraphicsUnitState& GraphicsUnit();

}  // namespace gfx
