// PNG glyph sheets: 16 cells a row with a one-pixel grid between and around them. A sheet
// written here names its cell and codes in a tEXt chunk; a sheet of another program is read
// with the cell size given in the options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/convert.h"

namespace formats {

// `name` is the file name for messages.
Font ReadSheet(const std::vector<uint8_t>& png, const std::string& name, const Options& opt,
               Report& report);
std::vector<uint8_t> WriteSheet(const Font& f);

}  // namespace formats
