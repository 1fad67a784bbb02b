// PC Screen Font: version 1 and 2 read, version 2 written with a Unicode table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/convert.h"
#include "formats/format.h"

namespace formats {

// A PSF without a Unicode table is a font of codes (positions 0..255) and comes back in
// *direct; with one, a SourceFont. `name` is the file name for messages.
SourceFont ReadPsf(const std::vector<uint8_t>& bytes, const std::string& name,
                   std::optional<Font>* direct, Report& report);
std::vector<uint8_t> WritePsf(const Font& f, Encoding e, Report& report);

// PSF, as one row of the table of formats.
extern const Format kPsfFormat;

}  // namespace formats
