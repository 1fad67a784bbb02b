// Runs code that may end the program, in-process: the exit code it ended with, and with
// EndingOf also what it wrote to standard error on the way.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "runtime/system.h"
#include "tests/support/exit_code.h"

namespace ts {

struct Ending {
  int code = -1;  // -1: it returned
  std::string stderr_text;
};

// ExitCodeOf with the run-time's exit state fresh before and after, and standard error
// caught.
template <class F>
Ending EndingOf(F&& f) {
  rt::System() = rt::SystemState{};
  Ending e;
  testing::internal::CaptureStderr();
  e.code = ExitCodeOf(f);
  e.stderr_text = testing::internal::GetCapturedStderr();
  rt::System() = rt::SystemState{};
  return e;
}

}  // namespace ts
