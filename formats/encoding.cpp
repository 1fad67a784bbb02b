#include "formats/encoding.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <utility>

#include "formats/codepages.h"
#include "runtime/ascii.h"
#include "runtime/cp865.h"

namespace formats {

namespace {

// The six letters of the Danish 7-bit variant, at the codes of [ \ ] { | }.
constexpr std::array<std::pair<int, char32_t>, 6> kDanish = {{
    {0x5B, 0x00C6}, {0x5C, 0x00D8}, {0x5D, 0x00C5}, {0x7B, 0x00E6}, {0x7C, 0x00F8}, {0x7D, 0x00E5}}};

constexpr std::array<Encoding, 12> kAll = {
    Encoding::Cp865,     Encoding::Danish7,   Encoding::Cp437,      Encoding::Latin1,
    Encoding::Cp850,     Encoding::Cp852,     Encoding::Cp866,      Encoding::Iso8859_2,
    Encoding::Iso8859_5, Encoding::Iso8859_15, Encoding::Koi8R,     Encoding::Cp1252};

struct Named {
  Encoding e;
  const char* name;
  const char* registry;  // X11 registry and encoding
  const char* xencoding;
};
constexpr std::array<Named, 12> kNames = {{
    {Encoding::Cp865, "cp865", "IBM-CP865", "0"},
    {Encoding::Danish7, "danish7", "ISO646.1991", "DK"},
    {Encoding::Cp437, "cp437", "IBM-CP437", "0"},
    {Encoding::Latin1, "latin1", "ISO8859", "1"},
    {Encoding::Cp850, "cp850", "IBM-CP850", "0"},
    {Encoding::Cp852, "cp852", "IBM-CP852", "0"},
    {Encoding::Cp866, "cp866", "IBM-CP866", "0"},
    {Encoding::Iso8859_2, "iso8859-2", "ISO8859", "2"},
    {Encoding::Iso8859_5, "iso8859-5", "ISO8859", "5"},
    {Encoding::Iso8859_15, "iso8859-15", "ISO8859", "15"},
    {Encoding::Koi8R, "koi8-r", "KOI8", "R"},
    {Encoding::Cp1252, "cp1252", "MICROSOFT", "CP1252"},
}};

constexpr char32_t Cp865(int code) {
  // The run-time's table shows code 0 as a blank; as a font position it is U+0000.
  return code == 0 ? char32_t(0) : rt::kCp865ToUnicode[std::size_t(code)];
}

std::optional<char32_t> Upper(const codepages::UpperHalf& t, int code) {
  const char16_t cp = t[std::size_t(code - 0x80)];
  if (cp == 0) return std::nullopt;
  return char32_t(cp);
}

using rt::Lower;

}  // namespace

std::span<const Encoding> AllEncodings() { return kAll; }

std::optional<Encoding> EncodingFromName(std::string_view name) {
  const std::string n = Lower(name);
  if (n == "iso8859-1") return Encoding::Latin1;
  for (const Named& x : kNames)
    if (n == x.name) return x.e;
  return std::nullopt;
}

const char* EncodingName(Encoding e) {
  for (const Named& x : kNames)
    if (x.e == e) return x.name;
  return "?";
}

std::optional<char32_t> ToUnicode(Encoding e, int code) {
  if (code < 0 || code > 255) return std::nullopt;
  const bool high = code >= 0x80;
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
    case Encoding::Cp850: return high ? Upper(codepages::kCp850, code) : Cp865(code);
    case Encoding::Cp852: return high ? Upper(codepages::kCp852, code) : Cp865(code);
    case Encoding::Cp866: return high ? Upper(codepages::kCp866, code) : Cp865(code);
    case Encoding::Iso8859_2: return high ? Upper(codepages::kIso8859_2, code) : char32_t(code);
    case Encoding::Iso8859_5: return high ? Upper(codepages::kIso8859_5, code) : char32_t(code);
    case Encoding::Iso8859_15: return high ? Upper(codepages::kIso8859_15, code) : char32_t(code);
    case Encoding::Koi8R: return high ? Upper(codepages::kKoi8R, code) : char32_t(code);
    case Encoding::Cp1252: return high ? Upper(codepages::kCp1252, code) : char32_t(code);
  }
  return std::nullopt;
}

