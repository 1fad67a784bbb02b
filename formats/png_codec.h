// The PNG decoder under png.h: PNG bytes to gray 8-bit images. Desktop builds use libpng
// (png_libpng.cpp); the web build, which has no libpng, uses the image decoder that comes with
// emscripten (png_browser.cpp). Writing is the machine layer's one encoder
// (console/machine/png.h), in both builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/machine/png.h"
#include "formats/png.h"

namespace formats {

// The CRC-32 of PNG chunks: the encoder's.
using machine::Crc32;

// As DecodePng: the size is checked right after the header, before the pixels are decoded.
GrayImage DecodeGrayPng(const std::vector<uint8_t>& png, const std::string& name, int max_side);
// The message for an image over `max_side` pixels a side, the same from both codecs.
std::string TooLargeMessage(long width, long height, int max_side);

}  // namespace formats
