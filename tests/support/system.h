// Test set-up shared by the test binaries: a fresh run-time and console on a given machine.
// Header-only, so each binary links only the layers it tests.
#pragma once

#include "console/console.h"
#include "console/machine/machine.h"
#include "graphics/display/display.h"
#include "graphics/display/errors.h"
#include "runtime/heap.h"
#include "runtime/system.h"
#include "runtime/textio.h"

namespace ts {

// Installs the machine and starts as the program does: the run-time's own start (the one
// rt::RunProgram runs), then the console's and the graphics unit's.
inline void Boot(machine::Machine& m, std::size_t heap_budget = rt::kDefaultHeapBudget) {
  machine::Install(&m);
  rt::StartRunTime(heap_budget);
  con::ConsoleInit();
  gfx::GraphicsUnitInit();
}

// Row `row` of the text screen as cp865 characters, trailing blanks cut.
inline std::string TextRow(const machine::Machine& m, int row) {
  std::string s;
  for (int c = 0; c < 80; ++c) s += static_cast<char>(m.TextCell(c, row) & 0xFF);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace ts
