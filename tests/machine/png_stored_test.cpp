// The web build's PNG encoder (stored deflate, console/machine/png_stored.cpp), built here on its
// own and read back by libpng: what the page writes is a PNG any reader takes, pixel for pixel.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "console/machine/png.h"

namespace {

// The grey pixels libpng reads from `bytes`; empty when it refuses them.
std::vector<uint8_t> ReadBack(const std::vector<uint8_t>& bytes, int& width, int& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  image.format = PNG_FORMAT_GRAY;
  width = int(image.width);
  height = int(image.height);
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

TEST(StoredPng, ReadsBackAsItWasWritten) {
  // 1 x 1; a few rows; more than one stored block (65535 bytes) of rows.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{300, 300}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    std::vector<uint8_t> pixels(std::size_t(w) * std::size_t(h));
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 256);
    std::vector<uint8_t> bytes;
    std::string why;
    ASSERT_TRUE(machine::EncodePngGray(w, h, pixels, bytes, &why)) << why;
    int rw = 0, rh = 0;
    EXPECT_EQ(ReadBack(bytes, rw, rh), pixels);
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
  }
}

TEST(StoredPng, RefusesAPictureWithoutItsPixels) {
  const std::vector<uint8_t> six(6, 0x20);
  std::vector<uint8_t> bytes;
  std::string why;
  EXPECT_FALSE(machine::EncodePngGray(4, 2, six, bytes, &why));
  EXPECT_EQ(why, "the image has no pixels or the wrong number");
  EXPECT_FALSE(machine::EncodePngGray(0, 0, {}, bytes, &why));
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