namespace {

// An encoding's code points in order, each with its lowest code: FromUnicode is asked once for
// every character of a source, and a Unicode table may list millions.
struct ReverseTable {
  std::array<std::pair<char32_t, uint8_t>, 256> entries{};
  std::size_t count = 0;
};

ReverseTable MakeReverse(Encoding e) {
  ReverseTable t;
  for (int code = 0; code < 256; ++code)
    if (const auto cp = ToUnicode(e, code)) t.entries[t.count++] = {*cp, uint8_t(code)};
  std::sort(t.entries.begin(), t.entries.begin() + std::ptrdiff_t(t.count));
  return t;
}

const ReverseTable& Reverse(Encoding e) {
  static const auto tables = [] {
    std::array<ReverseTable, std::size(kAll)> all;
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = MakeReverse(kAll[i]);
    return all;
  }();
  return tables[std::size_t(std::find(std::begin(kAll), std::end(kAll), e) - std::begin(kAll))];
}

}  // namespace

std::optional<int> FromUnicode(Encoding e, char32_t cp) {
  const ReverseTable& t = Reverse(e);
  const auto end = t.entries.begin() + std::ptrdiff_t(t.count);
  // The first entry of cp is its lowest code, as a search through the codes finds it.
  const auto at = std::lower_bound(t.entries.begin(), end, std::pair<char32_t, uint8_t>{cp, 0});
  if (at == end || at->first != cp) return std::nullopt;
  return int(at->second);
}

Encoding DefaultEncodingFor(int first, int last) {
  return first >= 32 && last <= 127 ? Encoding::Danish7 : Encoding::Cp865;
}

Charset CharsetFromXlfd(std::string_view registry_, std::string_view encoding_) {
  const std::string registry = Lower(registry_), encoding = Lower(encoding_);
  Charset c;
  // No registry at all: the codes are taken to be code points, as BDF files without
  // properties (and most programs) take them.
  if (registry.empty() || registry == "iso10646" || registry == "unicode") {
    c.unicode = true;
  } else if (registry == "iso8859" && (encoding.empty() || encoding == "1")) {
    c.unicode = true;
  } else if (registry == "iso646.1991" && (encoding == "irv" || encoding.empty())) {
    c.unicode = true;  // ASCII
  } else if (registry == "ascii") {
    c.unicode = true;
  } else {
    const std::string pair = registry + "-" + encoding;
    for (const Named& x : kNames)
      if (pair == Lower(std::string(x.registry) + "-" + x.xencoding)) c.page = x.e;
    // Other spellings met in the wild.
    if (!c.page) {
      if (registry == "koi8" && encoding == "r") c.page = Encoding::Koi8R;
      else if (registry == "koi8-r") c.page = Encoding::Koi8R;
      else if (registry == "microsoft" && encoding == "cp1252") c.page = Encoding::Cp1252;
      else if (registry == "microsoft-cp1252" || registry == "cp1252") c.page = Encoding::Cp1252;
      else if (registry.starts_with("ibm-cp") || registry.starts_with("cp"))
        c.page = EncodingFromName("cp" + registry.substr(registry.find("cp") + 2));
      else if (registry == "ibm" && encoding.starts_with("cp")) c.page = EncodingFromName(encoding);
    }
  }
  return c;
}

std::pair<std::string, std::string> XlfdCharset(Encoding e) {
  for (const Named& x : kNames)
    if (x.e == e) return {x.registry, x.xencoding};
  return {"ISO10646", "1"};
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
