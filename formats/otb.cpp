// OpenType bitmap fonts, after the public OpenType specification.
#include "formats/otb.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <map>

#include "console/machine/bitrows.h"
#include "formats/bytes.h"
#include "formats/splicers.h"
#include "runtime/ascii.h"

namespace formats {

namespace {

// ---- writing ---------------------------------------------------------------------------------

class Out {
 public:
  // The low 8 bits are kept, whatever the sign or size of the value. The wider writers end here,
  // high byte first, which is the byte order of an OpenType file.
  void U8(unsigned v) { b.push_back(uint8_t(v & 0xFF)); }
  void I8(int v) { U8(unsigned(v) & 0xFF); }
  void U16(unsigned v) {
    U8(v >> 8);
    U8(v);
  }
  void I16(int v) { U16(unsigned(v) & 0xFFFF); }
  void U32(uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  void Tag(const char* t) {
    for (int i = 0; i < 4; ++i) U8(uint8_t(t[i]));
  }
  std::vector<uint8_t> b;
};

// Adds the data up as big-endian 32-bit words, wrapping at 32 bits. Bytes past the end count as
// zero, so a table of 18 bytes has the same sum before and after it is padded to 20.
uint32_t Checksum(const std::vector<uint8_t>& b) {
  uint32_t sum = 0;
  for (std::size_t i = 0; i < b.size(); i += 4) {
    uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < b.size() ? b[i + k] : 0u);
    sum += word;
  }
  return sum;
}

constexpr int kUnitsPerPixel = 64;  // font units a pixel: the em is the cell's height

// The OS/2 Unicode range bits of the blocks an 8-bit code page reaches.
struct Block {
  char32_t first, last;
  int bit;
};
// Both ends of a range belong to it. A character outside all of these blocks sets no bit in the
// OS/2 table.
constexpr std::array<Block, 17> kBlocks = {{
    {0x0000, 0x007F, 0},  {0x0080, 0x00FF, 1},  {0x0100, 0x017F, 2},  {0x0180, 0x024F, 3},
    {0x0370, 0x03FF, 7},  {0x0400, 0x04FF, 9},  {0x2000, 0x206F, 31}, {0x20A0, 0x20CF, 33},
    {0x2100, 0x214F, 35}, {0x2150, 0x218F, 36}, {0x2190, 0x21FF, 37}, {0x2200, 0x22FF, 38},
    {0x2300, 0x23FF, 39}, {0x2500, 0x257F, 43}, {0x2580, 0x259F, 44}, {0x25A0, 0x25FF, 45},
    {0x2600, 0x26FF, 46},
}};

// The OS/2 code page bit of an encoding; -1 for none.
int CodePageBit(Encoding e) { return Os2CodePageBit(e); }

// The name record that says which encoding the font's codes were in.
constexpr int kEncodingNameId = 256;
// NameTable writes this text and ReadEncodingName looks for the very same one. After a change
// here, fonts written earlier no longer tell their encoding.
constexpr const char* kEncodingNamePrefix = "fontedit-font encoding: ";

// Works byte by byte, so a character of several UTF-8 bytes becomes as many underscores. The
// PostScript form also refuses spaces and the delimiters of that language, and stops at 55
// characters: with "-Regular" added it reaches 63, the most such a name may have.
std::string AsciiName(const std::string& s, bool postscript) {
  std::string out;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    const bool ok = postscript ? (u > 32 && u < 127 && std::string("[](){}<>/%").find(c) == std::string::npos)
                               : (u >= 32 && u < 127);
    out += ok ? c : '_';
  }
  if (out.empty()) out = "font";
  return out.substr(0, postscript ? 55 : 200);
}

// Bold and italic, as the font's weight and slant say (macStyle's bits).
unsigned MacStyle(const FontProperties& p) {
  const std::string weight = rt::Lower(p.weight), slant = rt::Lower(p.slant);
  unsigned style = 0;
  if (weight.find("bold") != std::string::npos || weight == "heavy" || weight == "black") style |= 1;
  if (slant == "i" || slant == "o") style |= 2;
  return style;
}

// The subfamily the font's weight and slant name.
std::string Subfamily(unsigned style) {
  switch (style) {
    case 1: return "Bold";
    case 2: return "Italic";
    case 3: return "Bold Italic";
    default: return "Regular";
  }
}

std::vector<uint8_t> NameTable(const std::string& family, const std::string& size_text, Encoding e,
                               const FontProperties& p) {
  const std::string fam = AsciiName(family, false);
  const std::string sub = Subfamily(MacStyle(p));
  std::vector<std::pair<int, std::string>> names;
  if (!p.copyright.empty()) names.emplace_back(0, AsciiName(p.copyright, false));
  names.emplace_back(1, fam);
  names.emplace_back(2, sub);
  names.emplace_back(3, "fontedit-font: " + fam + " " + size_text);
  names.emplace_back(4, fam + " " + sub);
  names.emplace_back(5, "Version 1.000");
  std::string ps_sub = sub;
  ps_sub.erase(std::remove(ps_sub.begin(), ps_sub.end(), ' '), ps_sub.end());
  names.emplace_back(6, AsciiName(family, true) + "-" + ps_sub);
  if (!p.foundry.empty()) names.emplace_back(8, AsciiName(p.foundry, false));
  if (!p.notice.empty()) names.emplace_back(10, AsciiName(p.notice, false));
  names.emplace_back(kEncodingNameId, std::string(kEncodingNamePrefix) + EncodingName(e));
  Out o;
  o.U16(0);
  o.U16(unsigned(names.size()));
  o.U16(unsigned(6 + 12 * names.size()));
  unsigned offset = 0;
  for (const auto& [id, text] : names) {
    o.U16(3);       // Windows
    o.U16(1);       // Unicode BMP
    o.U16(0x0409);  // English (United States)
    o.U16(unsigned(id));
    o.U16(unsigned(text.size() * 2));
    o.U16(offset);
    offset += unsigned(text.size() * 2);
  }
  for (const auto& n : names)
    for (char c : n.second) o.U16(static_cast<unsigned char>(c));
  return o.b;
}

// A format 4 subtable: a segment for each run of code points whose glyphs follow one another.
std::vector<uint8_t> CmapTable(const std::vector<std::pair<char32_t, int>>& map) {
  struct Segment {
    unsigned start, end;
    int delta;
  };
  std::vector<Segment> segs;
  for (const auto& [cp, gid] : map) {
    const int delta = gid - int(cp);
    // A segment grows while code points and glyphs rise together, which needs the map sorted by
    // code point. With 41 hex to glyph 1 and 42 hex to glyph 2 the delta is -64 for both and one
    // segment does; 43 hex to glyph 9 starts another.
    if (!segs.empty() && segs.back().end + 1 == cp && segs.back().delta == delta)
      segs.back().end = unsigned(cp);
    else
      segs.push_back({unsigned(cp), unsigned(cp), delta});
  }
  // Format 4 must close with a segment for FFFF. Its delta of 1 wraps round to glyph 0, the
  // missing glyph. WriteOtb takes no code point above FFFE, so the closing segment meets no real
  // character.
  segs.push_back({0xFFFF, 0xFFFF, 1});
  const unsigned n = unsigned(segs.size());
  // The header helps a binary search: search is the largest power of two not above n. Five
  // segments give search 4 and selector 2, written as 8, 2 and a remainder of 2.
  unsigned search = 1, selector = 0;
  while (search * 2 <= n) search *= 2, ++selector;
  Out sub;
  sub.U16(4);
  // The size in bytes: 14 of header, 2 of padding between the end and start arrays, and four
  // 16-bit values a segment.
  sub.U16(16 + 8 * n);
  sub.U16(0);
  sub.U16(2 * n);
  sub.U16(2 * search);
  sub.U16(selector);
  sub.U16(2 * n - 2 * search);
  for (const Segment& s : segs) sub.U16(s.end);
  sub.U16(0);
  for (const Segment& s : segs) sub.U16(s.start);
  // Glyphs are found modulo 65536, so a delta below -32768 still works once cut to its low 16
  // bits.
  for (const Segment& s : segs) sub.I16(int16_t(uint16_t(unsigned(s.delta) & 0xFFFF)));
  // A range offset of zero says that the glyph is the code point plus the delta, so no glyph array
  // follows.
  for (std::size_t i = 0; i < segs.size(); ++i) sub.U16(0);
  Out o;
  o.U16(0);
  o.U16(2);
  o.U16(0);  // Unicode
  o.U16(3);  // BMP
  // Both records give the same offset, 20, just past themselves, so the Unicode and the Windows
  // entry share one subtable.
  o.U32(4 + 8 * 2);
  o.U16(3);  // Windows
  o.U16(1);  // Unicode BMP
  o.U32(4 + 8 * 2);
  o.b.insert(o.b.end(), sub.b.begin(), sub.b.end());
  return o.b;
}

// The font's one strike as every table sees it: the cell against the baseline and the glyphs.
struct Strike {
  const Font& f;
  Encoding e;
  int w = 0, h = 0;  // the cell, pixels
  int a = 0, d = 0;  // rows above and below the baseline
  std::vector<std::pair<char32_t, int>> map;  // code point, glyph; by code point
  std::vector<int> codes;                     // the codes of glyph 1 on
  // Each glyph its own box and advance (the font's metrics), else every glyph the cell.
  bool own_metrics = false;
  int max_advance = 0, min_left = 0, max_right = 0;
  long advance_sum = 0;
  int Glyphs() const { return int(codes.size()) + 1; }  // with .notdef, blank
  // A glyph's box against the origin: x right of it, y up; the cell for .notdef.
  struct Box {
    int left, bottom, width, height, advance;
  };
  Box BoxOf(int glyph) const {
    if (glyph == 0 || !own_metrics) return {0, -d, w, h, w};
    const int code = codes[std::size_t(glyph - 1)];
    const GlyphMetrics m = f.MetricsOf(code);
    return {m.x - f.Origin, (h - d) - (m.y + m.height), m.width, m.height, m.advance};
  }
  int Upem() const { return h * kUnitsPerPixel; }
  // The bytes of a glyph's image: bit-aligned, one row of all its pixels.
  uint32_t ImageBytes() const { return uint32_t(machine::RowBytesFor(w * h)); }
};

// The strike of the font, with a glyph for each code that has a character in `e` (the others
// are left out, with a warning); a cell a strike cannot hold is refused.
Strike PlanStrike(const Font& f, Encoding e, int descent, const std::string& family, Report& report) {
  Strike s{.f = f, .e = e, .w = f.Width, .h = f.Height, .a = f.Height - descent, .d = descent,
           .map = {}, .codes = {}};
  // The bitmap tables keep the baseline's distances and the width in bytes.
  if (s.a > 127 || s.d > 128 || s.w > 255 || s.h > 255)
    throw Error(family, -1,
                "an OpenType bitmap strike holds at most 127 rows above the baseline and 128 "
                "below; this font has " + std::to_string(s.a) + " and " + std::to_string(s.d));
  long left_out = 0;
  for (int code = f.First; code <= f.Last; ++code) {
    if (!f.MetricsOf(code).present) continue;  // no glyph in the source
    const auto cp = ToUnicode(e, code);
    if (!cp || *cp > 0xFFFE) {
      ++left_out;
      continue;
    }
    s.codes.push_back(code);
    s.map.emplace_back(*cp, int(s.codes.size()));
  }
  if (left_out > 0)
    report.warnings.push_back(std::to_string(left_out) + " codes have no character in " +
                              EncodingName(e) + " and were left out");
  if (s.codes.empty()) throw Error(family, -1, std::string("no code of the font has a character in ") + EncodingName(e));
  std::sort(s.map.begin(), s.map.end());
  s.own_metrics = f.HasMetrics();
  s.max_advance = s.w;
  s.max_right = s.w;
  s.advance_sum = long(s.w) * long(s.codes.size());
  if (s.own_metrics) {
    s.max_advance = 0;
    s.advance_sum = 0;
    for (int g = 1; g < s.Glyphs(); ++g) {
      const Strike::Box b = s.BoxOf(g);
      if (b.advance < 0 || b.advance > 255 || b.left < -128 || b.left > 127)
        throw Error(family, -1, "an OpenType bitmap glyph advances 0..255 pixels from a bearing of "
                                "-128..127; this font has one advancing " + std::to_string(b.advance) +
                                " from " + std::to_string(b.left));
      s.max_advance = std::max(s.max_advance, b.advance);
      s.advance_sum += b.advance;
      s.min_left = std::min(s.min_left, b.left);
      s.max_right = std::max(s.max_right, b.left + b.width);
    }
  }
  return s;
}

// With the font's own metrics: each glyph's image with its big metrics (image format 6), the
// offsets of the images for the index; .notdef is the blank cell.
std::vector<uint8_t> EbdtOwnMetrics(const Strike& s, std::vector<uint32_t>& offsets) {
  Out ebdt;
  ebdt.U32(0x00020000);
  for (int g = 0; g < s.Glyphs(); ++g) {
    offsets.push_back(uint32_t(ebdt.b.size() - 4));
    const Strike::Box b = s.BoxOf(g);
    ebdt.U8(unsigned(b.height));
    ebdt.U8(unsigned(b.width));
    ebdt.I8(b.left);
    ebdt.I8(b.bottom + b.height);
    ebdt.U8(unsigned(b.advance));
    ebdt.I8(-(b.width / 2));  // vertical metrics: centred, as for the cell
    ebdt.I8(0);
    ebdt.U8(unsigned(b.height));
    const int rb = machine::RowBytesFor(b.width);
    if (g == 0) {
      ebdt.b.resize(ebdt.b.size() + std::size_t(rb) * std::size_t(b.height), 0);
      continue;
    }
    const int code = s.codes[std::size_t(g - 1)];
    const GlyphMetrics m = s.f.MetricsOf(code);
    for (int y = 0; y < b.height; ++y)
      for (int k = 0; k < rb; ++k) {
        unsigned v = 0;
        for (int bit = 0; bit < 8; ++bit)
          if (8 * k + bit < b.width && s.f.Pixel(code, m.x + 8 * k + bit, m.y + y)) v |= 0x80u >> bit;
        ebdt.U8(v);
      }
  }
  offsets.push_back(uint32_t(ebdt.b.size() - 4));
  return ebdt.b;
}

// The images, each the whole cell (image format 5), after the blank .notdef.
std::vector<uint8_t> EbdtTable(const Strike& s) {
  Out ebdt;
  ebdt.U32(0x00020000);
  ebdt.b.resize(ebdt.b.size() + s.ImageBytes(), 0);  // .notdef
  for (int code : s.codes) {
    std::vector<uint8_t> img(s.ImageBytes(), 0);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x)
        if (s.f.Pixel(code, x, y)) {
          const int bit = y * s.w + x;
          img[std::size_t(bit / 8)] |= machine::PixelBit(bit);
        }
    ebdt.b.insert(ebdt.b.end(), img.begin(), img.end());
  }
  return ebdt.b;
}

