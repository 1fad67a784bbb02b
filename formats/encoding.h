// The 8-bit code pages a font of the editor can be read in: how a code maps to Unicode and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace formats {

enum class Encoding {
  Cp865,    // IBM code page 865 (Nordic); 0x01..0x1F and 0x7F are the display's symbols
  Danish7,  // 7-bit ASCII with [ \ ] { | } standing for Æ Ø Å æ ø å
  Cp437,    // IBM code page 437; differs from 865 at 0x9B, 0x9D and 0xAF
  Latin1,   // ISO 8859-1: each code is the code point
};

std::optional<Encoding> EncodingFromName(std::string_view name);
const char* EncodingName(Encoding e);

// The code point of a code (0..255), or none when the code page has no character there.
std::optional<char32_t> ToUnicode(Encoding e, int code);
// The code of a code point, or none.
std::optional<int> FromUnicode(Encoding e, char32_t cp);

// The encoding used when none is given: danish7 for a font within 32..127, else cp865.
Encoding DefaultEncodingFor(int first, int last);

// "U+00E6 æ" (the character left out when it is a control character).
std::string UnicodeLabel(char32_t cp);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace formats
