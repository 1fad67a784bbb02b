#include "runtime/system.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/heap.h"
#include "runtime/textio.h"
#include "tests/support/program_end.h"

namespace {

// Three exit procedures as the libraries install them: each keeps the one it replaced and
// hands on to it when it runs.
std::string g_ran;
rt::ExitProcedure g_saved[3];

template <int I>
void ExitStep() {
  g_ran += char('A' + I);
  rt::System().ExitProc = g_saved[I];
}

void InstallThree() {
  g_ran.clear();
  const rt::ExitProcedure steps[3] = {ExitStep<0>, ExitStep<1>, ExitStep<2>};
  for (int i = 0; i < 3; ++i) {
    g_saved[i] = rt::System().ExitProc;
    rt::System().ExitProc = steps[i];
  }
}

TEST(ExitChain, RunsLastInstalledFirstAndEndsWithTheHaltCode) {
  const ts::Ending e = ts::EndingOf([] {
    InstallThree();
    rt::Halt(3);
  });
  EXPECT_EQ(g_ran, "CBA");
  EXPECT_EQ(e.code, 3);
  EXPECT_EQ(e.stderr_text, "");  // a plain halt writes nothing
}

// The middle procedure halts again: the rest of the chain still runs, with the new code.
void HaltingStep() {
  g_ran += 'H';
  rt::System().ExitProc = ExitStep<1>;
  rt::Halt(9);
}

TEST(ExitChain, AHaltInsideAnExitProcedureRunsTheRest) {
  const ts::Ending e = ts::EndingOf([] {
    InstallThree();
    g_saved[2] = HaltingStep;  // C hands on to H, H to B
    rt::Halt(1);
  });
  EXPECT_EQ(g_ran, "CHBA");
  EXPECT_EQ(e.code, 9);
}

TEST(ExitChain, ARunErrorWritesTheRuntimesLineAfterTheChain) {
  const ts::Ending e = ts::EndingOf([] {
    InstallThree();
    rt::RunError(200);
  });
  EXPECT_EQ(g_ran, "CBA");
  EXPECT_EQ(e.code, 200);
  EXPECT_EQ(e.stderr_text, "Runtime error 200\n");
}

TEST(ExitChain, CtrlCEndsWith255) {
  const ts::Ending e = ts::EndingOf([] { rt::CtrlCHandler(); });
  EXPECT_EQ(e.code, 255);
  EXPECT_EQ(e.stderr_text, "");
}

TEST(RunProgram, ReturnsTheExitCode) {
  struct Case {
    const char* name;
    void (*body)();
    int code;
  } cases[] = {
      {"body returns", [] {}, 0},
      {"halt", [] { rt::Halt(7); }, 7},
      {"run-time error", [] { rt::RunError(204); }, 204},
      {"a code past a byte keeps its low byte", [] { rt::Halt(257); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(rt::RunProgram(c.body), c.code);
    testing::internal::GetCapturedStderr();
  }
}

TEST(RunProgram, StartsWithAnEmptyChainAndRunsItAtTheEnd) {
  g_ran.clear();
  rt::System().ExitProc = ExitStep<0>;  // left from before: not part of this run
  g_saved[0] = nullptr;
  const int code = rt::RunProgram([] {
    g_saved[1] = rt::System().ExitProc;
    rt::System().ExitProc = ExitStep<1>;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(g_ran, "B");
  EXPECT_EQ(rt::Output().Mode, rt::TextMode::Closed);  // the streams are closed at the end
  rt::ResetRunTime();
}

TEST(RunProgram, GivesBackTheHeapBlocksTheProgramStillHeldHoweverItEnds) {
  struct Case {
    void (*body)();
    int code;
  } cases[] = {
      {[] { rt::GetMem(100); }, 0},
      {[] {
         rt::GetMem(100);
         rt::Halt(1);
       },
       1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rt::RunProgram(c.body, 4000), c.code);
    EXPECT_EQ(rt::HeapUsed(), 0u);
    EXPECT_EQ(rt::HeapBudget(), 4000u);
  }
  rt::ResetRunTime();
}

}  // namespace
