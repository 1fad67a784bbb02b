// PNG glyph sheets: 16 cells a row with a one-pixel grid between and around them. A sheet
// written here names its cell and codes in a tEXt chunk; a sheet of another program is read
// with the cell size given in the options.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/convert.h"
#include "formats/format.h"

namespace formats {

constexpr int kSheetColumns = 16;
constexpr int kLargestCell = 255;  // pixels a side of a glyph
// The largest sheet any font makes: 16 columns of the largest cell with the one-pixel grid
// between and around them, and as many rows for 256 codes (16); a larger image is refused
// from its header, before its pixels are decoded.
constexpr int kLargestSheetSide =
    std::max(kSheetColumns, 256 / kSheetColumns) * (kLargestCell + 1) + 1;  // 4097

// `name` is the file name for messages.
Font ReadSheet(const std::vector<uint8_t>& png, const std::string& name, const Options& opt,
               Report& report);
std::vector<uint8_t> WriteSheet(const Font& f);
// Whether a PNG's first bytes are those of a sheet written here (its tEXt chunk, which follows
// the header, names its cell): the only sheets read without a cell size given.
bool IsOwnSheetHead(const std::vector<uint8_t>& head);

// PNG glyph sheets, as one row of the table of formats.
extern const Format kSheetFormat;

}  // namespace formats
