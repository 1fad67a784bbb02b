/*
 * Answers what character a code stands for, and the reverse, from two sets of tables that are
 * built once, at their first use. MakePage works out the 256 code points of a page, and
 * MakeReverse sorts those that exist by code point so that FromUnicode can search them. The
 * numeric value of an Encoding is the index into the names, the pages and the reverse tables
 * alike, so the order of the enum and of the rows must agree. Character set names from X11 end up
 * at the same rows, by an exact match or through EncodingFromName.
 */
#include "formats/encoding.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <utility>

#include "formats/codepages_iconv.h"
#include "runtime/ascii.h"
#include "runtime/cp865.h"

namespace formats {

namespace {

// The six letters of the Danish 7-bit variant, at the codes of [ \ ] { | }.
constexpr std::array<std::pair<int, char32_t>, 6> kDanish = {{
    {0x5B, 0x00C6}, {0x5C, 0x00D8}, {0x5D, 0x00C5}, {0x7B, 0x00E6}, {0x7C, 0x00F8}, {0x7D, 0x00E5}}};

// Only Dos changes what the code below does: MakePage gives such a page display symbols at its
// control codes, and InPage accepts those codes even where the symbol was dropped.
enum class Kind { Own, Dos, Iso };
using enum Kind;  // the table below names the kinds plainly

struct Named {
  Encoding e;
  const char* name;
  const char* registry;  // X11 registry and encoding
  const char* xencoding;
  Kind kind;
  int os2_bit;
};
// Rows stand in the order of the enum, because Of indexes by the enum's value. The assertions
// below compare counts only, so two swapped rows would still compile and give each page the
// other's name.
constexpr Named kNames[] = {
    {Encoding::Cp865, "cp865", "IBM-CP865", "0", Kind::Own, 50},
    {Encoding::Danish7, "danish7", "ISO646.1991", "DK", Kind::Own, -1},
#define FONTEDIT_CODEPAGE(e, name, iconv, registry, xencoding, kind, bit) \
  {Encoding::e, name, registry, xencoding, kind, bit},
#include "formats/codepages.h"
#undef FONTEDIT_CODEPAGE
};
constexpr std::size_t kPages = std::size(kNames);
// The two pages written by hand have no row in iconv's table, hence the 2; MakePage subtracts the
// same 2 when it picks a row.
static_assert(std::size(codepages::kIconv) == kPages - 2, "one table of iconv's a row of codepages.h");
// Unknown is thus one past the last row, so it must be turned away before Of, Page or Reverse is
// called: none of them checks its index.
static_assert(std::size_t(Encoding::Unknown) == kPages, "Unknown comes after every page");

constexpr std::array<Encoding, kPages> kAll = [] {
  std::array<Encoding, kPages> all{};
  for (std::size_t i = 0; i < kPages; ++i) all[i] = Encoding(i);
  return all;
}();

const Named& Of(Encoding e) { return kNames[std::size_t(e)]; }

constexpr char32_t Cp865(int code) {
  // The run-time's table shows code 0 as a blank; as a font position it is U+0000.
  return code == 0 ? char32_t(0) : rt::kCp865ToUnicode[std::size_t(code)];
}

// Every code's character in every page, 0xFFFFFFFF for none, each code point at one code.
constexpr char32_t kNone = 0xFFFFFFFF;
using PageTable = std::array<char32_t, 256>;

PageTable MakePage(Encoding e) {
  PageTable t{};
  if (e == Encoding::Cp865) {
    for (int code = 0; code < 256; ++code) t[std::size_t(code)] = Cp865(code);
    return t;
  }
  if (e == Encoding::Danish7) {
    for (int code = 0; code < 256; ++code) t[std::size_t(code)] = code < 128 ? char32_t(code) : kNone;
    // Runs after the ASCII fill, which it overwrites: 0x5B first gets [ and then Æ, so [ has no
    // code left in this page.
    for (const auto& [c, cp] : kDanish) t[std::size_t(c)] = cp;
    return t;
  }
  const char16_t* iconv = codepages::kIconv[std::size_t(e) - 2];
  for (int code = 0; code < 256; ++code) {
    const char16_t cp = iconv[code];
    // A 0 in iconv's table means no character, except at code 0, where it is U+0000 itself.
    t[std::size_t(code)] = cp == 0 && code != 0 ? kNone : char32_t(cp);
  }
  if (Of(e).kind == Kind::Dos) {
    // The display's symbols, unless the page has the character at a code of its own.
    auto elsewhere = [&](char32_t cp) {
      // The search leaves out 0x01..0x1F and 0x7F, the very codes the loop below is replacing;
      // with them in, a symbol already placed could count as a character of the page.
      for (int code = 0x20; code < 0x7F; ++code)
        if (t[std::size_t(code)] == cp) return true;
      for (int code = 0x80; code < 256; ++code)
        if (t[std::size_t(code)] == cp) return true;
      return false;
    };
    for (int code = 1; code < 0x80; ++code) {
      // Printable codes keep iconv's character, and code 0 is never reached, so it stays U+0000.
      if (code >= 0x20 && code < 0x7F) continue;
      const char32_t symbol = Cp865(code);
      t[std::size_t(code)] = elsewhere(symbol) ? kNone : symbol;
    }
  }
  return t;
}

// The first call builds every page, later ones only index. The reference stays valid until the
// program ends.
const PageTable& Page(Encoding e) {
  static const auto kPageTables = [] {
    std::array<PageTable, kPages> all{};
    for (std::size_t i = 0; i < kPages; ++i) all[i] = MakePage(Encoding(i));
    return all;
  }();
  return kPageTables[std::size_t(e)];
}

using rt::Lower;

}  // namespace

std::span<const Encoding> AllEncodings() { return kAll; }

std::optional<Encoding> EncodingFromName(std::string_view name) {
  const std::string n = Lower(name);
  // This alias and "unknown" are tested apart from the table; Unknown has no row there to be found
  // by.
  if (n == "iso8859-1") return Encoding::Latin1;
  if (n == "unknown") return Encoding::Unknown;
  for (const Named& x : kNames)
    if (n == x.name) return x.e;
  return std::nullopt;
}

const char* EncodingName(Encoding e) {
  return e == Encoding::Unknown ? "unknown" : Of(e).name;
}

// Code 0 can give U+0000, which is a character and not an absence: callers must test whether there
// is a value, not whether it is nonzero.
std::optional<char32_t> ToUnicode(Encoding e, int code) {
  if (code < 0 || code > 255 || e == Encoding::Unknown) return std::nullopt;
  const char32_t cp = Page(e)[std::size_t(code)];
  if (cp == kNone) return std::nullopt;
  return cp;
}

bool InPage(Encoding e, int code) {
  if (ToUnicode(e, code)) return true;
  return e != Encoding::Unknown && Of(e).kind == Kind::Dos && code > 0 && (code < 0x20 || code == 0x7F);
}

std::optional<char32_t> Shown(Encoding e, int code) {
  if (const auto cp = ToUnicode(e, code)) return cp;
  // Getting here with InPage true means a DOS page's code in 0x01..0x1F or 0x7F whose symbol
  // MakePage dropped, so Cp865 gets an index within its table.
  if (InPage(e, code)) return Cp865(code);
  return std::nullopt;
}

namespace {

// An encoding's code points in order, each with its code: FromUnicode is asked once for every
// character of a source, and a Unicode table may list millions.
struct ReverseTable {
  std::array<std::pair<char32_t, uint8_t>, 256> entries{};
  std::size_t count = 0;
};

ReverseTable MakeReverse(Encoding e) {
  ReverseTable t;
  for (int code = 0; code < 256; ++code)
    if (const auto cp = ToUnicode(e, code)) t.entries[t.count++] = {*cp, uint8_t(code)};
  // Only the filled part is sorted. The unused entries are zero pairs, which would otherwise move
  // to the front and pass for U+0000.
  std::sort(t.entries.begin(), t.entries.begin() + std::ptrdiff_t(t.count));
  return t;
}

const ReverseTable& Reverse(Encoding e) {
  static const auto kReverseTables = [] {
    std::array<ReverseTable, kPages> all;
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = MakeReverse(kAll[i]);
    return all;
  }();
  return kReverseTables[std::size_t(e)];
}

}  // namespace

std::optional<int> FromUnicode(Encoding e, char32_t cp) {
  if (e == Encoding::Unknown) return std::nullopt;
  const ReverseTable& t = Reverse(e);
  const auto end = t.entries.begin() + std::ptrdiff_t(t.count);
  // Code 0 is the lowest second half a pair can have, so the search stops at the first entry for
  // cp if there is one. In danish7, U+00C6 finds 0x5B, while [ lands on the entry of ^ and gives
  // none.
  const auto at = std::lower_bound(t.entries.begin(), end, std::pair<char32_t, uint8_t>{cp, 0});
  if (at == end || at->first != cp) return std::nullopt;
  return int(at->second);
}

// A font of 32..126 gets danish7; 0..127 and 32..255 each break one bound and get cp865.
Encoding DefaultEncodingFor(int first, int last) {
  return first >= 32 && last <= 127 ? Encoding::Danish7 : Encoding::Cp865;
}

Charset CharsetFromXlfd(std::string_view registry_name, std::string_view encoding_name) {
  const std::string registry = Lower(registry_name), encoding = Lower(encoding_name);
  Charset c;
  if (registry == "iso10646" || registry == "unicode" || registry == "ascii") {
    c.unicode = true;
  } else if (registry == "iso8859" && (encoding.empty() || encoding == "1")) {
    c.unicode = true;
  } else if (registry == "iso646.1991" && (encoding == "irv" || encoding.empty())) {
    c.unicode = true;  // ASCII
  } else if (!registry.empty()) {
    // Registry and encoding must both match a row; looser spellings are tried only when no row
    // did.
    for (const Named& x : kNames)
      if (registry == Lower(x.registry) && encoding == Lower(x.xencoding)) c.page = x.e;
    // Other spellings met in the wild: "KOI8-R" as the registry, "CP1251" or "IBM-CP866"
    // as one word, "MICROSOFT-CP1251" as the registry with an encoding of 0.
    std::string word = registry;
    // A registry that is only a maker's or family's name says too little, so the encoding is
    // joined on: "koi8" and "r" become "koi8-r".
    if (!c.page && (registry == "ibm" || registry == "microsoft" || registry == "koi8"))
      word = registry + "-" + encoding;
    for (const std::string_view prefix : {"microsoft-", "ibm-", "windows-"})
      if (word.starts_with(prefix)) word = word.substr(prefix.size());
    if (word.starts_with("koi8") && word.size() == 5) word.insert(4, "-");  // koi8r
    // Must follow the removal of prefixes: "ibm-866" is already "866" by now, where this step
    // alone would make it "cp-866". "ibm866" becomes "cp866" here.
    if (word.starts_with("ibm") || word.starts_with("dos")) word = "cp" + word.substr(3);
    // Bare digits are taken as a code page number, so "windows-1251", cut to "1251", becomes
    // "cp1251". The test for an empty word is needed because an empty string also has no
    // non-digit.
    if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos) word = "cp" + word;
    if (!c.page) c.page = EncodingFromName(word);
    if (!c.page && word == "koi8-ru") c.page = Encoding::Koi8U;
    if (c.page == Encoding::Danish7 || c.page == Encoding::Unknown) c.page.reset();
  }
  // Afterwards either unicode is set or page has a value, so a caller that finds unicode false may
  // read page.
  if (!c.Known()) c.page = Encoding::Unknown;
  return c;
}

