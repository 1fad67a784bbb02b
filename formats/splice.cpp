#include "formats/splice.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <utility>
#include <string_view>

#include "formats/bdf.h"
#include "formats/hex.h"
#include "formats/pcf.h"
#include "formats/otb.h"
#include "formats/psf.h"
#include "formats/splicers.h"
#include "formats/winfnt.h"
#include "formats/yaff.h"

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

// The lines as the text readers take them (formats/textlines.h): ended by LF, CR LF or CR.
std::vector<Line> SplitLines(std::string_view all) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t stop = std::min(all.find_first_of("\r\n", at), all.size());
    std::size_t next = stop;
    if (next < all.size()) next += all[next] == '\r' && next + 1 < all.size() && all[next + 1] == '\n' ? 2 : 1;
    lines.push_back({all.substr(at, stop - at), all.substr(stop, next - stop)});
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

// The numbers after a line's keyword, when there are exactly `n` of them and each fits a long.
bool Numbers(std::string_view line, std::string_view keyword, long* out, int n) {
  std::string_view rest = line.substr(line.find(keyword) + keyword.size());
  for (int k = 0; k < n; ++k) {
    const std::size_t at = rest.find_first_not_of(" \t");
    if (at == std::string_view::npos) return false;
    rest.remove_prefix(at);
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), out[k]);
    if (ec != std::errc()) return false;
    rest.remove_prefix(std::size_t(end - rest.data()));
  }
  return rest.find_first_not_of(" \t") == std::string_view::npos;
}

// Whether a BBX line states the glyph's box (its own spacing is then kept).
bool SameBox(std::string_view line, const SourceGlyph& g) {
  long v[4] = {};
  if (!Numbers(line, "BBX", v, 4)) return false;
  return v[0] == g.width && v[1] == g.height && v[2] == g.left && v[3] == g.bottom;
}

std::vector<uint8_t> SpliceBdf(std::span<const uint8_t> source, std::span<const GlyphEdit> edits) {
  const std::string_view all(reinterpret_cast<const char*>(source.data()), source.size());
  const std::vector<Line> lines = SplitLines(all);
  std::size_t glyphs = 0;
  for (const Line& l : lines)
    if (FirstWord(l.text) == "STARTCHAR") ++glyphs;
  const std::vector<const GlyphEdit*> by = ByIndex(edits, glyphs);
  // The font's bounding box, grown to take in the boxes the edits grow (never shrunk).
  long fbb[4] = {0, 0, 0, 0};  // width, height, left, bottom
  bool has_fbb = false, fbb_grown = false;
  std::size_t glyph = 0;
  const GlyphEdit* editing = nullptr;
  for (const Line& l : lines) {
    const std::string_view key = FirstWord(l.text);
    if (key == "FONTBOUNDINGBOX" && !has_fbb) {
      // A box far past any glyph's is left as it is.
      has_fbb = Numbers(l.text, "FONTBOUNDINGBOX", fbb, 4) &&
                std::all_of(fbb, fbb + 4, [](long v) { return v > -(1L << 20) && v < (1L << 20); }) &&
                fbb[0] >= 0 && fbb[1] >= 0;
    } else if (key == "STARTCHAR") {
      editing = by[glyph++];
    } else if (editing != nullptr && key == "BBX") {
      const SourceGlyph& g = editing->glyph;
      if (has_fbb && !SameBox(l.text, g) && g.width > 0 && g.height > 0) {
        const long right = std::max(fbb[2] + fbb[0], long(g.left) + g.width);
        const long top = std::max(fbb[3] + fbb[1], long(g.bottom) + g.height);
        const long left = std::min(fbb[2], long(g.left)), bottom = std::min(fbb[3], long(g.bottom));
        const long grown[4] = {right - left, top - bottom, left, bottom};
        fbb_grown = fbb_grown || !std::equal(grown, grown + 4, fbb);
        std::copy(grown, grown + 4, fbb);
      }
      editing = nullptr;
    }
  }
  std::string out;
  out.reserve(all.size() + 64);
  glyph = 0;
  editing = nullptr;
  bool fbb_seen = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view key = FirstWord(lines[i].text);
    const std::string_view eol = lines[i].end.empty() ? std::string_view("\n") : lines[i].end;
    if (key == "FONTBOUNDINGBOX" && !fbb_seen) {
      fbb_seen = true;
      if (fbb_grown) {
        out += "FONTBOUNDINGBOX " + std::to_string(fbb[0]) + " " + std::to_string(fbb[1]) + " " +
               std::to_string(fbb[2]) + " " + std::to_string(fbb[3]);
        out += lines[i].end;
        continue;
      }
    } else if (key == "STARTCHAR") {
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
  return &f == &kBdfFormat || &f == &kHexFormat || &f == &kPsfFormat || &f == &kPcfFormat ||
         &f == &kOtbFormat || &f == &kWinFormat || &f == &kYaffFormat;
}

namespace {

// The glyphs of a file as the format's reader gives them whole (a font of codes as glyphs of its
// cell, as a font opened whole holds them); none when it does not read.
std::optional<std::vector<SourceGlyph>> ReadWhole(const Format& f, std::span<const uint8_t> bytes) {
  std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  const std::string name = "font";
  const Options opt;
  Report report;
  Decoded d;
  try {
    d = f.read(ReadRequest{name, copy, false, opt, report});
  } catch (const Error&) {
    return std::nullopt;
  }
  if (!d.font) return std::move(d.source.glyphs);
  std::vector<SourceGlyph> glyphs;
  const Font& font = *d.font;
  for (int c = font.First; c <= font.Last; ++c) {
    SourceGlyph g;
    g.code = c;
    g.width = font.Width;
    g.height = font.Height;
    g.bottom = font.Descent > 0 ? -font.Descent : 0;
    g.advance = font.Width;
    g.bits = CleanGlyph(font, c);
    glyphs.push_back(std::move(g));
  }
  return glyphs;
}

// A glyph's set pixels against its origin (x right, y up).
std::vector<std::pair<int, int>> Ink(const SourceGlyph& g) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < g.RowsHeld(); ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.Pixel(x, y)) out.push_back({g.left + x, g.bottom + g.height - 1 - y});
  std::sort(out.begin(), out.end());
  return out;
}

