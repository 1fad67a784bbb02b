#include "graphics/display/errors.h"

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

constexpr auto kMsg1 = "ZEB-graf: Systemfonten findes ikke i aktive bibliotek"_cp;
constexpr auto kMsg2 = "ZEB-menu: Ikke plads til flere ressourcer i interne lager"_cp;
constexpr auto kMsg3 = "ZEB-graf: Vindue er ikke defineret"_cp;
constexpr auto kMsg4 = "ZEB-graf: Procedure kan kun anvendes i grafiktilstand"_cp;
constexpr auto kMsg5 = "ZEB-menu: Valgtegn er ikke defineret"_cp;
constexpr auto kMsg6 = "ZEB-font: Fonten findes ikke i aktive bibliotek"_cp;
constexpr auto kMsg7 = "ZEB-graf: Vindueskoordinater er uden af justering"_cp;
constexpr auto kMsg8 = "ZEB-graf: Lageret er opbrugt - brug \"standalone\" kompiler"_cp;
constexpr auto kMsg9 = "ZEB-menu: Ressourcerne er ikke defineret"_cp;

void GraphicsExitHandler() {
  machine::Machine& m = machine::TheMachine();
  if (Display().InTextMode == 0) m.SwitchToText();
  m.SetCursorShape(6, 7);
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
  static constexpr const char* kMessages[10] = {"",          kMsg1.bytes, kMsg2.bytes, kMsg3.bytes,
                                                kMsg4.bytes, kMsg5.bytes, kMsg6.bytes, kMsg7.bytes,
                                                kMsg8.bytes, kMsg9.bytes};
  return code <= 9 ? kMessages[code] : "";
}

void LibraryError(uint8_t code) {
  ShowCursor();
  LeaveGraphics();
  rt::WriteLn(rt::Output(), kReport.view());
  if (code >= 1 && code <= 9) rt::WriteLn(rt::Output(), LibraryErrorMessage(code));
  g_unit.LibraryErrorRaised = true;
  // A fatal error is not a success: the program ends with status 1.
  rt::Halt(1);
}

void GraphicsUnitInit() {
  Display() = DisplayState{};
  g_unit = GraphicsUnitState{};
  g_unit.SavedExitProc = rt::System().ExitProc;
  rt::System().ExitProc = GraphicsExitHandler;
}

void ShowCursor() { machine::TheMachine().SetCursorShape(6, 7); }
void HideCursor() { machine::TheMachine().SetCursorShape(15, 15); }

}  // namespace gfx
