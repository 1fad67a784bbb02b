#include "formats/splice.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "formats/bdf.h"
#include "formats/hex.h"
#include "formats/pcf.h"
#include "formats/psf.h"

namespace formats {

SpliceError::SpliceError(Kind k, std::size_t i, std::string what)
    : std::runtime_error(std::move(what)), kind(k), index(i) {}

namespace {

using Kind = SpliceError::Kind;

// A line of a text file with its end ("\n", "\r\n" or none at the end of the file).
struct Line {
  std::string_view text;  // without the end
  std::string_view end;
};

std::vector<Line> SplitLines(std::string_view all) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t nl = all.find('\n', at);
    std::size_t stop = nl == std::string_view::npos ? all.size() : nl;
    std::size_t text_end = stop;
    if (text_end > at && all[text_end - 1] == '\r') --text_end;
    const std::size_t next = nl == std::string_view::npos ? all.size() : nl + 1;
    lines.push_back({all.substr(at, text_end - at), all.substr(text_end, next - text_end)});
    at = next;
  }
  return lines;
}

std::string_view FirstWord(std::string_view s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  const std::size_t e = s.find_first_of(" \t", b);
  return s.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b);
}

// Hex digits of one row of a glyph's bits, upper case unless `lower`.
std::string HexRow(const SourceGlyph& g, int y, bool lower) {
  const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string row;
  const int rb = g.RowBytes();
  for (int b = 0; b < rb; ++b) {
    const std::size_t at = std::size_t(y) * std::size_t(rb) + std::size_t(b);
    const uint8_t v = at < g.bits.size() ? g.bits[at] : 0;
    row += digits[v >> 4];
    row += digits[v & 15];
  }
  return row;
}

bool HasLowerHex(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'f'; });
}

// The glyph with the bits after each row's last pixel cleared.
SourceGlyph Clean(const SourceGlyph& g) {
  SourceGlyph out;
  Reframe(g, g.left, g.bottom, g.width, g.height, out);
  return out;
}

// The edits by index, the last one for an index kept.
std::vector<const GlyphEdit*> ByIndex(std::span<const GlyphEdit> edits, std::size_t count) {
  std::vector<const GlyphEdit*> by(count, nullptr);
  for (const GlyphEdit& e : edits) {
    if (e.index >= count)
      throw SpliceError(Kind::NoSuchGlyph, e.index,
                        "the file holds " + std::to_string(count) + " glyphs, no glyph " +
                            std::to_string(e.index));
    by[e.index] = &e;
  }
  return by;
}

// Whether a BBX line states the glyph's box (its own spacing is then kept).
bool SameBox(std::string_view line, const SourceGlyph& g) {
  std::string rest(line.substr(line.find("BBX") + 3));
  long v[4] = {};
  char extra = 0;
  if (std::sscanf(rest.c_str(), "%ld %ld %ld %ld %c", &v[0], &v[1], &v[2], &v[3], &extra) != 4)
    return false;
  return v[0] == g.width && v[1] == g.height && v[2] == g.left && v[3] == g.bottom;
}

std::vector<uint8_t> SpliceBdf(std::span<const uint8_t> source, std::span<const GlyphEdit> edits) {
  const std::string_view all(reinterpret_cast<const char*>(source.data()), source.size());
  const std::vector<Line> lines = SplitLines(all);
  std::size_t glyphs = 0;
  for (const Line& l : lines)
    if (FirstWord(l.text) == "STARTCHAR") ++glyphs;
  const std::vector<const GlyphEdit*> by = ByIndex(edits, glyphs);
  std::string out;
  out.reserve(all.size() + 64);
  std::size_t glyph = 0;
  const GlyphEdit* editing = nullptr;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view key = FirstWord(lines[i].text);
    const std::string_view eol = lines[i].end.empty() ? std::string_view("\n") : lines[i].end;
    if (key == "STARTCHAR") {
      editing = by[glyph++];
    } else if (editing != nullptr && key == "BBX" && !SameBox(lines[i].text, editing->glyph)) {
      const SourceGlyph& g = editing->glyph;
      out += "BBX " + std::to_string(g.width) + " " + std::to_string(g.height) + " " +
             std::to_string(g.left) + " " + std::to_string(g.bottom);
      out += lines[i].end;
      continue;
    } else if (editing != nullptr && key == "BITMAP") {
      out += lines[i].text;
      out += eol;
      // The old rows up to ENDCHAR give way to the new ones, in the case the file writes.
      std::size_t j = i + 1;
      bool lower = false;
      while (j < lines.size() && FirstWord(lines[j].text) != "ENDCHAR") {
        lower = lower || HasLowerHex(lines[j].text);
        ++j;
      }
      if (j == lines.size())
        throw SpliceError(Kind::Damaged, glyph - 1, "a glyph's BITMAP has no ENDCHAR");
      const SourceGlyph g = Clean(editing->glyph);
      for (int y = 0; y < g.height; ++y) {
        out += HexRow(g, y, lower);
        out += eol;
      }
      i = j - 1;
      editing = nullptr;
      continue;
    }
    out += lines[i].text;
    out += lines[i].end;
  }
  return {out.begin(), out.end()};
}

