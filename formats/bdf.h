// Adobe BDF 2.1.
#pragma once

#include <string>

#include "formats/convert.h"
#include "formats/format.h"

namespace formats {

// `name` is the file name for messages. With the options of a conversion, the bitmaps of the
// glyphs it cannot keep (MayKeep) are not decoded: such glyphs come without bits.
SourceFont ReadBdf(const std::string& text, const std::string& name,
                   const Options* opt = nullptr);
// `descent`: the rows of the cell below the baseline. The encoding is recorded in the property
// FONTEDIT_ENCODING, which the reader takes as the font's own.
std::string WriteBdf(const Font& f, Encoding e, int descent, const std::string& font_name,
                     Report& report);

// BDF, as one row of the table of formats.
extern const Format kBdfFormat;

}  // namespace formats
