// Glyph and string drawing in the current font.
//
// The described drawing goes a byte at a time through the display's address tables, with a
// shift and two edge masks. Beside it are fast paths that give the same bytes: cells one or two
// bytes wide go a strip word (and 8 rows in one vector) at a time, cells up to 6 bytes as one
// 64-bit window over four strip words; they address the strips through machine::StripWordOffset
// (console/machine/machine.h, where the strip layout is described). tests/glyphs/reference_test.cpp
// keeps the byte-at-a-time transcription and compares the fast paths with it.
//
// DrawGlyph draws one glyph into a cell of RowBytes * 8 pixels by Height rows whose
// bottom-left pixel is (x, y), absolute, y from the bottom. The draw mode is the DrawMode of the
// drawing state, read by the glyph column of gfx::ReadDrawMode: 255 stores the glyph bits, 0 the
// inverted bits, 1 exclusive-ors the 1 bits.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/pstring.h"

namespace font {

void DrawGlyph(int16_t x, int16_t y, uint16_t glyph);
// A string at window pixels of the current window, clipped; the Danish-letter mapping is
// applied to s in place (callers pass a copy).
void DrawFontString(int16_t x, int16_t y, rt::PString<255>& s);
// A string at world coordinates of the current window; the first 100 characters are used.
void DrawFontText(double wx, double wy, std::string_view s);

}  // namespace font