// The horizontal or vertical line metrics of the strike.
void LineMetrics(const Strike& s, Out& o) {
  o.I8(s.a);
  o.I8(-s.d);
  o.U8(unsigned(s.max_advance));
  o.I8(1);  // caret upright
  o.I8(0);
  o.I8(0);
  o.I8(0);  // minOriginSB
  o.I8(0);  // minAdvanceSB
  o.I8(s.a);  // maxBeforeBL
  o.I8(-s.d);  // minAfterBL
  o.I8(0);
  o.I8(0);
}

// One size record and one index subtable of format 2: every glyph the cell, its metrics here.
std::vector<uint8_t> EblcTable(const Strike& s) {
  const int glyphs = s.Glyphs();
  Out eblc;
  eblc.U32(0x00020000);
  eblc.U32(1);
  eblc.U32(8 + 48);  // the index subtable array, after the one size record
  eblc.U32(8 + 20);
  eblc.U32(1);
  eblc.U32(0);
  LineMetrics(s, eblc);
  LineMetrics(s, eblc);
  eblc.U16(0);
  eblc.U16(unsigned(glyphs - 1));
  eblc.U8(unsigned(s.h));
  eblc.U8(unsigned(s.h));
  eblc.U8(1);  // bit depth
  eblc.I8(1);  // horizontal metrics
  eblc.U16(0);
  eblc.U16(unsigned(glyphs - 1));
  eblc.U32(8);
  eblc.U16(2);  // index format 2: all glyphs one size
  eblc.U16(5);  // image format 5: bit-aligned, metrics here
  eblc.U32(4);  // the images start after EBDT's header
  eblc.U32(s.ImageBytes());
  eblc.U8(unsigned(s.h));
  eblc.U8(unsigned(s.w));
  eblc.I8(0);
  eblc.I8(s.a);
  eblc.U8(unsigned(s.w));
  eblc.I8(-(s.w / 2));
  eblc.I8(0);
  eblc.U8(unsigned(s.h));
  return eblc.b;
}

