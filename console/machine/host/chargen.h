// The machine's character generator: the 8 x 8 glyph of every code page 865 code, as text mode
// draws it in the window and in the web page. Made at build time from the system font file, so
// text mode and the program's own 8 x 8 text look alike.
//
// Glyph of code c: bytes [8 c, 8 c + 8), the top row first, bit 7 the leftmost pixel.
#pragma once

#include <cstdint>

namespace machine {

inline constexpr int kGlyphRows = 8;
inline constexpr int kCharGeneratorBytes = 256 * kGlyphRows;

extern const uint8_t kCharGenerator[kCharGeneratorBytes];

}  // namespace machine
