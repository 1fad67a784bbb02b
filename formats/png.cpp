// PNG coding for glyph sheets and rendered text: gray 8-bit images read through the build's
// decoder (png_codec.h) and written by the machine layer's encoder, and the one tEXt chunk a
// sheet carries.
#include "formats/png.h"

#include <algorithm>
#include <string_view>

#include "formats/bytes.h"
#include "formats/font.h"
#include "formats/png_codec.h"

namespace formats {

std::string FindPngText(const std::vector<uint8_t>& png, const std::string& key) {
  const ByteReader in(png, "", ByteOrder::Big, "");
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const uint32_t length = in.U32(at);
    if (length > png.size() - at - 12) break;
    const std::string type(png.begin() + std::ptrdiff_t(at + 4), png.begin() + std::ptrdiff_t(at + 8));
    if (type == "tEXt") {
      const auto data = png.begin() + std::ptrdiff_t(at + 8);
      const std::string chunk(data, data + std::ptrdiff_t(length));
      const std::size_t nul = chunk.find('\0');
      if (nul != std::string::npos && chunk.substr(0, nul) == key) return chunk.substr(nul + 1);
    }
    if (type == "IEND") break;
    at += 12 + length;
  }
  return "";
}

std::string TooLargeMessage(long width, long height, int max_side) {
  return "the image is " + std::to_string(width) + "x" + std::to_string(height) +
         " pixels, more than " + std::to_string(max_side) + " a side";
}

GrayImage DecodePng(const std::vector<uint8_t>& bytes, const std::string& name, int max_side) {
  // The signature and the header chunk (IHDR, 25 bytes with its length, type and CRC) first:
  // a file cut inside them is named at the byte where it ends.
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  constexpr std::size_t kHeaderEnd = 8 + 25;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == bytes.size()) throw Error(name, long(i), "not a readable PNG: the file ends inside its signature", true);
    if (bytes[i] != kSignature[i]) throw Error(name, long(i), "not a readable PNG: no PNG signature", true);
  }
  if (bytes.size() < kHeaderEnd)
    throw Error(name, long(bytes.size()), "not a readable PNG: the file ends inside its header (IHDR)", true);
  const ByteReader in(bytes, name, ByteOrder::Big, "not a readable PNG");
  if (in.U32(8) != 13 || bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R')
    throw Error(name, 8, "not a readable PNG: the header chunk IHDR does not come first", true);
  // libpng takes a chunk's stated length for room before it reads the chunk: a small file
  // that states 2 GB would have that much allocated. A chunk longer than the file is refused
  // first.
  bool image_data = false;
  for (std::size_t at = 8; at < bytes.size();) {
    if (bytes.size() - at < 8)
      throw Error(name, long(bytes.size()), "not a readable PNG: the file ends inside a chunk's length and type", true);
    const uint32_t length = in.U32(at);
    if (length > bytes.size() - at - 8)
      throw Error(name, long(at), "not a readable PNG: a chunk of " + std::to_string(length) +
                                      " bytes in a file of " + std::to_string(bytes.size()),
                  true);
    const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    if (type == "IEND") break;
    image_data = image_data || type == "IDAT";
    at += std::size_t(length) + 12;
    if (at >= bytes.size() && !image_data)
      throw Error(name, long(bytes.size()), "not a readable PNG: the file ends before its image data (IDAT)", true);
  }
  return DecodeGrayPng(bytes, name, std::min(max_side, kPngLargestSide));
}

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& gray,
                               const std::string& text_key, const std::string& text_value) {
  std::vector<uint8_t> out;
  std::string why;
  if (!machine::EncodePngGray(width, height, gray, out, &why))
    throw Error("png", -1, "cannot make the PNG: " + why);
  if (text_key.empty()) return out;
  // A tEXt chunk right after IHDR (8-byte signature, then IHDR's 25 bytes).
  std::vector<uint8_t> chunk;
  const std::string data = text_key + '\0' + text_value;
  machine::PutPngChunk(chunk, "tEXt",
                       std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  out.insert(out.begin() + 33, chunk.begin(), chunk.end());
  return out;
}

}  // namespace formats