// One size record and one index subtable of format 1: each glyph's image at its offset, the
// metrics in the image.
std::vector<uint8_t> EblcOwnMetrics(const Strike& s, const std::vector<uint32_t>& offsets) {
  const int glyphs = s.Glyphs();
  const uint32_t subtable_bytes = 8 + 4 * uint32_t(offsets.size());
  Out eblc;
  eblc.U32(0x00020000);
  eblc.U32(1);
  eblc.U32(8 + 48);
  eblc.U32(8 + subtable_bytes);
  eblc.U32(1);
  eblc.U32(0);
  LineMetrics(s, eblc);
  LineMetrics(s, eblc);
  eblc.U16(0);
  eblc.U16(unsigned(glyphs - 1));
  eblc.U8(unsigned(s.h));
  eblc.U8(unsigned(s.h));
  eblc.U8(1);
  eblc.I8(1);
  eblc.U16(0);
  eblc.U16(unsigned(glyphs - 1));
  eblc.U32(8);
  eblc.U16(1);  // index format 1: an offset a glyph
  eblc.U16(6);  // image format 6: big metrics, byte-aligned rows
  eblc.U32(4);
  for (uint32_t o : offsets) eblc.U32(o);
  return eblc.b;
}

// The time the font is dated: SOURCE_DATE_EPOCH when it is set (reproducible builds), else now;
// seconds since 1904 as OpenType counts them.
uint64_t FontDate() {
  constexpr uint64_t k1904To1970 = 2082844800;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    uint64_t v = 0;
    bool ok = *epoch != '\0';
    for (const char* c = epoch; *c && ok; ++c) {
      if (*c < '0' || *c > '9' || v > (uint64_t(1) << 40)) ok = false;
      else v = v * 10 + uint64_t(*c - '0');
    }
    if (ok) return v + k1904To1970;
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return uint64_t(std::chrono::duration_cast<std::chrono::seconds>(now).count()) + k1904To1970;
}

std::vector<uint8_t> HeadTable(const Strike& s) {
  const int u = kUnitsPerPixel;
  Out head;
  head.U32(0x00010000);
  head.U32(0x00010000);
  head.U32(0);  // checkSumAdjustment, set at the end
  head.U32(0x5F0F3CF5);
  head.U16(0x000B);  // baseline at y 0, left side bearing at x 0, integer ppem
  head.U16(unsigned(s.Upem()));
  const uint64_t date = FontDate();
  for (int i = 0; i < 2; ++i) head.U32(uint32_t(date >> 32)), head.U32(uint32_t(date));  // created, modified
  head.I16(s.min_left * u);
  head.I16(-s.d * u);
  head.I16(s.max_right * u);
  head.I16(s.a * u);
  head.U16(MacStyle(s.f.Properties));
  head.U16(unsigned(s.h));
  head.I16(2);
  head.I16(0);
  head.I16(0);
  return head.b;
}

std::vector<uint8_t> HheaTable(const Strike& s) {
  const int u = kUnitsPerPixel;
  Out hhea;
  hhea.U32(0x00010000);
  hhea.I16(s.a * u);
  hhea.I16(-s.d * u);
  hhea.I16(0);
  hhea.U16(unsigned(s.max_advance * u));
  hhea.I16(s.min_left * u);
  hhea.I16(0);
  hhea.I16(s.max_right * u);
  hhea.I16(1);
  hhea.I16(0);
  hhea.I16(0);
  for (int i = 0; i < 4; ++i) hhea.I16(0);
  hhea.I16(0);
  hhea.U16(unsigned(s.Glyphs()));
  return hhea.b;
}

// Each glyph's advance and left side bearing: the cell's width and none without the font's
// own metrics.
std::vector<uint8_t> HmtxTable(const Strike& s) {
  Out hmtx;
  for (int i = 0; i < s.Glyphs(); ++i) {
    const Strike::Box b = s.BoxOf(i);
    hmtx.U16(unsigned(b.advance * kUnitsPerPixel));
    hmtx.I16(s.own_metrics ? b.left * kUnitsPerPixel : 0);
  }
  return hmtx.b;
}

std::vector<uint8_t> MaxpTable(const Strike& s) {
  Out maxp;
  maxp.U32(0x00010000);
  maxp.U16(unsigned(s.Glyphs()));
  for (int i = 0; i < 13; ++i) maxp.U16(i == 4 ? 1 : 0);  // maxZones 1: no twilight zone
  return maxp.b;
}

std::vector<uint8_t> Os2Table(const Strike& s) {
  const int u = kUnitsPerPixel, upem = s.Upem();
  uint32_t ranges[4] = {0, 0, 0, 0};
  for (const auto& [cp, gid] : s.map)
    for (const Block& b : kBlocks)
      if (cp >= b.first && cp <= b.last) ranges[b.bit / 32] |= 1u << (b.bit % 32);
  uint32_t pages[2] = {0, 0};
  if (const int bit = CodePageBit(s.e); bit >= 0) pages[bit / 32] |= 1u << (bit % 32);
  Out os2;
  const unsigned style = MacStyle(s.f.Properties);
  const long n = long(s.codes.size());
  os2.U16(4);
  os2.I16(int((s.advance_sum * u + n / 2) / n));
  os2.U16((style & 1) != 0 ? 700 : 400);
  os2.U16(5);
  os2.U16(0);  // installable
  for (int i = 0; i < 2; ++i) {  // subscript, superscript: two thirds of the em
    os2.I16(upem * 2 / 3);
    os2.I16(upem * 2 / 3);
    os2.I16(0);
    os2.I16(i == 0 ? upem / 8 : upem / 3);
  }
  os2.I16(u);
  os2.I16(s.a * u / 2);
  os2.I16(0);
  const bool fixed = s.max_advance * long(s.codes.size()) == s.advance_sum;
  // Latin text, monospaced or not.
  for (unsigned p : {2u, 0u, 0u, fixed ? 9u : 0u, 0u, 0u, 0u, 0u, 0u, 0u}) os2.U8(p);
  for (uint32_t r : ranges) os2.U32(r);
  os2.Tag("NONE");
  // Italic, bold or regular; typographic metrics in use.
  os2.U16(0x0080 | (style == 0 ? 0x40u : 0u) | ((style & 1) != 0 ? 0x20u : 0u) | ((style & 2) != 0 ? 1u : 0u));
  os2.U16(unsigned(s.map.front().first));
  os2.U16(unsigned(s.map.back().first));
  os2.I16(s.a * u);
  os2.I16(-s.d * u);
  os2.I16(0);
  os2.U16(unsigned(s.a * u));
  os2.U16(unsigned(s.d * u));
  os2.U32(pages[0]);
  os2.U32(pages[1]);
  os2.I16(0);
  os2.I16(0);
  os2.U16(0);
  os2.U16(32);
  os2.U16(0);
  return os2.b;
}

