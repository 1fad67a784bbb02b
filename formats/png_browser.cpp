// The PNG codec of the web build, which has no libpng: reading through stb_image, the decoder
// that comes with emscripten; writing as uncompressed PNG (zlib's stored blocks), which every
// reader takes. The page only reads sheets; the writer is there for the same formats library.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

#include <algorithm>
#include <climits>

#include "formats/font.h"
#include "formats/png_codec.h"

namespace formats {
namespace {

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t((v >> (8 * i)) & 0xFF));
}

void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& data) {
  std::vector<uint8_t> chunk(type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  PutBe32(out, uint32_t(data.size()));
  out.insert(out.end(), chunk.begin(), chunk.end());
  PutBe32(out, Crc32(chunk.data(), chunk.size()));
}

}  // namespace

GrayImage DecodeGrayPng(const std::vector<uint8_t>& bytes, const std::string& name,
                        int max_side) {
  if (bytes.size() > std::size_t(INT_MAX)) throw Error(name, -1, "not a readable PNG: too large");
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = int(bytes.size());
  int w = 0;
  int h = 0;
  int channels = 0;
  if (!stbi_info_from_memory(data, length, &w, &h, &channels))
    throw Error(name, -1, std::string("not a readable PNG: ") + stbi_failure_reason());
  // stbi_info has read the header only: refuse the size before any pixel memory is taken.
  if (w > max_side || h > max_side) throw Error(name, -1, TooLargeMessage(w, h, max_side));
  // Grey and alpha; a transparent pixel counts as paper (white).
  stbi_uc* px = stbi_load_from_memory(data, length, &w, &h, &channels, 2);
  if (!px) throw Error(name, -1, std::string("PNG data damaged: ") + stbi_failure_reason());
  GrayImage g;
  g.width = w;
  g.height = h;
  g.pixels.resize(std::size_t(w) * std::size_t(h));
  for (std::size_t i = 0; i < g.pixels.size(); ++i) {
    const unsigned grey = px[2 * i];
    const unsigned alpha = px[2 * i + 1];
    g.pixels[i] = uint8_t((grey * alpha + 255u * (255u - alpha) + 127u) / 255u);
  }
  stbi_image_free(px);
  return g;
}

std::vector<uint8_t> EncodeGrayPng(int width, int height, const std::vector<uint8_t>& gray) {
  if (width <= 0 || height <= 0 || gray.size() != std::size_t(width) * std::size_t(height))
    throw Error("png", -1, "cannot make the PNG: the image has no pixels or the wrong number");
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBe32(header, uint32_t(width));
  PutBe32(header, uint32_t(height));
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, deflate, no filter, no interlace
  PutChunk(out, "IHDR", header);

  // Each row with filter type 0, then the whole as zlib stored blocks of at most 65535 bytes.
  std::vector<uint8_t> raw;
  raw.reserve((std::size_t(width) + 1) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const auto row = gray.begin() + std::ptrdiff_t(y) * width;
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
  PutChunk(out, "IDAT", z);
  PutChunk(out, "IEND", {});
  return out;
}

}  // namespace formats
