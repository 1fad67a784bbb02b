/*
 * Checks the budgeted heap: what GetMem and FreeMem do to the counters, and which runtime error
 * ends the program on a bad request. The heap is shared by the whole process, so the fixture
 * resets it around each test, and a test that needs another budget resets it again.
 */
#include "runtime/heap.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/program_end.h"

namespace {

class Heap : public testing::Test {
 protected:
  void SetUp() override { rt::ResetHeap(); }
  void TearDown() override { rt::ResetHeap(); }
};

TEST_F(Heap, BlocksAreZeroFilledAndCountedAgainstTheBudget) {
  rt::ResetHeap(1000);
  EXPECT_EQ(rt::MaxAvail(), 1000);
  auto* block = static_cast<uint8_t*>(rt::GetMem(600));
  EXPECT_TRUE(std::all_of(block, block + 600, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(rt::HeapUsed(), 600u);
  EXPECT_EQ(rt::MaxAvail(), 400);
  EXPECT_EQ(rt::MemAvail(), 400);
  rt::FreeMem(block, 600);
  EXPECT_EQ(rt::MaxAvail(), 1000);
  EXPECT_EQ(rt::HeapUsed(), 0u);
}

TEST_F(Heap, LargestFreeBlockIsAtMost65520) {
  EXPECT_EQ(rt::HeapBudget(), rt::kDefaultHeapBudget);
  EXPECT_EQ(rt::MaxAvail(), 65520);
  EXPECT_EQ(rt::MemAvail(), 512 * 1024);
  void* block = rt::GetMem(65520);
  // 524288 - 65520 leaves 458768 bytes, still more than one block can hold, so the cap decides the
  // answer and not the budget.
  EXPECT_EQ(rt::MaxAvail(), 65520);
  rt::FreeMem(block, 65520);
}

TEST_F(Heap, ARequestItCannotMeetIsError203) {
  struct Case {
    const char* name;
    std::size_t budget, request;
  } cases[] = {
      {"more than the budget left", 1000, 1001},
      {"more than a block can be", 1 << 20, 65521},
      {"nothing", 1000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rt::ResetHeap(c.budget);
    const ts::Ending e = ts::EndingOf([&] { rt::GetMem(c.request); });
    EXPECT_EQ(e.code, 203);
    EXPECT_EQ(e.stderr_text, "Runtime error 203\n");
    EXPECT_EQ(rt::HeapUsed(), 0u);
  }
}

TEST_F(Heap, FreeingWithTheWrongSizeIsError204) {
  void* block = rt::GetMem(10);
  int stray = 0;
  EXPECT_EQ(ts::EndingOf([&] { rt::FreeMem(block, 11); }).code, 204);
  EXPECT_EQ(ts::EndingOf([&] { rt::FreeMem(&stray, 4); }).code, 204);
  EXPECT_EQ(rt::HeapUsed(), 10u);  // the block is still held
  // The -1 stands for a call that did not end the program: freeing null is accepted even with a
  // size.
  EXPECT_EQ(ts::EndingOf([&] { rt::FreeMem(nullptr, 10); }).code, -1);
  rt::FreeMem(block, 10);
  EXPECT_EQ(rt::HeapUsed(), 0u);
}

}  // namespace
