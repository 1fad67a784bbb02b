// OpenType bitmap fonts (.otb): the sfnt that Pango, FreeType and fontconfig take bitmap fonts
// in. Written with one strike of the font's cell (EBLC index format 2, EBDT image format 5:
// every glyph the whole cell, bit-aligned), a Unicode cmap, head, hhea, hmtx, maxp, name,
// OS/2 and post, and the outline tables glyf and loca empty, so that FreeType sees a font of
// bitmaps only. Read back from any sfnt with EBLC/EBDT (or Apple's bloc/bdat) bitmaps: every
// index format (1 to 5) and the image formats of one glyph each (1, 2, 5, 6, 7).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/convert.h"
#include "formats/format.h"

namespace formats {

// `name` is the file name for messages. A font of several strikes is read at the pixel size
// `size` (pixels per em) or, with none given, at the smallest, with a warning naming the
// others.
SourceFont ReadOtb(const std::vector<uint8_t>& bytes, const std::string& name,
                   std::optional<int> size = std::nullopt);
// `family` names the font (name table, fontconfig's family); `descent` the rows of the cell
// below the baseline. Codes without a character in `e` are left out, with a warning.
std::vector<uint8_t> WriteOtb(const Font& f, Encoding e, int descent, const std::string& family,
                              Report& report);

// OpenType bitmap fonts, as one row of the table of formats.
extern const Format kOtbFormat;

}  // namespace formats
