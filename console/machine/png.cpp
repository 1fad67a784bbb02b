/*
 * Byte-level helpers that append to the caller's vector, so chunks must be put in file order.
 */
#include "console/machine/png.h"

#include <array>

namespace machine {

uint32_t Crc32(const uint8_t* data, std::size_t n, uint32_t crc) {
  static const std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Undoes the closing inversion of an earlier call, so Crc32(b, m, Crc32(a, n)) equals the CRC of
  // a followed by b.
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t((v >> (8 * i)) & 0xFF));
}

void PutPngChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
  std::vector<uint8_t> chunk(type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The length counts `data` alone, while the CRC below also covers the type.
  PutBe32(out, uint32_t(data.size()));
  out.insert(out.end(), chunk.begin(), chunk.end());
  PutBe32(out, Crc32(chunk.data(), chunk.size()));
}

}  // namespace machine
