// gzip in the web page, which has no zlib (Debian's emscripten has no port of it): the magic
// number is still told, and a gzipped font is refused with what to do instead.
#include "formats/gzip.h"

#include "formats/font.h"

namespace formats {

bool IsGzip(std::span<const uint8_t> b) { return b.size() >= 2 && b[0] == 0x1F && b[1] == 0x8B; }

std::vector<uint8_t> Gunzip(std::span<const uint8_t>, std::size_t, const std::string& name) {
  throw Error(name, -1, "the file is gzipped; unpack it first (gunzip) or use fontedit-font");
}

std::vector<uint8_t> Gzip(std::span<const uint8_t>) {
  throw Error("gzip", -1, "the web page writes no gzipped files");
}

}  // namespace formats
