// bzip2 and xz in the web page, which has neither library: the magic numbers are still told,
// and such a font is refused with what to do instead.
#include "formats/font.h"
#include "formats/unpack.h"

namespace formats {

bool IsBzip2(std::span<const uint8_t> b) {
  return b.size() >= 4 && b[0] == 'B' && b[1] == 'Z' && b[2] == 'h' && b[3] >= '1' && b[3] <= '9';
}
bool IsXz(std::span<const uint8_t> b) {
  return b.size() >= 6 && b[0] == 0xFD && b[1] == '7' && b[2] == 'z' && b[3] == 'X' && b[4] == 'Z' && b[5] == 0;
}

std::vector<uint8_t> Bunzip2(std::span<const uint8_t>, std::size_t, const std::string& name) {
  throw Error(name, -1, "the file is compressed with bzip2; unpack it first (bunzip2) or use fontedit-font");
}
std::vector<uint8_t> Unxz(std::span<const uint8_t>, std::size_t, const std::string& name) {
  throw Error(name, -1, "the file is compressed with xz; unpack it first (unxz) or use fontedit-font");
}

}  // namespace formats
