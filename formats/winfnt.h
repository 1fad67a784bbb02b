// Windows bitmap fonts: .fnt resources of versions 2 and 3, alone or in a .fon (a 16-bit NE
// executable holding one font resource per size). Written as a .fnt resource (version 2, or 3
// when the glyphs pass 64 KB) or a .fon holding it: each glyph as wide as its advance when its
// ink lies between its origin and its advance, else the cell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/convert.h"
#include "formats/format.h"

namespace formats {

// Whether the bytes begin as a Windows .fnt resource does (version 2 or 3, its size inside the
// file), so that a .fnt is told from a raw console font.
bool LooksLikeWinFnt(const std::vector<uint8_t>& bytes);
// A .fnt resource or a .fon file. Of several fonts in a .fon the one of `size` pixels high is
// read, or with none given the smallest, with a warning naming the others. `name` is the file
// name for messages.
SourceFont ReadWinFont(const std::vector<uint8_t>& bytes, const std::string& name,
                       std::optional<int> size = std::nullopt);

// `descent`: the rows of the cell below the baseline.
std::vector<uint8_t> WriteFnt(const Font& f, Encoding e, int descent, const std::string& font_name,
                              Report& report);
std::vector<uint8_t> WriteFon(const Font& f, Encoding e, int descent, const std::string& font_name,
                              Report& report);

// Windows .fnt and .fon, as one row of the table of formats.
extern const Format kWinFormat;

}  // namespace formats