std::vector<uint8_t> PostTable(const Strike& s) {
  const int u = kUnitsPerPixel;
  Out post;
  post.U32(0x00030000);  // no glyph names
  post.U32(0);
  post.I16(-(s.d * u) / 2 - u / 2);
  post.I16(u);
  post.U32(s.max_advance * long(s.codes.size()) == s.advance_sum ? 1 : 0);  // fixed pitch
  post.U32(0), post.U32(0), post.U32(0), post.U32(0);
  return post.b;
}

using Tables = std::vector<std::pair<const char*, std::vector<uint8_t>>>;

// The font file: the table directory, the tables (in the directory's order, by tag), each
// padded to 4 bytes, and head's checksum adjustment over the whole.
std::vector<uint8_t> Sfnt(const Tables& tables) {
  const unsigned n = unsigned(tables.size());
  unsigned search = 1, selector = 0;
  while (search * 2 <= n) search *= 2, ++selector;
  Out font;
  font.U32(0x00010000);
  font.U16(n);
  font.U16(16 * search);
  font.U16(selector);
  font.U16(16 * n - 16 * search);
  uint32_t offset = 12 + 16 * n;
  std::size_t head_at = 0;
  for (const auto& [tag, data] : tables) {
    font.Tag(tag);
    font.U32(Checksum(data));
    font.U32(data.empty() ? 0 : offset);
    font.U32(uint32_t(data.size()));
    if (std::string(tag) == "head") head_at = offset;
    offset += uint32_t((data.size() + 3) / 4 * 4);
  }
  for (const auto& t : tables) {
    font.b.insert(font.b.end(), t.second.begin(), t.second.end());
    font.b.resize((font.b.size() + 3) / 4 * 4, 0);
  }
  const uint32_t adjust = 0xB1B0AFBAu - Checksum(font.b);
  for (int i = 0; i < 4; ++i) font.b[head_at + 8 + std::size_t(i)] = uint8_t(adjust >> (24 - 8 * i));
  return font.b;
}

}  // namespace

std::vector<uint8_t> WriteOtb(const Font& f, Encoding e, int descent, const std::string& family,
                              Report& report) {
  const Strike s = PlanStrike(f, e, descent, family, report);
  const std::string size_text = std::to_string(s.w) + "x" + std::to_string(s.h);
  std::vector<uint32_t> offsets;
  std::vector<uint8_t> ebdt = s.own_metrics ? EbdtOwnMetrics(s, offsets) : EbdtTable(s);
  std::vector<uint8_t> eblc = s.own_metrics ? EblcOwnMetrics(s, offsets) : EblcTable(s);
  const std::string name = f.Properties.family.empty() ? family : f.Properties.family;
  return Sfnt({
      {"EBDT", std::move(ebdt)},
      {"EBLC", std::move(eblc)},
      {"OS/2", Os2Table(s)},
      {"cmap", CmapTable(s.map)},
      {"glyf", {}},  // no outlines: FreeType takes a table of length 0 as none
      {"head", HeadTable(s)},
      {"hhea", HheaTable(s)},
      {"hmtx", HmtxTable(s)},
      {"loca", {}},
      {"maxp", MaxpTable(s)},
      {"name", NameTable(name, size_text, e, f.Properties)},
      {"post", PostTable(s)},
  });
}

// ---- reading ---------------------------------------------------------------------------------

namespace {

struct TableAt {
  std::size_t offset = 0, length = 0;
};

struct Metrics {
  int height = 0, width = 0, bearing_x = 0, bearing_y = 0, advance = 0;
};

// Packs the four letters as U32 reads them from a file, so that tags compare as plain numbers.
constexpr uint32_t Tag(const char* t) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
         uint32_t(uint8_t(t[2])) << 8 | uint32_t(uint8_t(t[3]));
}

// Where the reader found the strike's glyphs, for writing them back into the file.
struct OtbLayout {
  struct Image {
    unsigned gid = 0;
    std::size_t at = 0, length = 0;  // in the file
  };
  struct Spot {
    unsigned gid = 0, format = 0;  // its image format
    std::size_t at = 0, data = 0;  // its image and its bits, in the file
    bool bit_aligned = false;
    Metrics m;
  };
  std::vector<Spot> glyphs;   // one per glyph of the font read, in its order
  std::vector<Image> images;  // every image the strike's index lists
  uint32_t loc_tag = 0, dat_tag = 0;  // EBLC and EBDT, or Apple's bloc and bdat
  std::size_t size_record = 0;        // the strike's, in the file
};

class OtbReader {
 public:
  OtbReader(const std::vector<uint8_t>& b, const std::string& name, std::optional<int> size)
      : in_(b, name, ByteOrder::Big, "the data lies outside the file"), want_size_(size) {}

  SourceFont Read() {
    ReadDirectory();
    SourceFont font;
    font.name = in_.Name();
    const std::map<int, std::vector<char32_t>> chars = ReadCmap();
    font.declared = ReadEncodingName();
    font.metrics = true;
    font.properties = ReadProperties();
    ReadStrike(chars, font);
    return font;
  }

 private:
  void Need(std::size_t at, std::size_t n, const char* what) const {
    in_.Need(at, n, std::string("the ") + what + " lies outside the file");
  }

  void ReadDirectory() {
    const uint32_t version = in_.U32(0);
    if (version != 0x00010000 && version != Tag("true") && version != Tag("OTTO"))
      in_.Fail(0, "not an OpenType font (no sfnt version)");
    const unsigned n = in_.U16(4);
    Need(12, std::size_t(n) * 16, "table directory");
    for (unsigned i = 0; i < n; ++i) {
      const std::size_t at = 12 + std::size_t(i) * 16;
      TableAt t{in_.U32(at + 8), in_.U32(at + 12)};
      Need(t.offset, t.length, "table");
      tables_.emplace(in_.U32(at), t);
    }
  }

  // A table of length 0 counts as absent, so callers need just the one test for null.
  const TableAt* Find(uint32_t tag) const {
    const auto it = tables_.find(tag);
    return it == tables_.end() || it->second.length == 0 ? nullptr : &it->second;
  }

