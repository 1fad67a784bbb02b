// Program end: the chain of exit procedures, the exit code, Halt and run-time errors.
//
// Each library's start installs an exit procedure and keeps the one it replaced; when its own
// runs it puts the kept one back into ExitProc, so the chain runs last-installed first.
// Halt(code) runs the chain, closes the standard streams and unwinds to RunProgram by throwing
// ProgramEnd, which nothing else catches. RunError does the same and then writes the
// run-time's own line "Runtime error NNN" to the host's standard error.
#pragma once

#include <cstdint>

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

// The run-time's start and end around a program body: resets the exit chain and the
// standard streams, runs body, and ends with Halt(0) when body returns. Returns the exit code.
int RunProgram(void (*body)());

}  // namespace rt
