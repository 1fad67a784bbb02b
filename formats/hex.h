// GNU Unifont's .hex: one line a glyph, "XXXX:" (the code point in hex) and the glyph's rows
// in hex, 16 rows of 8, 16, 24 or 32 pixels (32, 64, 96 or 128 digits; Unifont itself has the
// first two, 24 and 32 wide glyphs come from its wide-glyph extensions). The
// glyphs stand on a baseline 2 rows above their bottom, as Unifont's do.
#pragma once

#include <string>

#include "formats/convert.h"
#include "formats/format.h"

namespace formats {

// `name` is the file name for messages.
SourceFont ReadHex(const std::string& text, const std::string& name);
// A font 16 rows high and at most 16 wide; each glyph 8 or 16 wide (the narrowest that holds
// the cell). Codes without a character in `e` are left out, with a warning.
std::string WriteHex(const Font& f, Encoding e, Report& report);

// Unifont's .hex, as one row of the table of formats.
extern const Format kHexFormat;

}  // namespace formats
