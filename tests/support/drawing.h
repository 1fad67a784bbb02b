// A glyph of the formats library's fonts as an ASCII drawing, for expected values that show
// the pixels.
#pragma once

#include <string>

#include "formats/font.h"

namespace ts {

// The glyph's rows top first, '#' a set pixel, '.' a clear one, each row ended by '\n'.
inline std::string Drawing(const formats::Font& f, int code) {
  std::string out;
  for (int y = 0; y < f.Height; ++y) {
    for (int x = 0; x < f.Width; ++x) out += f.Pixel(code, x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

}  // namespace ts