std::pair<std::string, std::string> XlfdCharset(Encoding e) {
  if (e == Encoding::Unknown) return {"FontSpecific", "0"};
  return {Of(e).registry, Of(e).xencoding};
}

std::string UnknownCharsetWarning(const std::string& file, std::string_view registry,
                                  std::string_view encoding) {
  const std::string set = registry.empty() && encoding.empty()
                              ? std::string("the font names no character set")
                              : "the character set " + std::string(registry) + "-" +
                                    std::string(encoding) + " is not one this tool knows";
  return file + ": " + set + "; its codes are kept as its own, with no character claimed";
}

std::optional<Encoding> EncodingFromWindowsCharset(unsigned charset) {
  switch (charset) {
    case 0: return Encoding::Cp1252;     // ANSI
    case 161: return Encoding::Cp1253;   // Greek
    case 162: return Encoding::Cp1254;   // Turkish
    case 163: return Encoding::Cp1258;   // Vietnamese
    case 177: return Encoding::Cp1255;   // Hebrew
    case 178: return Encoding::Cp1256;   // Arabic
    case 186: return Encoding::Cp1257;   // Baltic
    case 204: return Encoding::Cp1251;   // Russian
    case 222: return Encoding::Cp874;    // Thai
    case 238: return Encoding::Cp1250;   // Eastern Europe
    case 255: return Encoding::Cp437;    // OEM, as the US machines have it
    default: return std::nullopt;  // symbol, Mac, and the sets of two bytes a character
  }
}

int Os2CodePageBit(Encoding e) { return e == Encoding::Unknown ? -1 : Of(e).os2_bit; }

void AppendUtf8(std::string& out, char32_t cp) { rt::AppendUtf8(out, cp); }

std::string UnicodeLabel(char32_t cp) {
  char buf[16];
  // Four digits are a minimum, not a limit: 0x1F600 gives "U+1F600". Even eight digits fit the
  // buffer.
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
