// PNG coding for glyph sheets and rendered text: gray 8-bit images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace formats {

struct GrayImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // rows top first, 0 black .. 255 white
  uint8_t At(int x, int y) const {
    return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
  }
};
// Any image read is at most this many pixels a side, unless the caller bounds it tighter.
constexpr int kPngLargestSide = 8192;
// Throws Error naming `name` when the bytes are no readable PNG or their header declares more
// than `max_side` pixels a side (refused before any pixel memory is taken); transparent pixels
// count as white.
GrayImage DecodePng(const std::vector<uint8_t>& png, const std::string& name,
                    int max_side = kPngLargestSide);
// Gray 8-bit image to PNG bytes, optionally with one tEXt chunk.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& gray,
                               const std::string& text_key = "",
                               const std::string& text_value = "");
// The value of a tEXt chunk with the keyword, or "" (libpng's simplified reader skips them).
std::string FindPngText(const std::vector<uint8_t>& png, const std::string& key);

}  // namespace formats
