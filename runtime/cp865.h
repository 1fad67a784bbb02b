// Code page 865 (Nordic), the character set of every text in the system.
//
// Texts are stored as cp865 bytes. Literals in the source are written in UTF-8 and converted
// at compile time with the _cp suffix: "Prøve"_cp is the five bytes 50 72 9B 76 65.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// Unicode code point of each cp865 code. Codes 0x01..0x1F and 0x7F are the graphic symbols the
// display shows for them (smileys, arrows, the house); 0x00 is shown as a blank.
inline constexpr std::array<char32_t, 256> kCp865ToUnicode = [] {
  std::array<char32_t, 256> t{};
  constexpr char32_t low[32] = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
      0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
      0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  constexpr char32_t high[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
      0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
      0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x20A7, 0x0192, 0x00E1,
      0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
      0x00BC, 0x00A1, 0x00AB, 0x00A4, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
      0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
      0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
      0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
      0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
      0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
      0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  for (int i = 0; i < 32; ++i) t[i] = low[i];
  for (int i = 32; i < 127; ++i) t[i] = char32_t(i);
  t[127] = 0x2302;
  for (int i = 0; i < 128; ++i) t[128 + i] = high[i];
  return t;
}();

// The cp865 code of a code point, or -1 when the code page has none. Printable ASCII and the
// control characters 0..31 map to themselves (a key script's Tab is code 9, not a symbol).
constexpr int UnicodeToCp865(char32_t cp) {
  if (cp < 0x80) return int(cp);
  for (int i = 128; i < 256; ++i)
    if (kCp865ToUnicode[i] == cp) return i;
  for (int i = 1; i < 32; ++i)
    if (kCp865ToUnicode[i] == cp) return i;
  if (cp == 0x2302) return 127;
  return -1;
}

// Decodes one UTF-8 sequence at s[i]; advances i. Returns U+FFFD for a malformed sequence.
constexpr char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0 || i + std::size_t(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k <= extra; ++k) {
    unsigned char d = b(i + std::size_t(k));
    if ((d & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  i += std::size_t(extra) + 1;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp);
// cp865 bytes to UTF-8; control codes become their display symbols when `symbols` is set.
std::string Cp865ToUtf8(std::string_view bytes, bool symbols = true);
// UTF-8 to cp865; characters without a code become '?', and *lost counts them.
std::string Utf8ToCp865(std::string_view utf8, int* lost = nullptr);

// A literal converted to cp865 at compile time; ill-formed when a character has no code.
template <std::size_t N>
struct Utf8Literal {
  char text[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

template <std::size_t N>
struct Cp865Literal {
  std::size_t length = 0;
  char bytes[N]{};
  constexpr std::string_view view() const { return {bytes, length}; }
  constexpr operator std::string_view() const { return view(); }
};

template <Utf8Literal S>
consteval auto operator""_cp() {
  Cp865Literal<sizeof(S.text)> out;
  std::string_view in(S.text, sizeof(S.text) - 1);
  std::size_t i = 0;
  while (i < in.size()) {
    int code = UnicodeToCp865(DecodeUtf8(in, i));
    if (code < 0) throw "character without a code page 865 code";
    out.bytes[out.length++] = static_cast<char>(code);
  }
  return out;
}

}  // namespace rt

using rt::operator""_cp;
