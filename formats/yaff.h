// The plain-text font format of the monobit project ("yaff"): the common subset of
// properties, labels by code and by Unicode, and glyph rows.
#pragma once

#include <string>

#include "formats/convert.h"
#include "formats/format.h"

namespace formats {

// `name` is the file name for messages.
SourceFont ReadYaff(const std::string& text, const std::string& name);
// Codes without a character in the encoding keep their code label only.
std::string WriteYaff(const Font& f, Encoding e, const std::string& font_name);

// yaff, as one row of the table of formats.
extern const Format kYaffFormat;

}  // namespace formats
