// The X11 Portable Compiled Format (.pcf), as bdftopcf writes it and X11 ships its bitmap
// fonts: read. Every table format is taken: either byte and bit order, glyph rows padded to 1,
// 2, 4 or 8 bytes in scan units of 1, 2 or 4 bytes, compressed and uncompressed metrics, the
// encodings table with one or two bytes a code, and the properties (the character set). Written
// as bdftopcf writes one, for X11 to use as it is: each glyph's box and advance, the font's
// properties, the accelerators, the code points of the encoding's characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/convert.h"
#include "formats/format.h"

namespace formats {

// `name` is the file name for messages.
SourceFont ReadPcf(const std::vector<uint8_t>& bytes, const std::string& name);

// `descent`: the rows of the cell below the baseline; the properties are BDF's (PlanX11Font).
std::vector<uint8_t> WritePcf(const Font& f, Encoding e, int descent, const std::string& font_name,
                              Report& report);

// PCF, as one row of the table of formats.
extern const Format kPcfFormat;

}  // namespace formats
