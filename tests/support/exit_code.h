// Runs code that may end the program, in-process, and gives the exit code it ended with.
// Free of GoogleTest, so the fuzz targets share it with the tests.
#pragma once

#include "runtime/system.h"

namespace ts {

// Runs f; the exit code when f ended the program, -1 when it returned.
template <class F>
int ExitCodeOf(F&& f) {
  try {
    f();
    return -1;
  } catch (const rt::ProgramEnd& end) {
    return end.code;
  }
}

}  // namespace ts
