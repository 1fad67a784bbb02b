// Program end: the chain of exit procedures, the exit code, Halt and run-time errors.
//
// Each library's start installs an exit procedure and keeps the one it replaced; when its own
// runs it puts the kept one back into ExitProc, so the chain runs last-installed first.
// Halt(code) runs the chain, closes the standard streams and unwinds to RunProgram by throwing
// ProgramEnd, which nothing else catches. RunError does the same and then writes the
// run-time's own line "Runtime error NNN" to the host's standard error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/heap.h"

namespace rt {

using ExitProcedure = void (*)();

struct SystemState {
  ExitProcedure ExitProc = nullptr;
  int ExitCode = 0;
  bool RunErrorRaised = false;  // the program ends through a run-time error
  bool Ending = false;          // the exit chain is running
};

SystemState& System();

struct ProgramEnd {
  int code;
};

[[noreturn]] void Halt(int code);
[[noreturn]] void RunError(int code);
// The run-time's Ctrl-C handler (software interrupt 0x23): ends the program with code 255.
[[noreturn]] void CtrlCHandler();

// The run-time as no program has used it yet: an empty exit chain, a heap of `heap_budget`
// bytes with nothing taken, and the standard streams closed, on the host's own device.
void ResetRunTime(std::size_t heap_budget = kDefaultHeapBudget);
// The run-time's start: ResetRunTime, then Input and Output opened. RunProgram begins with it,
// and so does every test that starts the libraries without a program body.
void StartRunTime(std::size_t heap_budget = kDefaultHeapBudget);

// The run-time's start and end around a program body: StartRunTime, then body, and Halt(0)
// when body returns. Returns the exit code, once every heap block the program still held has
// been given back (pointers the modules keep into the heap are then stale until the next start).
int RunProgram(void (*body)(), std::size_t heap_budget = kDefaultHeapBudget);

}  // namespace rt
