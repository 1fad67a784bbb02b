/*
 * Ends the program with a readable report when a library call cannot go on, and puts the machine
 * back in text mode on the way out. Unit start hooks an exit handler in front of the one already
 * set; a fatal error leaves graphics, writes its message and halts. The two share a flag in the
 * unit state, so an exit is reported once: by the fatal error itself or by the handler.
 */
#include "graphics/display/errors.h"

#include <iterator>

#include "console/machine/machine.h"
#include "graphics/display/display.h"
#include "runtime/cp865.h"
#include "runtime/system.h"
#include "runtime/textio.h"

namespace gfx {
namespace {

GraphicsUnitState g_unit;

constexpr auto kReport = "Fejl ved anvendelsen af ZEB-graf :"_cp;
constexpr auto kRunErrorLine = "Kørselsfejl ved ZEB-graf (se s. 467):"_cp;

// A message in a fixed-size slot, so that the nine can share one table.
using MessageText = rt::Cp865Literal<64>;

template <std::size_t N>
consteval MessageText Message(const rt::Cp865Literal<N>& text) {
  static_assert(N <= sizeof(MessageText::bytes), "message longer than its slot");
  MessageText out;
  out.length = text.length;
  for (std::size_t i = 0; i < text.length; ++i) out.bytes[i] = text.bytes[i];
  return out;
}

struct ErrorEntry {
  ErrorCode code;
  MessageText message;
};

// The message of each code, in code order.
constexpr ErrorEntry kLibraryErrors[] = {
    {ErrorCode::NoSystemFont, Message("ZEB-graf: Systemfonten findes ikke i aktive bibliotek"_cp)},
    {ErrorCode::NoResources,
     Message("ZEB-menu: Ikke plads til flere ressourcer i interne lager"_cp)},
    {ErrorCode::NoWindow, Message("ZEB-graf: Vindue er ikke defineret"_cp)},
    {ErrorCode::GraphicsOnly, Message("ZEB-graf: Procedure kan kun anvendes i grafiktilstand"_cp)},
    {ErrorCode::NoHotkey, Message("ZEB-menu: Valgtegn er ikke defineret"_cp)},
    {ErrorCode::NoFont, Message("ZEB-font: Fonten findes ikke i aktive bibliotek"_cp)},
    {ErrorCode::WindowCorners, Message("ZEB-graf: Vindueskoordinater er uden af justering"_cp)},
    {ErrorCode::OutOfMemory,
     Message("ZEB-graf: Lageret er opbrugt - brug \"standalone\" kompiler"_cp)},
    {ErrorCode::NoMenuTree, Message("ZEB-menu: Ressourcerne er ikke defineret"_cp)},
};

// The lookup goes by position, so an entry out of order would silently give another code's
// message; the check below stops the build instead.
constexpr bool InCodeOrder() {
  for (std::size_t i = 0; i < std::size(kLibraryErrors); ++i)
    if (static_cast<std::size_t>(kLibraryErrors[i].code) != i + 1) return false;
  return true;
}
static_assert(InCodeOrder() && std::size(kLibraryErrors) == 9);

// Switches the mode directly, without the window clearing of LeaveGraphics. After a library error
// the display is already in text mode and the switch is skipped.
void GraphicsExitHandler() {
  machine::Machine& m = machine::TheMachine();
  if (Display().InTextMode == 0) m.SwitchToText();
  m.SetCursorShape(6, 7);
  // Hands the exit chain back to the handler found at unit start.
  rt::System().ExitProc = g_unit.SavedExitProc;
  int code = rt::System().ExitCode;
  if (code > 0 && !g_unit.LibraryErrorRaised) {
    char buf[64];
    rt::Write(rt::Output(), kRunErrorLine.view());
    rt::WriteLn(rt::Output(), rt::FormatInt(code, 0, buf));
  }
}

}  // namespace

GraphicsUnitState& GraphicsUnit() { return g_unit; }

const char* LibraryErrorMessage(uint8_t code) {
  // Code 7 reads entry 6; 0 and 10 both give the empty text.
  if (code < 1 || code > std::size(kLibraryErrors)) return "";
  return kLibraryErrors[code - 1].message.bytes;
}

void LibraryError(uint8_t code) {
  ShowCursor();
  // Must come before the writing: leaving graphics clears the window.
  LeaveGraphics();
  rt::WriteLn(rt::Output(), kReport.view());
  if (*LibraryErrorMessage(code) != '\0') rt::WriteLn(rt::Output(), LibraryErrorMessage(code));
  g_unit.LibraryErrorRaised = true;
  // A fatal error is not a success: the program ends with status 1.
  rt::Halt(1);
}

void GraphicsUnitInit() {
  Display() = DisplayState{};
  g_unit = GraphicsUnitState{};
  // Saved after the reset, which would wipe it. A second call with the handler still installed
  // would save the handler as its own successor.
  g_unit.SavedExitProc = rt::System().ExitProc;
  rt::System().ExitProc = GraphicsExitHandler;
}

void ShowCursor() { machine::TheMachine().SetCursorShape(6, 7); }
void HideCursor() { machine::TheMachine().SetCursorShape(15, 15); }

}  // namespace gfx