constexpr int kHexRows = 16;
constexpr int kHexDescent = 2;

std::vector<uint8_t> SpliceHex(std::span<const uint8_t> source, std::span<const GlyphEdit> edits) {
  const std::string_view all(reinterpret_cast<const char*>(source.data()), source.size());
  const std::vector<Line> lines = SplitLines(all);
  auto is_glyph = [](std::string_view t) {
    while (!t.empty() && (t.back() == ' ' || t.back() == '\r')) t.remove_suffix(1);
    return !t.empty() && t[0] != '#';
  };
  std::size_t glyphs = 0;
  for (const Line& l : lines)
    if (is_glyph(l.text)) ++glyphs;
  const std::vector<const GlyphEdit*> by = ByIndex(edits, glyphs);
  std::string out;
  out.reserve(all.size() + 64);
  std::size_t glyph = 0;
  for (const Line& l : lines) {
    if (!is_glyph(l.text)) {
      out += l.text;
      out += l.end;
      continue;
    }
    const GlyphEdit* e = by[glyph++];
    if (e == nullptr) {
      out += l.text;
      out += l.end;
      continue;
    }
    const std::size_t colon = l.text.find(':');
    if (colon == std::string_view::npos)
      throw SpliceError(Kind::Damaged, glyph - 1, "a line of the .hex file has no colon");
    // A glyph of 16 rows from two rows below the baseline, 8, 16, 24 or 32 pixels wide.
    const SourceGlyph& g = e->glyph;
    const int right = std::max(8, g.left + g.width);
    const int width = (right + 7) / 8 * 8;
    SourceGlyph put;
    if (width > 32 || !Reframe(g, 0, -kHexDescent, width, kHexRows, put))
      throw SpliceError(Kind::OutsideCell, glyph - 1,
                        "a .hex glyph is 16 rows from 2 below the baseline, at most 32 wide");
    const bool lower = HasLowerHex(l.text.substr(colon + 1));
    out += l.text.substr(0, colon + 1);
    for (int y = 0; y < kHexRows; ++y) out += HexRow(put, y, lower);
    out += l.end;
  }
  return {out.begin(), out.end()};
}

