// The PNG codec under png.h: gray 8-bit images to and from PNG bytes, without text chunks.
// Desktop builds use libpng (png_libpng.cpp); the web build, which has no libpng, uses the
// image decoder that comes with emscripten and writes uncompressed PNG (png_browser.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/png.h"

namespace formats {

// The CRC-32 of PNG chunks (and zlib), continued from `crc`.
uint32_t Crc32(const uint8_t* data, std::size_t n, uint32_t crc = 0);

// As DecodePng: the size is checked right after the header, before the pixels are decoded.
GrayImage DecodeGrayPng(const std::vector<uint8_t>& png, const std::string& name, int max_side);
// The message for an image over `max_side` pixels a side, the same from both codecs.
std::string TooLargeMessage(long width, long height, int max_side);
// Gray 8-bit image to PNG bytes; throws Error when it cannot be made.
std::vector<uint8_t> EncodeGrayPng(int width, int height, const std::vector<uint8_t>& gray);

}  // namespace formats
