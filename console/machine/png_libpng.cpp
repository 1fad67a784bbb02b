// The PNG encoder of the desktop builds: libpng's simplified interface.
#include "console/machine/png.h"

#include <png.h>

#include <cstring>

namespace machine {

bool EncodePngGray(int width, int height, std::span<const uint8_t> pixels,
                   std::vector<uint8_t>& bytes, std::string* why) {
  const auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  bytes.clear();
  // Both factors are widened before multiplying, because 50000 * 50000 no longer fits a 32-bit
  // int.
  if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * std::size_t(height))
    return fail("the image has no pixels or the wrong number");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_GRAY;
  // The first call measures, the second writes.
  png_alloc_size_t size = 0;
  // With no buffer, libpng only stores the needed size in `size`. The row stride equals `width`,
  // as the rows lie packed without padding.
  bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), png_int_32(width),
                                      nullptr) != 0;
  if (ok) {
    bytes.resize(size);
    // `size` goes in as the room in `bytes` and comes back as the count written, which the last
    // resize relies on.
    ok = png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), png_int_32(width),
                                   nullptr) != 0;
  }
  const std::string message = image.message;
  png_image_free(&image);
  if (!ok) {
    // A failed second call leaves the buffer already enlarged, so it is emptied for the caller.
    bytes.clear();
    return fail(message.empty() ? "cannot make the picture" : message);
  }
  bytes.resize(size);
  return true;
}

}  // namespace machine