uint32_t Le32(std::span<const uint8_t> b, std::size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

std::vector<uint8_t> SplicePsf(std::span<const uint8_t> source, std::span<const GlyphEdit> edits) {
  std::size_t start = 0, glyph_bytes = 0, count = 0;
  int width = 0, height = 0;
  if (source.size() >= 4 && source[0] == 0x36 && source[1] == 0x04) {
    width = 8;
    height = source[3];
    glyph_bytes = source[3];
    start = 4;
    count = (source[2] & 0x01) ? 512 : 256;
  } else if (source.size() >= 32 && source[0] == 0x72 && source[1] == 0xB5 && source[2] == 0x4A &&
             source[3] == 0x86) {
    start = Le32(source, 8);
    count = Le32(source, 16);
    glyph_bytes = Le32(source, 20);
    height = int(std::min<uint32_t>(Le32(source, 24), 4096));
    width = int(std::min<uint32_t>(Le32(source, 28), 4096));
  } else {
    throw SpliceError(Kind::Damaged, 0, "no PSF header");
  }
  const std::size_t row_bytes = std::size_t(machine::RowBytesFor(width));
  if (row_bytes * std::size_t(height) > glyph_bytes || start > source.size() ||
      (source.size() - start) / std::max<std::size_t>(glyph_bytes, 1) < count)
    throw SpliceError(Kind::Damaged, 0, "the PSF header does not fit the file");
  const std::vector<const GlyphEdit*> by = ByIndex(edits, count);
  std::vector<uint8_t> out(source.begin(), source.end());
  for (std::size_t i = 0; i < count; ++i) {
    if (by[i] == nullptr) continue;
    SourceGlyph put;
    if (!Reframe(by[i]->glyph, 0, 0, width, height, put))
      throw SpliceError(Kind::OutsideCell, i, "a PSF glyph is the font's cell");
    std::copy(put.bits.begin(), put.bits.end(),
              out.begin() + std::ptrdiff_t(start + i * glyph_bytes));
  }
  return out;
}

// PCF: the bitmaps in place, in the table's own padding, bit and byte order, and the glyph's
// ink metrics after them. The glyph's box (its metrics) cannot change: the tables after it would
// move, so a pixel outside it is refused.
class PcfFile {
 public:
  explicit PcfFile(std::span<const uint8_t> b) : b_(b) {
    if (b.size() < 8 || Le(0, 4) != 0x70636601u) Bad("no PCF header");
    const uint32_t count = Le(4, 4);
    if (count > 1024 || 8 + std::size_t(count) * 16 > b.size()) Bad("a bad table of contents");
    for (uint32_t i = 0; i < count; ++i) {
      const std::size_t at = 8 + std::size_t(i) * 16;
      const uint32_t type = Le(at, 4);
      Toc t{Le(at + 4, 4), Le(at + 12, 4)};
      if (t.offset > b.size()) Bad("a table outside the file");
      bool seen = false;
      for (const auto& [ty, tt] : tables_) seen = seen || ty == type;
      if (!seen) tables_.push_back({type, t});
    }
  }

  struct Metric {
    int left, right, advance, ascent, descent;
  };

  // The glyph at a code, or -1.
  long GlyphAt(long code) const {
    const std::size_t t = Table(kEncodings);
    const bool big = Big(t);
    const int first_col = S16(t + 4, big), last_col = S16(t + 6, big);
    const int first_row = S16(t + 8, big), last_row = S16(t + 10, big);
    const long row = code >> 8, col = code & 0xFF;
    if (row < first_row || row > last_row || col < first_col || col > last_col) return -1;
    const std::size_t at =
        t + 14 +
        2 * std::size_t((row - first_row) * (last_col - first_col + 1) + (col - first_col));
    const uint32_t g = Num(at, 2, big);
    return g == 0xFFFF ? -1 : long(g);
  }

  Metric MetricOf(uint32_t type, long glyph, std::size_t& at, bool& compressed) const {
    const std::size_t t = Table(type);
    const bool big = Big(t);
    compressed = (Le(t, 4) & 0xFFFFFF00u) == 0x100;
    const long count = compressed ? long(Num(t + 4, 2, big)) : long(int32_t(Num(t + 4, 4, big)));
    if (glyph < 0 || glyph >= count) Bad("a glyph without metrics");
    Metric m{};
    if (compressed) {
      at = t + 6 + std::size_t(glyph) * 5;
      int* f[] = {&m.left, &m.right, &m.advance, &m.ascent, &m.descent};
      for (int i = 0; i < 5; ++i) *f[i] = int(Num(at + std::size_t(i), 1, big)) - 0x80;
    } else {
      at = t + 8 + std::size_t(glyph) * 12;
      int* f[] = {&m.left, &m.right, &m.advance, &m.ascent, &m.descent};
      for (int i = 0; i < 5; ++i) *f[i] = S16(at + 2 * std::size_t(i), big);
    }
    return m;
  }

  bool Has(uint32_t type) const {
    for (const auto& [ty, t] : tables_)
      if (ty == type) return true;
    return false;
  }

  void Put(std::vector<uint8_t>& out, long glyph, const SourceGlyph& put) const {
    const std::size_t t = Table(kBitmaps);
    const uint32_t format = Le(t, 4);
    const bool big = Big(t);
    const std::size_t pad = std::size_t(1) << (format & 3);
    const std::size_t unit = std::size_t(1) << ((format >> 4) & 3);
    if (unit > pad && unit > 1) Bad("a scan unit wider than the padding");
    const long count = long(int32_t(Num(t + 4, 4, big)));
    if (glyph < 0 || glyph >= count) Bad("a glyph without a bitmap");
    const std::size_t offsets = t + 8;
    const std::size_t data = offsets + std::size_t(count) * 4 + 16;
    const uint32_t offset = Num(offsets + std::size_t(glyph) * 4, 4, big);
    const std::size_t row_in = (std::size_t(put.width) + pad * 8 - 1) / (pad * 8) * pad;
    const std::size_t start = data + offset, bytes = row_in * std::size_t(put.height);
    if (start > b_.size() || bytes > b_.size() - start) Bad("a bitmap outside the file");
    std::vector<uint8_t> rows(bytes, 0);
    for (int y = 0; y < put.height; ++y)
      std::copy_n(put.bits.begin() + std::ptrdiff_t(y * put.RowBytes()), put.RowBytes(),
                  rows.begin() + std::ptrdiff_t(std::size_t(y) * row_in));
    // The reader's order undone: the bytes of a scan unit, then the bits of a byte.
    const bool bit_msb = (format & 8) != 0, byte_msb = (format & 4) != 0;
    if (bit_msb != byte_msb && unit > 1)
      for (std::size_t i = 0; i + unit <= rows.size(); i += unit)
        std::reverse(rows.begin() + std::ptrdiff_t(i), rows.begin() + std::ptrdiff_t(i + unit));
    if (!bit_msb)
      for (uint8_t& v : rows) v = Reversed(v);
    std::copy(rows.begin(), rows.end(), out.begin() + std::ptrdiff_t(start));
  }

  void PutMetric(std::vector<uint8_t>& out, uint32_t type, std::size_t at, bool compressed,
                 const Metric& m) const {
    const bool big = Big(Table(type));
    const int v[] = {m.left, m.right, m.advance, m.ascent, m.descent};
    for (int i = 0; i < 5; ++i) {
      if (compressed) {
        out[at + std::size_t(i)] = uint8_t(std::clamp(v[i] + 0x80, 0, 255));
      } else {
        const uint16_t u = uint16_t(int16_t(v[i]));
        const std::size_t a = at + 2 * std::size_t(i);
        out[a + (big ? 0 : 1)] = uint8_t(u >> 8);
        out[a + (big ? 1 : 0)] = uint8_t(u & 0xFF);
      }
    }
  }

  static constexpr uint32_t kMetrics = 1u << 2, kBitmaps = 1u << 3, kInk = 1u << 4,
                            kEncodings = 1u << 5;

 private:
  struct Toc {
    uint32_t format, offset;
  };
  [[noreturn]] static void Bad(const std::string& what) {
    throw SpliceError(Kind::Damaged, 0, "PCF: " + what);
  }
  uint32_t Num(std::size_t at, int n, bool big) const {
    if (at > b_.size() || std::size_t(n) > b_.size() - at) Bad("a table ends early");
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
      v |= uint32_t(b_[at + std::size_t(i)]) << (8 * (big ? n - 1 - i : i));
    return v;
  }
  uint32_t Le(std::size_t at, int n) const { return Num(at, n, false); }
  int S16(std::size_t at, bool big) const { return int(int16_t(uint16_t(Num(at, 2, big)))); }
  bool Big(std::size_t table) const { return (Le(table, 4) & 4) != 0; }
  std::size_t Table(uint32_t type) const {
    for (const auto& [ty, t] : tables_)
      if (ty == type) return t.offset;
    Bad("a table is missing");
  }
  static uint8_t Reversed(uint8_t v) {
    v = uint8_t((v & 0xF0) >> 4 | (v & 0x0F) << 4);
    v = uint8_t((v & 0xCC) >> 2 | (v & 0x33) << 2);
    return uint8_t((v & 0xAA) >> 1 | (v & 0x55) << 1);
  }

  std::span<const uint8_t> b_;
  std::vector<std::pair<uint32_t, Toc>> tables_;
};

std::vector<uint8_t> SplicePcf(std::span<const uint8_t> source, std::span<const GlyphEdit> edits) {
  const PcfFile pcf(source);
  std::vector<uint8_t> out(source.begin(), source.end());
  for (const GlyphEdit& e : edits) {
    const SourceGlyph& g = e.glyph;
    const long code = !g.chars.empty() ? long(g.chars[0]) : g.code;
    const long glyph = code < 0 ? -1 : pcf.GlyphAt(code);
    if (glyph < 0) throw SpliceError(Kind::NoSuchGlyph, e.index, "no glyph at the edit's code");
    std::size_t at = 0;
    bool compressed = false;
    const PcfFile::Metric m = pcf.MetricOf(PcfFile::kMetrics, glyph, at, compressed);
    SourceGlyph put;
    if (!Reframe(g, m.left, -m.descent, m.right - m.left, m.ascent + m.descent, put))
      throw SpliceError(Kind::OutsideCell, e.index, "a PCF glyph keeps its metrics");
    pcf.Put(out, glyph, put);
    if (!pcf.Has(PcfFile::kInk)) continue;
    // The ink metrics: the box of the pixels set (none: an empty box at the origin).
    int x0 = put.width, x1 = -1, y0 = put.height, y1 = -1;
    for (int y = 0; y < put.height; ++y)
      for (int x = 0; x < put.width; ++x)
        if (put.Pixel(x, y))
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    PcfFile::Metric ink{0, 0, m.advance, 0, 0};
    if (x1 >= 0) {
      ink.left = m.left + x0;
      ink.right = m.left + x1 + 1;
      ink.ascent = m.ascent - y0;
      ink.descent = y1 + 1 - m.ascent;
    }
    std::size_t ink_at = 0;
    bool ink_compressed = false;
    pcf.MetricOf(PcfFile::kInk, glyph, ink_at, ink_compressed);
    pcf.PutMetric(out, PcfFile::kInk, ink_at, ink_compressed, ink);
  }
  return out;
}

}  // namespace

