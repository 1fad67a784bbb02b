// GNU Unifont's .hex.
#include "formats/hex.h"

#include <algorithm>
#include <cstdio>

#include "console/machine/bitrows.h"
#include "formats/textlines.h"

namespace formats {

namespace {

constexpr int kRows = 16;
constexpr int kDescent = 2;  // Unifont's baseline
constexpr int kMaxWidth = 32;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Unifont draws the control characters, which have no picture of their own, as wide boxes of
// their code point's digits. Where the glyphs kept for the codes asked for are narrower, such a
// placeholder (U+0000 at cp865's code 0, say) is cut to their width, named in a warning, rather
// than doubling the cell of all the others.
void CutPlaceholders(SourceFont& src, const Options& opt) {
  const Encoding e = ImportEncoding(src, opt);
  std::vector<int> taken(256, -1);  // as Assemble keeps them: the first glyph of a code
  for (std::size_t i = 0; i < src.glyphs.size(); ++i) {
    const auto code = FromUnicode(e, src.glyphs[i].chars.front());
    if (!code || (opt.range && (*code < opt.range->first || *code > opt.range->last))) continue;
    if (taken[std::size_t(*code)] < 0) taken[std::size_t(*code)] = int(i);
  }
  auto control = [](char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); };
  int narrow = kMaxWidth + 1;
  for (int i : taken)
    if (i >= 0 && !control(src.glyphs[std::size_t(i)].chars.front()))
      narrow = std::min(narrow, src.glyphs[std::size_t(i)].width);
  if (narrow > kMaxWidth) return;  // control characters only: nothing to be narrower than
  std::string cut;
  int wide = 0;
  for (int i : taken) {
    if (i < 0) continue;
    SourceGlyph& g = src.glyphs[std::size_t(i)];
    if (!control(g.chars.front()) || g.width <= narrow) continue;
    if (!cut.empty()) cut += ", ";
    cut += UnicodeLabel(g.chars.front());
    wide = std::max(wide, g.width);
    const int from = g.RowBytes(), to = machine::RowBytesFor(narrow);
    std::vector<uint8_t> bits(std::size_t(to) * std::size_t(g.height));
    for (int y = 0; y < g.height; ++y)
      for (int b = 0; b < to; ++b) bits[std::size_t(y * to + b)] = g.bits[std::size_t(y * from + b)];
    g.bits = std::move(bits);
    g.width = g.advance = narrow;  // the padding bits after the cut are cleared by the cell
  }
  if (!cut.empty())
    src.warnings.push_back(src.name + ": the placeholder glyphs of " + cut + " are " +
                           std::to_string(wide) + " pixels wide and were cut to the " +
                           std::to_string(narrow) + " of the other glyphs kept");
}

}  // namespace

SourceFont ReadHex(const std::string& text, const std::string& name) {
  SourceFont src;
  src.name = name;
  TextLines lines(text, name);
  while (lines.Next()) {
    std::string_view line = lines.Line();
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    auto fail = [&](const std::string& what) { throw Error(name, lines.Number(), what); };
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 6)
      fail("a line of a .hex file is CODE:ROWS, the code point in 4 to 6 hex digits");
    uint32_t cp = 0;
    for (char c : line.substr(0, colon)) {
      const int d = HexDigit(c);
      if (d < 0) fail("\"" + std::string(line.substr(0, colon)) + "\" is no hex code point");
      cp = cp * 16 + uint32_t(d);
    }
    if (cp > 0x10FFFF) fail("code point beyond Unicode");
    const std::string_view digits = line.substr(colon + 1);
    if (digits.size() != 32 && digits.size() != 64 && digits.size() != 96 && digits.size() != 128)
      fail(std::to_string(digits.size()) +
           " hex digits: a glyph of 16 rows takes 32 (8 wide), 64 (16), 96 (24) or 128 (32)");
    SourceGlyph g;
    g.chars.push_back(char32_t(cp));
    g.width = int(digits.size() / 4);
    g.height = kRows;
    g.bottom = -kDescent;
    g.advance = g.width;
    g.bits.resize(digits.size() / 2);
    for (std::size_t i = 0; i < g.bits.size(); ++i) {
      const int hi = HexDigit(digits[2 * i]), lo = HexDigit(digits[2 * i + 1]);
      if (hi < 0 || lo < 0) fail("the rows are not hex");
      g.bits[i] = uint8_t(hi * 16 + lo);
    }
    src.Add(std::move(g), lines.Number());
  }
  if (src.glyphs.empty()) throw Error(name, -1, "the file has no glyphs");
  return src;
}

std::string WriteHex(const Font& f, Encoding e, Report& report) {
  // The widths the reader takes, so that every .hex read can be written back.
  if (f.Height != kRows || f.Width > kMaxWidth)
    throw Error("hex", -1,
                "a .hex glyph is 16 rows of 8, 16, 24 or 32 pixels; this font's cell is " +
                    std::to_string(f.Width) + " x " + std::to_string(f.Height));
  const int row_bytes = machine::RowBytesFor(f.Width);
  std::vector<std::pair<char32_t, int>> order;
  long left_out = 0;
  for (int code = f.First; code <= f.Last; ++code) {
    if (const auto cp = ToUnicode(e, code)) order.emplace_back(*cp, code);
    else ++left_out;
  }
  if (left_out > 0)
    report.warnings.push_back(std::to_string(left_out) + " codes have no character in " +
                              EncodingName(e) + " and were left out");
  if (order.empty())  // a .hex knows its glyphs by character only
    throw Error("hex", -1, std::string("no code of the font has a character in ") + EncodingName(e));
  std::sort(order.begin(), order.end());  // Unifont's files go by code point
  std::string out;
  for (const auto& [cp, code] : order) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X:", unsigned(cp));
    out += buf;
    const std::vector<uint8_t> g = CleanGlyph(f, code);
    for (int y = 0; y < kRows; ++y)
      for (int b = 0; b < row_bytes; ++b) {
        const int v = b < f.RowBytes() ? g[std::size_t(y * f.RowBytes() + b)] : 0;
        std::snprintf(buf, sizeof buf, "%02X", unsigned(v));
        out += buf;
      }
    out += "\n";
  }
  return out;
}

constexpr std::string_view kHexExtensions[] = {"hex"};
constinit const Format kHexFormat{
    .name = "hex",
    .extensions = kHexExtensions,
    .listed = ".hex",
    .described = ".hex (GNU Unifont)",
    // All of Unicode in Unifont's .hex is about 9 MB.
    .max_input_bytes = 32 * kMiB,
    .read = [](const ReadRequest& in) {
      SourceFont src = ReadHex(TakeText(in.bytes), in.path);
      CutPlaceholders(src, in.opt);
      return Decoded::Of(std::move(src));
    },
    .write = [](const Font& f, const WriteRequest& out) { out.Put(WriteHex(f, out.encoding, out.report)); },
};

}  // namespace formats
