// The PNG decoder of the web build, which has no libpng: stb_image, the decoder that comes with
// emscripten. (Writing is the machine layer's, console/machine/png_stored.cpp there.)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

#include <climits>

#include "formats/font.h"
#include "formats/png_codec.h"

namespace formats {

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

}  // namespace formats
