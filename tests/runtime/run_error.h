// Runs code that may end the program, in-process: the exit code it ended with and what it
// wrote to standard error on the way.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "runtime/system.h"

namespace scratch {

struct Ending {
  int code = -1;  // -1: it returned
  std::string stderr_text;
};

template <class F>
Ending EndingOf(F&& f) {
  rt::System() = rt::SystemState{};
  Ending e;
  testing::internal::CaptureStderr();
  try {
    f();
  } catch (const rt::ProgramEnd& end) {
    e.code = end.code;
  }
  e.stderr_text = testing::internal::GetCapturedStderr();
  rt::System() = rt::SystemState{};
  return e;
}

}  // namespace scratch
