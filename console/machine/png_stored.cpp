// The PNG encoder of the web build, which has no libpng: the rows as zlib's stored blocks
// (no compression), which every reader takes.
#include <algorithm>

#include "console/machine/png.h"

namespace machine {

bool EncodePngGray(int width, int height, std::span<const uint8_t> pixels,
                   std::vector<uint8_t>& bytes, std::string* why) {
  bytes.clear();
  if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * std::size_t(height)) {
    if (why) *why = "the image has no pixels or the wrong number";
    return false;
  }
  bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBe32(header, uint32_t(width));
  PutBe32(header, uint32_t(height));
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, deflate, no filter, no interlace
  PutPngChunk(bytes, "IHDR", header);

  // Each row with filter type 0, then the whole as zlib stored blocks of at most 65535 bytes.
  std::vector<uint8_t> raw;
  raw.reserve((std::size_t(width) + 1) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const auto row = pixels.begin() + std::ptrdiff_t(y) * width;
    raw.insert(raw.end(), row, row + width);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(uint8_t(n & 0xFF));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n & 0xFF));
    z.push_back(uint8_t((~n >> 8) & 0xFF));
    z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
    at += n;
  } while (at < raw.size());
  uint32_t a = 1;
  uint32_t b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(z, (b << 16) | a);
  PutPngChunk(bytes, "IDAT", z);
  PutPngChunk(bytes, "IEND", {});
  return true;
}

}  // namespace machine