  // Glyph id -> the code points that map to it, from the best Unicode subtable.
  std::map<int, std::vector<char32_t>> ReadCmap() {
    const TableAt* t = Find(Tag("cmap"));
    if (!t) in_.Fail(0, "the font has no cmap table");
    const std::size_t base = t->offset;
    const unsigned n = in_.U16(base + 2);
    std::size_t best = 0;
    int best_rank = 0;
    for (unsigned i = 0; i < n; ++i) {
      const std::size_t rec = base + 4 + std::size_t(i) * 8;
      const unsigned platform = in_.U16(rec), encoding = in_.U16(rec + 2);
      const std::size_t sub = base + in_.U32(rec + 4);
      const unsigned format = in_.U16(sub);
      const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
      if (!unicode || (format != 4 && format != 12)) continue;
      const int rank = format == 12 ? 2 : 1;
      if (rank > best_rank) best = sub, best_rank = rank;
    }
    if (best_rank == 0) in_.Fail(base, "the cmap has no Unicode subtable of format 4 or 12");
    std::map<int, std::vector<char32_t>> out;
    // No font maps more than every code point once: a damaged table that asks for more stops.
    long budget = 0x110000;
    auto spend = [&](std::size_t at) {
      if (--budget < 0) in_.Fail(at, "the cmap maps more characters than Unicode has");
    };
    if (in_.U16(best) == 4) {
      const unsigned segs = in_.U16(best + 6) / 2;
      const std::size_t ends = best + 14, starts = ends + 2 * segs + 2;
      const std::size_t deltas = starts + 2 * segs, ranges = deltas + 2 * segs;
      for (unsigned s = 0; s < segs; ++s) {
        const unsigned end = in_.U16(ends + 2 * s), start = in_.U16(starts + 2 * s);
        const unsigned delta = in_.U16(deltas + 2 * s);
        const std::size_t range_at = ranges + 2 * s;
        const unsigned range = in_.U16(range_at);
        for (unsigned cp = start; cp <= end && cp != 0xFFFF; ++cp) {
          spend(range_at);
          unsigned gid;
          if (range == 0) {
            gid = (cp + delta) & 0xFFFF;
          } else {
            gid = in_.U16(range_at + range + 2 * (cp - start));
            if (gid != 0) gid = (gid + delta) & 0xFFFF;
          }
          if (gid != 0) out[int(gid)].push_back(char32_t(cp));
        }
      }
    } else {
      const uint32_t groups = in_.U32(best + 12);
      Need(best + 16, std::size_t(groups) * 12, "cmap");
      for (uint32_t g = 0; g < groups; ++g) {
        const std::size_t at = best + 16 + std::size_t(g) * 12;
        const uint32_t start = in_.U32(at), end = std::min<uint32_t>(in_.U32(at + 4), 0x10FFFF);
        const uint32_t gid0 = in_.U32(at + 8);
        for (uint32_t cp = start; cp <= end; ++cp)
          if (spend(at), gid0 + (cp - start) != 0) out[int(std::min<uint32_t>(gid0 + (cp - start), 1u << 30))].push_back(cp);
      }
    }
    return out;
  }

  std::optional<Encoding> ReadEncodingName() {
    const TableAt* t = Find(Tag("name"));
    if (!t) return std::nullopt;
    const unsigned count = in_.U16(t->offset + 2);
    const std::size_t strings = t->offset + in_.U16(t->offset + 4);
    for (unsigned i = 0; i < count; ++i) {
      const std::size_t rec = t->offset + 6 + std::size_t(i) * 12;
      // Looks only at Windows records with the id that NameTable uses for the encoding. A font
      // without such a record declares nothing, which is no error.
      if (in_.U16(rec) != 3 || in_.U16(rec + 6) != kEncodingNameId) continue;
      const unsigned length = in_.U16(rec + 8);
      const std::size_t at = strings + in_.U16(rec + 10);
      std::string text;
      // Takes the low seven bits of each 16-bit unit, enough for the ASCII text the writer puts
      // there. An odd last byte is left unread.
      for (unsigned k = 0; k + 1 < length; k += 2) text += char(in_.U16(at + k) & 0x7F);
      const std::string prefix = kEncodingNamePrefix;
      if (text.starts_with(prefix)) return EncodingFromName(text.substr(prefix.size()));
    }
    return std::nullopt;
  }

  // The Windows names, in ASCII: family, subfamily (weight and slant), copyright, maker and
  // description (a notice).
  FontProperties ReadProperties() {
    FontProperties p;
    const TableAt* t = Find(Tag("name"));
    if (!t) return p;
    const unsigned count = in_.U16(t->offset + 2);
    const std::size_t strings = t->offset + in_.U16(t->offset + 4);
    for (unsigned i = 0; i < count; ++i) {
      const std::size_t rec = t->offset + 6 + std::size_t(i) * 12;
      if (in_.U16(rec) != 3 || in_.U16(rec + 2) != 1) continue;
      const unsigned id = in_.U16(rec + 6);
      if (id != 0 && id != 1 && id != 2 && id != 8 && id != 10) continue;
      const unsigned length = in_.U16(rec + 8);
      const std::size_t at = strings + in_.U16(rec + 10);
      std::string text;
      for (unsigned k = 0; k + 1 < length; k += 2) {
        const unsigned c = in_.U16(at + k);
        text += c < 0x80 ? char(c) : '?';
      }
      if (id == 0) p.copyright = text;
      else if (id == 1) p.family = text;
      else if (id == 8) p.foundry = text;
      else if (id == 10) p.notice = text;
      else if (id == 2) {
        const std::string sub = rt::Lower(text);
        p.weight = sub.find("bold") != std::string::npos ? "Bold" : "Medium";
        p.slant = sub.find("italic") != std::string::npos || sub.find("oblique") != std::string::npos ? "I" : "R";
      }
    }
    return p;
  }

  // Big metrics have three more bytes, for vertical text, which are not used. The first five are
  // laid out as in the small ones; Glyph steps over 8 or 5 bytes accordingly.
  Metrics Big(std::size_t at) const {
    return {in_.U8(at), in_.U8(at + 1), in_.I8(at + 2), in_.I8(at + 3), in_.U8(at + 4)};
  }
  Metrics Small(std::size_t at) const {
    return {in_.U8(at), in_.U8(at + 1), in_.I8(at + 2), in_.I8(at + 3), in_.U8(at + 4)};
  }

  void ReadStrike(const std::map<int, std::vector<char32_t>>& chars, SourceFont& font) {
    const TableAt* loc = Find(Tag("EBLC"));
    const TableAt* dat = Find(Tag("EBDT"));
    if (!loc || !dat) loc = Find(Tag("bloc")), dat = Find(Tag("bdat"));
    if (!loc || !dat) in_.Fail(0, "the font has no bitmaps (no EBLC and EBDT tables)");
    const std::size_t eblc = loc->offset;
    const uint32_t sizes = in_.U32(eblc + 4);
    Need(eblc + 8, std::size_t(sizes) * 48, "EBLC size records");
    // The strike asked for, else the smallest.
    std::size_t chosen = 0;
    int chosen_ppem = -1;
    std::vector<int> all;
    for (uint32_t i = 0; i < sizes; ++i) {
      const std::size_t rec = eblc + 8 + std::size_t(i) * 48;
      if (in_.U8(rec + 46) != 1) continue;  // not one bit a pixel
      const int ppem = in_.U8(rec + 45);
      all.push_back(ppem);
      const bool better = want_size_ ? ppem == *want_size_ : chosen_ppem < 0 || ppem < chosen_ppem;
      if (better && (chosen_ppem < 0 || !want_size_)) chosen = rec, chosen_ppem = ppem;
    }
    std::sort(all.begin(), all.end());
    std::string list;
    for (int p : all) list += (list.empty() ? "" : ", ") + std::to_string(p);
    if (chosen_ppem < 0)
      in_.Fail(eblc + 4, want_size_ ? "the font has no strike of " + std::to_string(*want_size_) +
                                          " pixels (it has " + (list.empty() ? "none" : list) + ")"
                                    : "the font has no one-bit strike");
    if (all.size() > 1 && !want_size_)
      font.warnings.push_back(in_.Name() + ": the font has strikes of " + list + " pixels; read the " +
                              std::to_string(chosen_ppem) + " (--size N for another)");

    if (layout_ != nullptr) {
      layout_->loc_tag = Find(Tag("EBLC")) == loc ? Tag("EBLC") : Tag("bloc");
      layout_->dat_tag = Find(Tag("EBDT")) == dat ? Tag("EBDT") : Tag("bdat");
      layout_->size_record = chosen;
    }
    const std::size_t array = eblc + in_.U32(chosen);
    const uint32_t subtables = in_.U32(chosen + 8);
    Need(array, std::size_t(subtables) * 8, "index subtable array");
    // Glyph ids are 16 bits and the subtables do not overlap: a strike lists at most 65,536
    // glyphs. A damaged index that lists more (many subtables of one range, all at the same
    // bytes) would otherwise take minutes and memory for a small file.
    glyphs_left_ = 0x10000;
    for (uint32_t s = 0; s < subtables; ++s) {
      const std::size_t rec = array + std::size_t(s) * 8;
      const unsigned first = in_.U16(rec), last = in_.U16(rec + 2);
      const std::size_t sub = array + in_.U32(rec + 4);
      ReadSubtable(sub, first, last, dat->offset, chars, font);
    }
  }

