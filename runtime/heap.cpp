/*
 * Hands out blocks from the C++ heap while recording each size in a table and keeping the total
 * within a budget. Allocation adds to the table and the total, FreeMem takes from both, and
 * ResetHeap empties them, so used stays the sum of the recorded sizes.
 */
#include "runtime/heap.h"

#include <algorithm>
#include <new>
#include <unordered_map>

#include "runtime/system.h"

namespace rt {
namespace {

struct HeapState {
  std::size_t budget = kDefaultHeapBudget;
  std::size_t used = 0;
  std::unordered_map<void*, std::size_t> blocks;
};

HeapState& Heap() {
  static HeapState state;
  return state;
}

}  // namespace

void SetHeapBudget(std::size_t bytes) { Heap().budget = bytes; }
std::size_t HeapBudget() { return Heap().budget; }
std::size_t HeapUsed() { return Heap().used; }

int32_t MemAvail() {
  const HeapState& h = Heap();
  // SetHeapBudget may put the budget below used; the test keeps the unsigned subtraction from
  // wrapping.
  std::size_t left = h.used >= h.budget ? 0 : h.budget - h.used;
  return static_cast<int32_t>(std::min<std::size_t>(left, 0x7FFFFFFF));
}

int32_t MaxAvail() { return std::min(MemAvail(), kLargestBlock); }

void* GetMemUnfilled(std::size_t size) {
  // With 100000 bytes left the limit is 65520; with 300 left it is 300.
  if (size == 0 || size > static_cast<std::size_t>(MaxAvail())) RunError(203);
  void* block = ::operator new(size, std::nothrow);
  if (!block) RunError(203);
  Heap().blocks.emplace(block, size);
  Heap().used += size;
  return block;
}

void* GetMem(std::size_t size) {
  void* block = GetMemUnfilled(size);
  std::fill_n(static_cast<unsigned char*>(block), size, 0);
  return block;
}

void FreeMem(void* block, std::size_t size) {
  if (!block) return;
  auto& blocks = Heap().blocks;
  auto it = blocks.find(block);
  if (it == blocks.end() || it->second != size) RunError(204);
  Heap().used -= size;
  blocks.erase(it);
  ::operator delete(block);
}

void ResetHeap(std::size_t budget) {
  HeapState& h = Heap();
  // Pointers handed out earlier are invalid from here on.
  for (auto& [block, size] : h.blocks) ::operator delete(block);
  h.blocks.clear();
  h.used = 0;
  h.budget = budget;
}

}  // namespace rt
