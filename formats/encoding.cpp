#include "formats/encoding.h"

#include <array>
#include <cstdio>

#include "runtime/cp865.h"

namespace formats {

namespace {

// The six letters of the Danish 7-bit variant, at the codes of [ \ ] { | }.
constexpr std::array<std::pair<int, char32_t>, 6> kDanish = {{
    {0x5B, 0x00C6}, {0x5C, 0x00D8}, {0x5D, 0x00C5}, {0x7B, 0x00E6}, {0x7C, 0x00F8}, {0x7D, 0x00E5}}};

constexpr char32_t Cp865(int code) {
  // The run-time's table shows code 0 as a blank; as a font position it is U+0000.
  return code == 0 ? char32_t(0) : rt::kCp865ToUnicode[std::size_t(code)];
}

}  // namespace

std::optional<Encoding> EncodingFromName(std::string_view name) {
  if (name == "cp865") return Encoding::Cp865;
  if (name == "danish7") return Encoding::Danish7;
  if (name == "cp437") return Encoding::Cp437;
  if (name == "latin1") return Encoding::Latin1;
  return std::nullopt;
}

const char* EncodingName(Encoding e) {
  switch (e) {
    case Encoding::Cp865: return "cp865";
    case Encoding::Danish7: return "danish7";
    case Encoding::Cp437: return "cp437";
    case Encoding::Latin1: return "latin1";
  }
  return "?";
}

std::optional<char32_t> ToUnicode(Encoding e, int code) {
  if (code < 0 || code > 255) return std::nullopt;
  switch (e) {
    case Encoding::Cp865: return Cp865(code);
    case Encoding::Cp437:
      if (code == 0x9B) return char32_t(0x00A2);  // ¢
      if (code == 0x9D) return char32_t(0x00A5);  // ¥
      if (code == 0xAF) return char32_t(0x00BB);  // »
      return Cp865(code);
    case Encoding::Latin1: return char32_t(code);
    case Encoding::Danish7:
      if (code > 127) return std::nullopt;
      for (const auto& [c, cp] : kDanish)
        if (c == code) return cp;
      return char32_t(code);
  }
  return std::nullopt;
}

std::optional<int> FromUnicode(Encoding e, char32_t cp) {
  // Every table is a one-to-one map of at most 256 entries; a search is quick enough for fonts.
  for (int code = 0; code < 256; ++code)
    if (ToUnicode(e, code) == cp) return code;
  return std::nullopt;
}

Encoding DefaultEncodingFor(int first, int last) {
  return first >= 32 && last <= 127 ? Encoding::Danish7 : Encoding::Cp865;
}

void AppendUtf8(std::string& out, char32_t cp) { rt::AppendUtf8(out, cp); }

std::string UnicodeLabel(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", unsigned(cp));
  std::string s = buf;
  const bool control = cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0);  // or a blank
  if (!control) {
    s += ' ';
    AppendUtf8(s, cp);
  }
  return s;
}

}  // namespace formats