  void ReadSubtable(std::size_t sub, unsigned first, unsigned last, std::size_t ebdt,
                    const std::map<int, std::vector<char32_t>>& chars, SourceFont& font) {
    if (last < first) in_.Fail(sub, "an index subtable's glyphs run backwards");
    const unsigned index_format = in_.U16(sub), image_format = in_.U16(sub + 2);
    const std::size_t images = ebdt + in_.U32(sub + 4);
    auto take = [&](unsigned gid, std::size_t at, std::size_t length, const Metrics* m) {
      if (layout_ != nullptr) layout_->images.push_back({gid, at, length});
      gid_ = gid;
      const auto it = chars.find(int(gid));
      if (it == chars.end()) return;
      Glyph(it->second, image_format, at, length, m, font);
    };
    auto spend = [&](uint32_t glyphs) {
      if (glyphs > glyphs_left_) in_.Fail(sub, "the strike's index subtables list more glyphs than a font has");
      glyphs_left_ -= glyphs;
    };
    const unsigned n = last - first + 1;
    if (index_format != 4 && index_format != 5) spend(n);
    switch (index_format) {
      case 1:
      case 3: {
        const int step = index_format == 1 ? 4 : 2;
        for (unsigned i = 0; i < n; ++i) {
          const std::size_t o0 = in_.Number(sub + 8 + std::size_t(i) * std::size_t(step), step);
          const std::size_t o1 = in_.Number(sub + 8 + std::size_t(i + 1) * std::size_t(step), step);
          if (o1 > o0) take(first + i, images + o0, o1 - o0, nullptr);
        }
        return;
      }
      case 2: {
        const uint32_t size = in_.U32(sub + 8);
        const Metrics m = Big(sub + 12);
        for (unsigned i = 0; i < n; ++i) take(first + i, images + std::size_t(i) * size, size, &m);
        return;
      }
      case 4: {
        const uint32_t count = in_.U32(sub + 8);
        spend(count);
        for (uint32_t i = 0; i < count; ++i) {
          const std::size_t at = sub + 12 + std::size_t(i) * 4;
          const unsigned gid = in_.U16(at), o0 = in_.U16(at + 2), o1 = in_.U16(at + 6);
          if (o1 > o0) take(gid, images + o0, o1 - o0, nullptr);
        }
        return;
      }
      case 5: {
        const uint32_t size = in_.U32(sub + 8);
        const Metrics m = Big(sub + 12);
        const uint32_t count = in_.U32(sub + 20);
        spend(count);
        for (uint32_t i = 0; i < count; ++i)
          take(in_.U16(sub + 24 + std::size_t(i) * 2), images + std::size_t(i) * size, size, &m);
        return;
      }
      default: in_.Fail(sub, "index subtable format " + std::to_string(index_format));
    }
  }

  void Glyph(const std::vector<char32_t>& cps, unsigned format, std::size_t at, std::size_t length,
             const Metrics* given, SourceFont& font) {
    Need(at, length, "glyph image");
    Metrics m;
    std::size_t data = at;
    bool bit_aligned = false;
    switch (format) {
      case 1: m = Small(at), data = at + 5; break;
      case 2: m = Small(at), data = at + 5, bit_aligned = true; break;
      case 5:
        if (!given) in_.Fail(at, "image format 5 needs the metrics of index format 2 or 5");
        m = *given, bit_aligned = true;
        break;
      case 6: m = Big(at), data = at + 8; break;
      case 7: m = Big(at), data = at + 8, bit_aligned = true; break;
      default:
        in_.Fail(at, "glyph image format " + std::to_string(format) +
                         " (composite glyphs) is not read");
    }
    const std::size_t row_bytes = std::size_t(machine::RowBytesFor(m.width));
    // A bit-aligned image is one row of all its pixels.
    const std::size_t need = bit_aligned ? std::size_t(machine::RowBytesFor(m.width * m.height))
                                         : row_bytes * std::size_t(m.height);
    if (data + need > at + length) in_.Fail(at, "a glyph image is shorter than its metrics say");
    SourceGlyph g;
    g.chars = cps;
    g.width = m.width;
    g.height = m.height;
    g.left = m.bearing_x;
    g.bottom = m.bearing_y - m.height;
    g.advance = m.advance;
    // Glyphs may share their images: the font's memory, not the file's size, bounds them.
    SourceGlyph& added = font.AddBlank(std::move(g), long(at), true);
    if (layout_ != nullptr) layout_->glyphs.push_back({gid_, format, at, data, bit_aligned, m});
    for (int y = 0; y < m.height; ++y)
      for (int x = 0; x < m.width; ++x) {
        const bool on = bit_aligned ? in_.Bit(data, std::size_t(y) * std::size_t(m.width) + std::size_t(x))
                                    : in_.Bit(data + std::size_t(y) * row_bytes, std::size_t(x));
        added.SetPixel(x, y, on);
      }
  }

  ByteReader in_;
  std::optional<int> want_size_;
  std::map<uint32_t, TableAt> tables_;
  uint32_t glyphs_left_ = 0;  // of the strike being read
  unsigned gid_ = 0;          // the glyph being read
  OtbLayout* layout_ = nullptr;  // where the glyphs are, when asked

 public:
  // The next Read records where it finds the glyphs.
  void RecordLayout(OtbLayout* layout) { layout_ = layout; }
};

}  // namespace

SourceFont ReadOtb(const std::vector<uint8_t>& bytes, const std::string& name,
                   std::optional<int> size) {
  // The reader lives just for this call, so its references to bytes and name stay valid
  // throughout.
  return OtbReader(bytes, name, size).Read();
}

// ---- writing glyphs back -----------------------------------------------------------------------

namespace {

using SpliceKind = SpliceError::Kind;

uint32_t BeAt(const std::vector<uint8_t>& b, std::size_t at, int n) {
  if (at > b.size() || std::size_t(n) > b.size() - at)
    throw SpliceError(SpliceKind::Damaged, 0, "the OpenType font ends early");
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b[at + std::size_t(i)];
  return v;
}
void PutBe(std::vector<uint8_t>& b, std::size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + std::size_t(i)] = uint8_t(v >> (8 * (n - 1 - i)));
}

// The glyph's pixels into its image where it lies, bit by bit: the bytes' other bits stay.
void PutImage(std::vector<uint8_t>& file, const OtbLayout::Spot& s, const SourceGlyph& put) {
  const std::size_t row_bytes = std::size_t(machine::RowBytesFor(s.m.width));
  for (int y = 0; y < s.m.height; ++y)
    for (int x = 0; x < s.m.width; ++x) {
      const std::size_t bit = s.bit_aligned ? std::size_t(y) * std::size_t(s.m.width) + std::size_t(x)
                                            : std::size_t(y) * row_bytes * 8 + std::size_t(x);
      uint8_t& byte = file[s.data + bit / 8];
      const uint8_t mask = machine::PixelBit(int(bit % 8));
      byte = put.Pixel(x, y) ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
    }
}

