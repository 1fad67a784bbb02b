// Raw console fonts (.fnt, .f08, .f14, .f16, as DOS and the Linux console's tools keep them):
// no header, 256 glyphs of 8 pixels by the height, one byte a row, the glyph of code n at
// n x height. The height comes from the file's size (size / 256) unless a cell is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/convert.h"
#include "formats/font.h"
#include "formats/format.h"

namespace formats {

// `cell`: width and height of the glyphs when the size does not tell them; glyphs wider than 8
// take machine::RowBytesFor(width) bytes a row. `name` is the file name for messages.
Font ReadRaw(const std::vector<uint8_t>& bytes, const std::string& name,
             const std::optional<std::pair<int, int>>& cell, Report& report);
// 256 glyphs at the positions of their codes, codes outside the font blank.
std::vector<uint8_t> WriteRaw(const Font& f, Report& report);

// Raw console fonts, as one row of the table of formats.
extern const Format kRawFormat;

}  // namespace formats