// The file spliced read back as the source was: the same glyphs in the same order, each as it
// was but the edited ones, which have the edit's pixels and (but for a .hex glyph, whose width
// is its advance) the source glyph's advance. A damaged file may be read otherwise than its
// splicer takes it: what does not come back so is refused rather than written.
void Verify(const Format& f, std::span<const uint8_t> source, std::span<const uint8_t> out,
            std::span<const GlyphEdit> edits) {
  const auto was = ReadWhole(f, source);
  if (!was) throw SpliceError(Kind::Damaged, 0, "the source does not read");
  const auto is = ReadWhole(f, out);
  if (!is || is->size() != was->size())
    throw SpliceError(Kind::Damaged, 0, "the file written back does not read as its source");
  std::vector<const SourceGlyph*> want(was->size());
  for (std::size_t i = 0; i < want.size(); ++i) want[i] = &(*was)[i];
  for (const GlyphEdit& e : edits)
    if (e.index < want.size()) want[e.index] = &e.glyph;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const SourceGlyph& a = (*is)[i];
    const SourceGlyph& w = (*was)[i];
    const bool advance_kept = a.advance == w.advance || (&f == &kHexFormat && want[i] != &w);
    if (Ink(a) != Ink(*want[i]) || !advance_kept || a.chars != w.chars || a.code != w.code)
      throw SpliceError(Kind::Damaged, i, "the file written back does not read as its source");
  }
}

std::vector<uint8_t> SpliceBy(const Format& f, std::span<const uint8_t> source,
                              std::span<const GlyphEdit> edits) {
  if (&f == &kBdfFormat) return SpliceBdf(source, edits);
  if (&f == &kHexFormat) return SpliceHex(source, edits);
  if (&f == &kPsfFormat) return SplicePsf(source, edits);
  if (&f == &kPcfFormat) return SplicePcf(source, edits);
  if (&f == &kOtbFormat) return SpliceOtb(source, edits);
  if (&f == &kWinFormat) return SpliceWin(source, edits);
  if (&f == &kYaffFormat) return SpliceYaff(source, edits);
  throw SpliceError(Kind::NotSpliceable, 0, std::string(f.name) + " files are not spliced");
}

}  // namespace

std::vector<uint8_t> SpliceGlyphs(const Format& f, std::span<const uint8_t> source,
                                  std::span<const GlyphEdit> edits) {
  std::vector<uint8_t> out = SpliceBy(f, source, edits);
  Verify(f, source, out, edits);
  return out;
}

}  // namespace formats