// One glyph of an index subtable: its id and its image's bytes from the subtable's image offset.
struct IndexEntry {
  unsigned gid;
  uint32_t o0, o1;
};

// The strike's index subtables again, each glyph whose image is new in one of its own (index
// format 1, its image at `placed`, image format 6), the others in runs of their own subtable's
// format, their images where they were.
std::vector<uint8_t> NewIndex(const std::vector<uint8_t>& f, std::size_t eblc, std::size_t record,
                              const std::map<unsigned, std::pair<uint32_t, uint32_t>>& placed,
                              uint32_t& subtables_out) {
  const std::size_t array = eblc + BeAt(f, record, 4);
  const uint32_t subtables = BeAt(f, record + 8, 4);
  struct Piece {
    unsigned first, last;
    std::vector<uint8_t> bytes;
  };
  std::vector<Piece> pieces;
  for (uint32_t s = 0; s < subtables; ++s) {
    const std::size_t rec = array + std::size_t(s) * 8;
    const unsigned first = BeAt(f, rec, 2), last = BeAt(f, rec + 2, 2);
    const std::size_t sub = array + BeAt(f, rec + 4, 4);
    const unsigned index_format = BeAt(f, sub, 2), image_format = BeAt(f, sub + 2, 2);
    const uint32_t image_offset = BeAt(f, sub + 4, 4);
    std::vector<IndexEntry> entries;
    uint32_t size = 0;
    std::vector<uint8_t> metrics;
    const unsigned n = last >= first ? last - first + 1 : 0;
    switch (index_format) {
      case 1:
      case 3: {
        const int step = index_format == 1 ? 4 : 2;
        for (unsigned i = 0; i < n; ++i)
          entries.push_back({first + i, BeAt(f, sub + 8 + std::size_t(i) * std::size_t(step), step),
                             BeAt(f, sub + 8 + std::size_t(i + 1) * std::size_t(step), step)});
        break;
      }
      case 2:
        size = BeAt(f, sub + 8, 4);
        BeAt(f, sub + 16, 4);  // the big metrics lie inside the file
        metrics.assign(f.begin() + std::ptrdiff_t(sub + 12), f.begin() + std::ptrdiff_t(sub + 20));
        for (unsigned i = 0; i < n; ++i) entries.push_back({first + i, i * size, (i + 1) * size});
        break;
      case 4: {
        const uint32_t count = BeAt(f, sub + 8, 4);
        for (uint32_t i = 0; i < count; ++i) {
          const std::size_t at = sub + 12 + std::size_t(i) * 4;
          entries.push_back({BeAt(f, at, 2), BeAt(f, at + 2, 2), BeAt(f, at + 6, 2)});
        }
        break;
      }
      case 5: {
        size = BeAt(f, sub + 8, 4);
        BeAt(f, sub + 16, 4);
        metrics.assign(f.begin() + std::ptrdiff_t(sub + 12), f.begin() + std::ptrdiff_t(sub + 20));
        const uint32_t count = BeAt(f, sub + 20, 4);
        for (uint32_t i = 0; i < count; ++i)
          entries.push_back({BeAt(f, sub + 24 + std::size_t(i) * 2, 2), i * size, (i + 1) * size});
        break;
      }
      default: throw SpliceError(SpliceKind::Damaged, 0, "an unknown index subtable format");
    }
    // Runs of the entries whose images stay, between the glyphs given new ones.
    std::size_t i = 0;
    while (i < entries.size()) {
      if (const auto it = placed.find(entries[i].gid); it != placed.end()) {
        Out o;
        o.U16(1);
        o.U16(6);
        o.U32(it->second.first);
        o.U32(0);
        o.U32(it->second.second);
        pieces.push_back({entries[i].gid, entries[i].gid, o.b});
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < entries.size() && placed.count(entries[j].gid) == 0) ++j;
      Out o;
      o.U16(index_format);
      o.U16(image_format);
      const bool by_size = index_format == 2 || index_format == 5;
      o.U32(by_size ? image_offset + uint32_t(i) * size : image_offset);
      if (index_format == 1 || index_format == 3) {
        for (std::size_t k = i; k < j; ++k) index_format == 1 ? o.U32(entries[k].o0) : o.U16(entries[k].o0);
        index_format == 1 ? o.U32(entries[j - 1].o1) : o.U16(entries[j - 1].o1);
      } else if (index_format == 2) {
        o.U32(size);
        o.b.insert(o.b.end(), metrics.begin(), metrics.end());
      } else if (index_format == 4) {
        o.U32(uint32_t(j - i));
        for (std::size_t k = i; k < j; ++k) o.U16(entries[k].gid), o.U16(entries[k].o0);
        o.U16(0), o.U16(entries[j - 1].o1);
      } else {
        o.U32(size);
        o.b.insert(o.b.end(), metrics.begin(), metrics.end());
        o.U32(uint32_t(j - i));
        for (std::size_t k = i; k < j; ++k) o.U16(entries[k].gid);
      }
      o.b.resize((o.b.size() + 3) / 4 * 4, 0);
      pieces.push_back({entries[i].gid, entries[j - 1].gid, o.b});
      i = j;
    }
  }
  Out out;
  const std::size_t head = pieces.size() * 8;
  std::size_t at = head;
  for (const Piece& p : pieces) {
    out.U16(p.first);
    out.U16(p.last);
    out.U32(uint32_t(at));
    at += p.bytes.size();
  }
  for (const Piece& p : pieces) out.b.insert(out.b.end(), p.bytes.begin(), p.bytes.end());
  subtables_out = uint32_t(pieces.size());
  return out.b;
}

}  // namespace

