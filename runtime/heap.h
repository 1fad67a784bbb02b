// The heap: real allocations counted against a budget, so that "the largest free block" has a
// meaning and running out of memory can be tested with a small budget.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rt {

inline constexpr std::size_t kDefaultHeapBudget = 512 * 1024;
// No block is larger than a segment less its bookkeeping.
inline constexpr int32_t kLargestBlock = 65520;

void SetHeapBudget(std::size_t bytes);  // also releases nothing: only the limit changes
std::size_t HeapBudget();
// Bytes in use.
std::size_t HeapUsed();
// The largest block that can still be had: what is left of the budget, at most 65,520 bytes.
int32_t MaxAvail();
int32_t MemAvail();
// A zero-filled block of `size` bytes. A request larger than MaxAvail, or of 0 bytes, is the
// run-time's heap overflow (error 203).
void* GetMem(std::size_t size);
// The same block without the zero fill, for a caller that writes every byte of it before it
// reads any (a window's image, most of which its save overwrites at once).
void* GetMemUnfilled(std::size_t size);
// Gives a block back; the size must be the one it was allocated with (error 204 otherwise).
void FreeMem(void* block, std::size_t size);
// Frees everything and restores the default budget (tests, and a new program run).
void ResetHeap(std::size_t budget = kDefaultHeapBudget);

}  // namespace rt
