// The one fatal error of the graphics, font and menu libraries, the graphics exit handler, and
// the text cursor's shape.
#pragma once

#include <cstdint>

namespace gfx {

// The nine library errors. Their messages are in one table beside LibraryError (errors.cpp);
// every library raises them by these names.
enum class ErrorCode : uint8_t {
  NoSystemFont = 1,   // "8x8font.SET" missing or unusable, or too little memory at start
  NoResources = 2,    // the menu tree deeper or wider than a run can record
  NoWindow = 3,       // a window operation given no window
  GraphicsOnly = 4,   // the line frame asked for in text mode
  NoHotkey = 5,       // a hotkey path that names no item
  NoFont = 6,         // a font that is not loaded
  WindowCorners = 7,  // a window's corners in the wrong order
  OutOfMemory = 8,    // a heap block that would not fit the largest free block
  NoMenuTree = 9,     // the menu library used without a menu tree
};

// Returns to text mode, writes "Fejl ved anvendelsen af ZEB-graf :" and the code's message
// (codes 1..9; any other code writes the first line only) on standard output and ends the
// program with exit status 1.
[[noreturn]] void LibraryError(uint8_t code);
[[noreturn]] inline void LibraryError(ErrorCode code) {
  LibraryError(static_cast<uint8_t>(code));
}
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
