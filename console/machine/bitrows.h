// Rows of one-bit pixels, the layout the glyphs (of the font library, its font files and the
// formats) and the PBM snapshots share: a row of W pixels takes RowBytesFor(W) bytes, the
// pixel x lies in its byte x / 8 at PixelBit(x), bit 7 (0x80) the leftmost pixel; the bits
// after the W-th pixel of a row are padding.
#pragma once

#include <cstdint>

namespace machine {

constexpr int RowBytesFor(int width_px) { return (width_px + 7) / 8; }
// The bit of pixel x (x >= 0) in its byte.
constexpr uint8_t PixelBit(int x) { return uint8_t(0x80u >> (x % 8)); }

}  // namespace machine
