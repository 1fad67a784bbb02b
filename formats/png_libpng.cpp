// The PNG decoder of the desktop builds: libpng's simplified interface.
#include <png.h>

#include <cstring>

#include "formats/font.h"
#include "formats/png_codec.h"

namespace formats {

// Wraps a png_image, libpng's control structure, which both directions zero and stamp with the
// interface version before the first libpng call. Decoding takes two steps, header and then
// pixels, with the size limit between them. Encoding calls the same write function twice, first
// for the length and then for the bytes. A libpng call that fails becomes an Error carrying
// image.message.
GrayImage DecodeGrayPng(const std::vector<uint8_t>& bytes, const std::string& name,
                        int max_side) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    throw Error(name, -1, std::string("not a readable PNG: ") + image.message);
  // begin_read has read the header only: refuse the size before any pixel memory is taken.
  if (image.width > png_uint_32(max_side) || image.height > png_uint_32(max_side)) {
    const std::string why = TooLargeMessage(long(image.width), long(image.height), max_side);
    // This path never reaches finish_read, which would release the reader's state, so it has to be
    // freed before the throw.
    png_image_free(&image);
    throw Error(name, -1, why);
  }
  image.format = PNG_FORMAT_GRAY;
  GrayImage g;
  g.width = int(image.width);
  g.height = int(image.height);
  g.pixels.assign(std::size_t(PNG_IMAGE_SIZE(image)), 0);
  png_color white{255, 255, 255};  // a transparent pixel counts as paper
  if (!png_image_finish_read(&image, &white, g.pixels.data(), 0, nullptr))
    throw Error(name, -1, std::string("PNG data damaged: ") + image.message);
  return g;
}

}  // namespace formats
