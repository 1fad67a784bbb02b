#include "runtime/system.h"

#include <cstdio>

#include "runtime/heap.h"
#include "runtime/textio.h"

namespace rt {

SystemState& System() {
  static SystemState state;
  return state;
}

void Halt(int code) {
  SystemState& s = System();
  s.ExitCode = code;
  s.Ending = true;
  // A procedure may halt again; the inner Halt then runs the rest of the chain and unwinds.
  while (s.ExitProc) {
    ExitProcedure p = s.ExitProc;
    s.ExitProc = nullptr;
    p();
  }
  CloseText(Input());
  CloseText(Output());
  if (s.RunErrorRaised) std::fprintf(stderr, "Runtime error %d\n", s.ExitCode);
  throw ProgramEnd{s.ExitCode};
}

void RunError(int code) {
  SystemState& s = System();
  if (!s.Ending) s.RunErrorRaised = true;
  Halt(code);
}

void CtrlCHandler() { Halt(255); }

void ResetRunTime(std::size_t heap_budget) {
  System() = SystemState{};
  ResetHeap(heap_budget);
  ResetStandardStreams();
}

void StartRunTime(std::size_t heap_budget) {
  ResetRunTime(heap_budget);
  OpenText(Input(), TextMode::Input);
  OpenText(Output(), TextMode::Output);
}

int RunProgram(void (*body)(), std::size_t heap_budget) {
  StartRunTime(heap_budget);
  try {
    body();
    Halt(0);
  } catch (const ProgramEnd& end) {
    // The end of a program gives back every heap block it still held, whichever way it ended
    // (a library error leaves blocks that only the unwound stack knew of).
    ResetHeap(HeapBudget());
    return end.code & 0xFF;
  }
}

}  // namespace rt
