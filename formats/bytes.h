// The checked reader of the binary formats (PCF, OpenType, Windows fonts, PSF): numbers of 1, 2
// or 4 bytes, in either byte order, at offsets into a window of the file's bytes. Every read is
// tested against the window's end once, here; one that passes it throws Error naming the file
// and the byte offset (from the file's start) where the read began, with the message the
// reader's user gave for "the data ends early".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/machine/bitrows.h"
#include "formats/font.h"

namespace formats {

enum class ByteOrder { Little, Big };

class ByteReader {
 public:
  // The window bytes[base, end) of the file `name`, end at most bytes.size(); `ends_early` is
  // the message of a read that passes its end.
  ByteReader(const std::vector<uint8_t>& bytes, const std::string& name, ByteOrder order,
             std::string ends_early, std::size_t base = 0, std::size_t end = SIZE_MAX)
      : b_(bytes),
        name_(name),
        order_(order),
        ends_early_(std::move(ends_early)),
        base_(std::min(base, bytes.size())),
        end_(std::max(base_, std::min(end, bytes.size()))) {}

  // Offsets below are from the window's start.
  std::size_t Size() const { return end_ - base_; }
  // Throws, with `what` for the message, unless n bytes from `at` lie inside the window.
  void Need(std::size_t at, std::size_t n, const std::string& what) const {
    if (at > Size() || n > Size() - at) Fail(at, what);
  }
  void Need(std::size_t at, std::size_t n) const { Need(at, n, ends_early_); }
  // The unsigned number of n (1..4) bytes at `at`.
  uint32_t Number(std::size_t at, int n) const {
    Need(at, std::size_t(n));
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      const uint32_t byte = b_[base_ + at + std::size_t(order_ == ByteOrder::Big ? i : n - 1 - i)];
      v = v << 8 | byte;
    }
    return v;
  }
  uint8_t U8(std::size_t at) const { return uint8_t(Number(at, 1)); }
  int8_t I8(std::size_t at) const { return int8_t(U8(at)); }
  uint16_t U16(std::size_t at) const { return uint16_t(Number(at, 2)); }
  int16_t I16(std::size_t at) const { return int16_t(U16(at)); }
  uint32_t U32(std::size_t at) const { return Number(at, 4); }
  int32_t I32(std::size_t at) const { return int32_t(U32(at)); }
  // Bit `bit` of the bytes from `at`, bit 7 of the first byte first (the bitmaps' order).
  bool Bit(std::size_t at, std::size_t bit) const {
    return (U8(at + bit / 8) & machine::PixelBit(int(bit % 8))) != 0;
  }
  // The file offset of a window offset, and the file's bytes, for a reader that copies a span
  // it has checked with Need.
  std::size_t FileOffset(std::size_t at) const { return base_ + at; }
  const std::vector<uint8_t>& File() const { return b_; }
  const std::string& Name() const { return name_; }

  [[noreturn]] void Fail(std::size_t at, const std::string& what) const {
    throw Error(name_, long(base_ + at), what, true);
  }

 private:
  const std::vector<uint8_t>& b_;
  const std::string& name_;
  ByteOrder order_;
  std::string ends_early_;
  std::size_t base_, end_;
};

}  // namespace formats
