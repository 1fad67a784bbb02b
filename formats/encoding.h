// The 8-bit code pages a font of the editor can be read in: how a code maps to Unicode and back,
// and what the character set names of other formats (X11 registries, Windows character sets)
// mean in them.
//
// Code page 865 (the editor's own) and danish7 are written here; every other page is a row of
// codepages.h, its characters taken from the system's iconv when the tool is built. No code
// point has two codes in a page: where a DOS page has a character both among the display's
// symbols below 0x20 and in its upper half (cp850's § at 0x15 and 0xF5), the upper half's code
// has it and the symbol's code has none, so that no output gives one character two glyphs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace formats {

enum class Encoding {
  Cp865,    // IBM code page 865 (Nordic); 0x01..0x1F and 0x7F are the display's symbols
  Danish7,  // 7-bit ASCII with [ \ ] { | } standing for Æ Ø Å æ ø å
#define FONTEDIT_CODEPAGE(e, name, iconv, registry, xencoding, kind, bit) e,
#include "formats/codepages.h"
#undef FONTEDIT_CODEPAGE
  // The font's own codes, of a character set the tool does not know: kept as they are, with no
  // character claimed for any of them.
  Unknown,
};

// Every encoding with characters, in the order above (Unknown is not among them).
std::span<const Encoding> AllEncodings();

// "cp865", "iso8859-2", "unknown", ...; also "iso8859-1" for latin1.
std::optional<Encoding> EncodingFromName(std::string_view name);
const char* EncodingName(Encoding e);

// The code point of a code (0..255), or none when the code page has no character there.
std::optional<char32_t> ToUnicode(Encoding e, int code);
// Whether the code is one of the page's: it has a character, or it is one of a DOS page's
// display symbols whose character the page has at another code (cp850's 0x15).
bool InPage(Encoding e, int code);
// The character a code shows: ToUnicode's, and for such a display symbol the character it is
// drawn as (§ for cp850's 0x15). For telling a font's layout from the characters it lists.
std::optional<char32_t> Shown(Encoding e, int code);
// The code of a code point, or none.
std::optional<int> FromUnicode(Encoding e, char32_t cp);

// The encoding used when none is given: danish7 for a font within 32..127, else cp865.
Encoding DefaultEncodingFor(int first, int last);

// What the codes of a font mean under an X11 character set (CHARSET_REGISTRY and
// CHARSET_ENCODING of BDF and PCF, case-blind): code points (ISO10646, ISO8859-1 and the ASCII
// of ISO646.1991-IRV), the codes of one of the encodings above, or the font's own codes (page
// Unknown) for a set the tool does not know and for no registry at all.
struct Charset {
  bool unicode = false;
  std::optional<Encoding> page;
  bool Known() const { return unicode || (page && *page != Encoding::Unknown); }
};
Charset CharsetFromXlfd(std::string_view registry, std::string_view encoding);
// The X11 registry and encoding naming an encoding ("IBM-CP850", "ISO8859-2", ...).
std::pair<std::string, std::string> XlfdCharset(Encoding e);
// The warning of a reader whose font names a character set CharsetFromXlfd does not know (or
// none): its codes are kept as its own.
std::string UnknownCharsetWarning(const std::string& file, std::string_view registry,
                                  std::string_view encoding);

// The code page of a Windows font's character set byte (dfCharSet of .fnt), or none for the
// sets of several bytes a code and the symbol set.
std::optional<Encoding> EncodingFromWindowsCharset(unsigned charset);
// The OS/2 table's code page bit of an encoding (ulCodePageRange); -1 for none.
int Os2CodePageBit(Encoding e);

// "U+00E6 æ" (the character left out when it is a control character).
std::string UnicodeLabel(char32_t cp);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace formats
