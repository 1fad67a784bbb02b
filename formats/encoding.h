// The 8-bit code pages a font of the editor can be read in: how a code maps to Unicode and back,
// and what the character set names of other formats (X11 registries, Windows character sets)
// mean in them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace formats {

enum class Encoding {
  Cp865,    // IBM code page 865 (Nordic); 0x01..0x1F and 0x7F are the display's symbols
  Danish7,  // 7-bit ASCII with [ \ ] { | } standing for Æ Ø Å æ ø å
  Cp437,    // IBM code page 437; differs from 865 at 0x9B, 0x9D and 0xAF
  Latin1,   // ISO 8859-1: each code is the code point
  Cp850,    // IBM code pages 850, 852, 866: below 0x80 as code page 865
  Cp852,
  Cp866,
  Iso8859_2,   // ISO 8859-2, -5, -15, KOI8-R and Windows 1252: below 0x80 (0xA0 for ISO
  Iso8859_5,   // 8859) each code is the code point, control characters included
  Iso8859_15,
  Koi8R,
  Cp1252,
};

// Every encoding, in the order above.
std::span<const Encoding> AllEncodings();

// "cp865", "iso8859-2", ...; also "iso8859-1" for latin1.
std::optional<Encoding> EncodingFromName(std::string_view name);
const char* EncodingName(Encoding e);

// The code point of a code (0..255), or none when the code page has no character there.
std::optional<char32_t> ToUnicode(Encoding e, int code);
// The code of a code point, or none.
std::optional<int> FromUnicode(Encoding e, char32_t cp);

// The encoding used when none is given: danish7 for a font within 32..127, else cp865.
Encoding DefaultEncodingFor(int first, int last);

// What the codes of a font mean under an X11 character set (CHARSET_REGISTRY and
// CHARSET_ENCODING of BDF and PCF, case-blind): code points (ISO10646, ISO8859-1 and the ASCII
// of ISO646.1991-IRV), the codes of one of the encodings above, or neither (unknown).
struct Charset {
  bool unicode = false;
  std::optional<Encoding> page;
  bool Known() const { return unicode || page.has_value(); }
};
Charset CharsetFromXlfd(std::string_view registry, std::string_view encoding);
// The X11 registry and encoding naming an encoding ("IBM-CP850", "ISO8859-2", ...).
std::pair<std::string, std::string> XlfdCharset(Encoding e);

// "U+00E6 æ" (the character left out when it is a control character).
std::string UnicodeLabel(char32_t cp);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace formats