// A glyph edited inside its box is written into its image where it lies, and only the bitmap
// data's checksum and head's adjustment change besides. One whose box grows (its origin and
// advance kept), or whose image other glyphs share, gets an image of its own (big metrics, image
// format 6) after the others, and an index subtable of its own in the strike's index, rebuilt
// at the end of the location table; the font's other tables keep their bytes.
std::vector<uint8_t> SpliceOtb(std::span<const uint8_t> source, std::span<const GlyphEdit> edits) {
  std::vector<uint8_t> f(source.begin(), source.end());
  const std::string name = "font";
  OtbLayout layout;
  try {
    OtbReader reader(f, name, std::nullopt);
    reader.RecordLayout(&layout);
    reader.Read();
  } catch (const Error& e) {
    throw SpliceError(SpliceKind::Damaged, 0, e.what());
  }
  struct Dir {
    uint32_t tag;
    std::size_t entry, offset, length;
  };
  std::vector<Dir> dir;
  const unsigned tables = BeAt(f, 4, 2);
  for (unsigned i = 0; i < tables; ++i) {
    const std::size_t e = 12 + std::size_t(i) * 16;
    dir.push_back({BeAt(f, e, 4), e, BeAt(f, e + 8, 4), BeAt(f, e + 12, 4)});
  }
  auto find = [&](uint32_t tag) -> Dir* {
    for (Dir& d : dir)
      if (d.tag == tag) return &d;
    return nullptr;
  };
  Dir* loc = find(layout.loc_tag);
  Dir* dat = find(layout.dat_tag);
  if (loc == nullptr || dat == nullptr) throw SpliceError(SpliceKind::Damaged, 0, "no bitmap tables");
  // The bitmap tables hold their own bytes, the strike's images inside the data's, and each
  // strike's index inside the location table (only a damaged file's do not).
  for (const Dir* t : {loc, dat})
    if (t->offset < 12 + 16 * dir.size())
      throw SpliceError(SpliceKind::Damaged, 0, "the bitmap tables overlap the table directory");
  for (const Dir& d : dir)
    for (const Dir* t : {loc, dat})
      if (&d != t && d.length > 0 && d.offset < t->offset + t->length && t->offset < d.offset + d.length)
        throw SpliceError(SpliceKind::Damaged, 0, "the bitmap tables overlap another");
  for (const OtbLayout::Image& im : layout.images)
    if (im.at < dat->offset || im.at + im.length > dat->offset + dat->length)
      throw SpliceError(SpliceKind::Damaged, 0, "a glyph image outside the bitmap data");
  for (uint32_t i = 0, sizes = BeAt(f, loc->offset + 4, 4); i < sizes; ++i) {
    const std::size_t rec = loc->offset + 8 + std::size_t(i) * 48;
    if (rec + 48 > loc->offset + loc->length ||
        std::size_t(BeAt(f, rec, 4)) + BeAt(f, rec + 4, 4) > loc->length)
      throw SpliceError(SpliceKind::Damaged, 0, "a strike's index outside the location table");
  }
  std::vector<uint8_t> more;  // images added after the bitmap data's own
  std::map<unsigned, std::pair<uint32_t, uint32_t>> placed;  // glyph -> image offset, length
  for (const GlyphEdit& e : edits) {
    if (e.index >= layout.glyphs.size())
      throw SpliceError(SpliceKind::NoSuchGlyph, e.index,
                        "the font holds " + std::to_string(layout.glyphs.size()) + " glyphs, no glyph " +
                            std::to_string(e.index));
    const OtbLayout::Spot& s = layout.glyphs[e.index];
    const SourceGlyph& g = e.glyph;
    // Shared: another glyph's image holds some of its bytes.
    std::size_t length = 0, listed = 0;
    for (const OtbLayout::Image& im : layout.images) {
      if (im.gid != s.gid) continue;
      ++listed;
      if (im.at == s.at) length = std::max(length, im.length);
    }
    if (listed != 1)
      throw SpliceError(SpliceKind::Damaged, e.index, "the strike's index lists the glyph more than once");
    bool shared = false;
    for (const OtbLayout::Image& im : layout.images)
      shared = shared || (im.gid != s.gid && (im.at == s.at || (im.at < s.at + length && s.at < im.at + im.length)));
    const int left = s.m.bearing_x, top = s.m.bearing_y;
    SourceGlyph put;
    if (!shared && Reframe(g, left, top - s.m.height, s.m.width, s.m.height, put)) {
      PutImage(f, s, put);
      continue;
    }
    // An image of its own: the box grown to take the pixels in.
    int l = left, r = left + s.m.width, b = top - s.m.height, t = top;
    if (g.width > 0 && g.height > 0) {
      if (s.m.width == 0 || s.m.height == 0) l = g.left, r = g.left + g.width, b = g.bottom, t = g.bottom + g.height;
      l = std::min(l, g.left), r = std::max(r, g.left + g.width);
      b = std::min(b, g.bottom), t = std::max(t, g.bottom + g.height);
    }
    if (r - l > 255 || t - b > 255 || l < -128 || l > 127 || t < -128 || t > 127)
      throw SpliceError(SpliceKind::OutsideCell, e.index, "an OpenType bitmap glyph is at most 255 pixels, its bearings -128..127");
    Reframe(g, l, b, r - l, t - b, put);
    const uint32_t offset = uint32_t(dat->length + more.size());
    Out o;
    o.U8(unsigned(put.height));
    o.U8(unsigned(put.width));
    o.I8(l);
    o.I8(t);
    o.U8(unsigned(s.m.advance));
    o.I8(-(put.width / 2));  // vertical metrics: centred
    o.I8(0);
    o.U8(unsigned(put.height));
    o.b.insert(o.b.end(), put.bits.begin(), put.bits.end());
    placed[s.gid] = {offset, uint32_t(o.b.size())};
    more.insert(more.end(), o.b.begin(), o.b.end());
  }
  // The tables' bytes, the bitmap ones new.
  std::vector<std::vector<uint8_t>> bytes;
  for (const Dir& d : dir) {
    if (d.offset > f.size() || d.length > f.size() - d.offset)
      throw SpliceError(SpliceKind::Damaged, 0, "a table outside the file");
    bytes.emplace_back(f.begin() + std::ptrdiff_t(d.offset), f.begin() + std::ptrdiff_t(d.offset + d.length));
  }
  const std::size_t loc_i = std::size_t(loc - dir.data()), dat_i = std::size_t(dat - dir.data());
  if (!placed.empty()) {
    bytes[dat_i].insert(bytes[dat_i].end(), more.begin(), more.end());
    uint32_t subtables = 0;
    const std::vector<uint8_t> index = NewIndex(f, loc->offset, layout.size_record, placed, subtables);
    std::vector<uint8_t>& eblc = bytes[loc_i];
    eblc.resize((eblc.size() + 3) / 4 * 4, 0);
    const std::size_t rec = layout.size_record - loc->offset;
    PutBe(eblc, rec, uint32_t(eblc.size()), 4);
    PutBe(eblc, rec + 4, uint32_t(index.size()), 4);
    PutBe(eblc, rec + 8, subtables, 4);
    eblc.insert(eblc.end(), index.begin(), index.end());
  }
  // The file laid out again when a table grew: the tables in their order in the file.
  std::vector<uint8_t> out;
  if (placed.empty()) {
    out = std::move(f);
  } else {
    std::vector<std::size_t> order(dir.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return dir[a].offset < dir[b].offset; });
    out.assign(f.begin(), f.begin() + std::ptrdiff_t(12 + 16 * dir.size()));
    for (std::size_t i : order) {
      out.resize((out.size() + 3) / 4 * 4, 0);
      const std::size_t at = bytes[i].empty() ? 0 : out.size();
      out.insert(out.end(), bytes[i].begin(), bytes[i].end());
      dir[i].offset = at;
      dir[i].length = bytes[i].size();
      PutBe(out, dir[i].entry + 8, uint32_t(at), 4);
      PutBe(out, dir[i].entry + 12, uint32_t(bytes[i].size()), 4);
    }
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  // The checksums of the bitmap tables, and head's adjustment over the whole file.
  for (std::size_t i : {loc_i, dat_i}) {
    std::vector<uint8_t> t(out.begin() + std::ptrdiff_t(dir[i].offset),
                           out.begin() + std::ptrdiff_t(dir[i].offset + dir[i].length));
    PutBe(out, dir[i].entry + 4, Checksum(t), 4);
  }
  Dir* head = find(Tag("head"));
  if (head == nullptr) head = find(Tag("bhed"));
  if (head != nullptr && head->length >= 12) {
    PutBe(out, head->offset + 8, 0, 4);
    PutBe(out, head->offset + 8, 0xB1B0AFBAu - Checksum(out), 4);
  }
  return out;
}

constexpr std::string_view kOtbExtensions[] = {"otb"};
constinit const Format kOtbFormat{
    .name = "otb",
    .extensions = kOtbExtensions,
    .listed = ".otb",
    .described = ".otb (OpenType bitmaps, for Pango and fontconfig)",
    .magic = [](const std::vector<uint8_t>& b) {
      return StartsWith(b, std::string_view("\x00\x01\x00\x00", 4)) || StartsWith(b, "true");
    },
    // GNU Unifont as an OpenType bitmap font is about 3 MB.
    .max_input_bytes = 32 * kMiB,
    .read = [](const ReadRequest& in) { return Decoded::Of(ReadOtb(in.bytes, in.path, in.opt.size)); },
    .write = [](const Font& f, const WriteRequest& out) {
      out.Put(WriteOtb(f, out.encoding, GuessDescent(f, out.encoding), out.Stem(), out.report));
    },
    .keeps_metrics = true,
};

}  // namespace formats
