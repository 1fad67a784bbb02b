// DOS code page font files: .cpi (the screen fonts of several code pages, each in several
// sizes: MS-DOS's "FONT" and Windows NT's "FONT.NT" layouts) and kbd's .cp (one code page of a
// .cpi on its own, as the Linux console's tools keep them). Read only.
//
// A .cpi holds code page entries (the code page's number, the device it is for); each screen
// entry holds fonts of 256 glyphs 8 pixels wide (the width is in the font's header) and some
// rows high. One font is read: of the code page --encoding names (cp850: code page 850), else
// the first, and of the height --size gives, else the smallest, with a warning naming the
// others. The glyphs keep their codes in the code page the entry names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/convert.h"
#include "formats/format.h"

namespace formats {

// A .cpi whole, and a .cp; `page` is the code page asked for (its number), `size` the height.
SourceFont ReadCpi(const std::vector<uint8_t>& bytes, const std::string& name,
                   std::optional<int> page = std::nullopt, std::optional<int> size = std::nullopt);
SourceFont ReadCp(const std::vector<uint8_t>& bytes, const std::string& name,
                  std::optional<int> page = std::nullopt, std::optional<int> size = std::nullopt);

extern const Format kCpiFormat;
extern const Format kCpFormat;

}  // namespace formats
