/*
 * Converts run-time text between code page 865 bytes and UTF-8, one character at a time, using the
 * header's table and decoder, so it maps characters as the _cp literals do.
 */
#include "runtime/cp865.h"

namespace rt {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+00F8 gives C3 B8: the top bits 3 go into the lead byte, the low six bits 38 into the
    // second.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp865ToUtf8(std::string_view bytes, bool symbols) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (!symbols && (c < 32 || c == 127))
      out += ch;
    else
      AppendUtf8(out, kCp865ToUnicode[c]);
  }
  return out;
}

std::string Utf8ToCp865(std::string_view utf8, int* lost) {
  std::string out;
  std::size_t i = 0;
  int missing = 0;
  while (i < utf8.size()) {
    // DecodeUtf8 moves i on even for a malformed sequence, so the loop ends; its U+FFFD has no
    // code and counts as lost.
    int code = UnicodeToCp865(DecodeUtf8(utf8, i));
    if (code < 0) {
      ++missing;
      code = '?';
    }
    out += static_cast<char>(code);
  }
  if (lost) *lost = missing;
  return out;
}

}  // namespace rt