bool Reframe(const SourceGlyph& g, int left, int bottom, int width, int height, SourceGlyph& out) {
  SourceGlyph r;
  r.chars = g.chars;
  r.code = g.code;
  r.more_codes = g.more_codes;
  r.advance = g.advance;
  r.left = left;
  r.bottom = bottom;
  r.width = std::max(0, width);
  r.height = std::max(0, height);
  r.bits.assign(std::size_t(r.RowBytes()) * std::size_t(r.height), 0);
  bool fits = true;
  const int top = g.bottom + g.height, new_top = bottom + r.height;
  for (int y = 0; y < g.RowsHeld(); ++y)
    for (int x = 0; x < g.width; ++x) {
      if (!g.Pixel(x, y)) continue;
      const int nx = g.left + x - left, ny = new_top - (top - y);
      if (nx < 0 || ny < 0 || nx >= r.width || ny >= r.height) {
        fits = false;
        continue;
      }
      r.SetPixel(nx, ny, true);
    }
  out = std::move(r);
  return fits;
}

bool CanSplice(const Format& f) {
  return &f == &kBdfFormat || &f == &kHexFormat || &f == &kPsfFormat || &f == &kPcfFormat;
}

std::vector<uint8_t> SpliceGlyphs(const Format& f, std::span<const uint8_t> source,
                                  std::span<const GlyphEdit> edits) {
  if (&f == &kBdfFormat) return SpliceBdf(source, edits);
  if (&f == &kHexFormat) return SpliceHex(source, edits);
  if (&f == &kPsfFormat) return SplicePsf(source, edits);
  if (&f == &kPcfFormat) return SplicePcf(source, edits);
  throw SpliceError(Kind::NotSpliceable, 0, std::string(f.name) + " files are not spliced");
}

}  // namespace formats
