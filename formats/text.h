// The text form the bundled fonts are kept in (data/*.txt).
//
// UTF-8, LF line ends:
//
//   # comment lines start with "# "
//   width 8
//   height 8
//   first 0
//   last 255
//
//   code 0x41  U+0041 A  latin capital letter a
//   ..##....
//   ...      (Height rows of Width characters: '#' set, '.' clear)
//
// The header lines appear once each, before the first glyph; "code 0xNN" (two upper-case hex
// digits) starts a glyph, the next Height lines are always its rows, and a blank line follows.
// Every code First..Last appears once, in increasing order. What follows the code after two
// spaces is a free label. The reader keeps the comments before the first glyph and the labels,
// and the writer puts them back, so a file read and written again is unchanged.
#pragma once

#include <string>
#include <string_view>

#include "formats/encoding.h"
#include "formats/font.h"
#include "formats/format.h"

namespace formats {

// `name` is used in error messages only.
Font ReadText(std::string_view text, const std::string& name);
std::string WriteText(const Font& font);
// The text form with labels made from the encoding where the font has none.
std::string WriteTxt(const Font& font, Encoding e);

// The text form, as one row of the table of formats.
extern const Format kTextFormat;

}  // namespace formats
