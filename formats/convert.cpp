// Ranges, putting a source's glyphs into the editor's cell, and the helpers of writers.
#include "formats/convert.h"

#include <algorithm>

namespace formats {

namespace {

std::optional<int> ParseCode(std::string_view s) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty() || s.size() > 4) return std::nullopt;
  int v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * base + d;
  }
  if (v > 255) return std::nullopt;
  return v;
}

}  // namespace

std::optional<Range> ParseRange(std::string_view text) {
  const std::size_t dash = text.find('-');
  const auto a = ParseCode(text.substr(0, dash));
  const auto b = dash == std::string_view::npos ? a : ParseCode(text.substr(dash + 1));
  if (!a || !b || *a > *b) return std::nullopt;
  return Range{*a, *b};
}

bool SourceGlyph::Pixel(int x, int y) const {
  if (x < 0 || x >= width || y < 0 || y >= height) return false;
  const std::size_t i = std::size_t(y) * std::size_t(RowBytes()) + std::size_t(x / 8);
  return i < bits.size() && (bits[i] & machine::PixelBit(x)) != 0;
}

void SourceGlyph::SetPixel(int x, int y, bool on) {
  if (x < 0 || x >= width || y < 0 || y >= height) return;
  const std::size_t i = std::size_t(y) * std::size_t(RowBytes()) + std::size_t(x / 8);
  if (i >= bits.size()) return;
  bits[i] = on ? uint8_t(bits[i] | machine::PixelBit(x)) : uint8_t(bits[i] & ~machine::PixelBit(x));
}

int SourceGlyph::RowsHeld() const {
  const std::size_t row_bytes = std::size_t(RowBytes());
  if (row_bytes == 0) return 0;
  return int(std::min<std::size_t>(std::size_t(std::max(height, 0)),
                                   (bits.size() + row_bytes - 1) / row_bytes));
}

namespace {

[[noreturn]] void TooLarge(const SourceFont& f, std::size_t glyph, long where, bool is_offset) {
  throw Error(f.name, where,
              "the glyphs take more than " + std::to_string(kMaxGlyphMemory >> 20) +
                  " MiB unpacked (from glyph " + std::to_string(glyph) +
                  " on), far more than any bitmap font; the file is damaged",
              is_offset);
}

}  // namespace

void SourceFont::Expect(std::size_t count, std::size_t bits_each, long where, bool is_offset) const {
  const std::size_t each = sizeof(SourceGlyph) + bits_each;
  if (bits_each > kMaxGlyphMemory || count > (kMaxGlyphMemory - memory_) / each)
    TooLarge(*this, glyphs.size() + (kMaxGlyphMemory - memory_) / each + 1, where, is_offset);
}

SourceGlyph& SourceFont::Count(SourceGlyph g, std::size_t bits, long where, bool is_offset) {
  const std::size_t memory = sizeof(SourceGlyph) + bits + g.chars.size() * sizeof(char32_t) +
                             g.more_codes.size() * sizeof(int);
  if (memory > kMaxGlyphMemory - memory_) TooLarge(*this, glyphs.size() + 1, where, is_offset);
  memory_ += memory;
  glyphs.push_back(std::move(g));
  return glyphs.back();
}

SourceGlyph& SourceFont::Add(SourceGlyph g, long where, bool is_offset) {
  const std::size_t bits = g.bits.size();
  return Count(std::move(g), bits, where, is_offset);
}

SourceGlyph& SourceFont::AddBlank(SourceGlyph g, long where, bool is_offset) {
  const std::size_t bits =
      std::size_t(machine::RowBytesFor(std::max(g.width, 0))) * std::size_t(std::max(g.height, 0));
  SourceGlyph& added = Count(std::move(g), bits, where, is_offset);
  added.bits.assign(bits, 0);
  return added;
}

bool SourceGlyph::Blank() const {
  const int rows = RowsHeld();
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x)
      if (Pixel(x, y)) return false;
  return true;
}

namespace {

// Whether the encoding has a character for every code the source gives its glyphs by code. A
// declared encoding that has not (a FONTEDIT_ENCODING of danish7 over codes above 127, say)
// would lose those glyphs when the font is written in it again.
bool HoldsCodes(const SourceFont& src, Encoding e) {
  if (e == Encoding::Unknown) return true;  // the font's own codes, whatever they are
  for (const SourceGlyph& g : src.glyphs) {
    if (g.code >= 0 && !InPage(e, g.code)) return false;
    for (int code : g.more_codes)
      if (!InPage(e, code)) return false;
  }
  return true;
}

}  // namespace

Encoding ImportEncoding(const SourceFont& src, const Options& opt) {
  if (opt.encoding) return *opt.encoding;
  if (src.declared && HoldsCodes(src, *src.declared)) return *src.declared;
  if (opt.range) return DefaultEncodingFor(opt.range->first, opt.range->last);
  for (const SourceGlyph& g : src.glyphs) {
    for (char32_t c : g.chars)
      if (!FromUnicode(Encoding::Danish7, c)) return Encoding::Cp865;
    // A glyph known by its codes only keeps them, which danish7 holds only within 32..127.
    if (!g.chars.empty()) continue;
    if (g.code >= 0 && DefaultEncodingFor(g.code, g.code) != Encoding::Danish7)
      return Encoding::Cp865;
    for (int code : g.more_codes)
      if (DefaultEncodingFor(code, code) != Encoding::Danish7) return Encoding::Cp865;
  }
  return Encoding::Danish7;
}

Font Assemble(const SourceFont& src, const Options& opt, Report& report) {
  report.warnings.insert(report.warnings.end(), src.warnings.begin(), src.warnings.end());
  const Encoding enc = ImportEncoding(src, opt);
  // A source's own codes hold when they are in the encoding asked for.
  const bool codes_first = src.declared && (!opt.encoding || *opt.encoding == *src.declared);

  // Which glyph each code takes: the first one that names it.
  std::vector<int> taken(256, -1);
  long left_out = 0;
  for (std::size_t i = 0; i < src.glyphs.size(); ++i) {
    const SourceGlyph& g = src.glyphs[i];
    std::vector<int> own;  // the glyph's codes in the source's own code page
    if (g.code >= 0 && g.code <= 255) own.push_back(g.code);
    for (int code : g.more_codes)
      if (code >= 0 && code <= 255) own.push_back(code);
    std::vector<int> codes;
    if (codes_first && !own.empty()) {
      codes = own;
    } else {
      for (char32_t c : g.chars)
        if (const auto code = FromUnicode(enc, c)) codes.push_back(*code);
      // A code of the source's own encoding goes through its character to the one asked
      // for; a code of an encoding not known is taken as it is.
      if (g.chars.empty())
        for (int c : own) {
          if (!src.declared || *src.declared == Encoding::Unknown) {
            codes.push_back(c);
          } else if (const auto cp = ToUnicode(*src.declared, c)) {
            if (const auto code = FromUnicode(enc, *cp)) codes.push_back(*code);
          }
        }
    }
    if (codes.empty()) {
      if (!g.Blank() || !g.chars.empty()) ++left_out;
      continue;
    }
    for (int code : codes) {
      if (opt.range && (code < opt.range->first || code > opt.range->last)) continue;
      if (taken[std::size_t(code)] < 0) taken[std::size_t(code)] = int(i);
    }
  }
  if (left_out > 0)
    report.warnings.push_back(src.name + ": " + std::to_string(left_out) +
                              (left_out == 1 ? " glyph has" : " glyphs have") + " no code in " +
                              EncodingName(enc) + " and " + (left_out == 1 ? "was" : "were") +
                              " left out");

  // The cell: the union of the kept glyphs' rasters and advances, and the origin, so that the
  // baseline is a row edge of the cell.
  int first = 256, last = -1;
  long x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // from the origin, y up; [x0, x1) x [y0, y1)
  for (int code = 0; code < 256; ++code) {
    const int index = taken[std::size_t(code)];
    if (index < 0) continue;
    first = std::min(first, code);
    last = std::max(last, code);
    const SourceGlyph& g = src.glyphs[std::size_t(index)];
    x1 = std::max<long>(x1, g.advance);
    // The rows a damaged source gives no bits for are no part of the glyph.
    const int rows = g.RowsHeld();
    if (rows == 0) continue;
    const long top = long(g.bottom) + g.height;
    x0 = std::min<long>(x0, g.left);
    x1 = std::max<long>(x1, long(g.left) + g.width);
    y0 = std::min<long>(y0, top - rows);
    y1 = std::max<long>(y1, top);
  }
  if (last < first)
    throw Error(src.name, -1,
                enc == Encoding::Unknown
                    ? std::string("no glyph has a code of one byte") +
                          (opt.range ? " within the range asked for" : "") +
                          " (its codes are its own, of a character set this tool does not know)"
                    : std::string("no glyph has a code in ") + EncodingName(enc) +
                          (opt.range ? " within the range asked for" : ""));
  if (opt.range) {
    first = opt.range->first;
    last = opt.range->last;
  }
  Font probe;
  probe.Width = int(std::min<long>(x1 - x0, 1L << 20));
  probe.Height = int(std::min<long>(y1 - y0, 1L << 20));
  probe.First = first;
  probe.Last = last;
  if (const std::string why = WhyNotHoldable(probe); !why.empty())
    throw Error(src.name, -1, "the editor cannot hold this font: " + why);

  // Every kept raster lies inside the cell, so nothing is cut.
  Font f = MakeFont(probe.Width, probe.Height, first, last);
  f.Descent = int(-y0);
  for (int code = first; code <= last; ++code) {
    const int index = taken[std::size_t(code)];
    if (index < 0) continue;
    const SourceGlyph& g = src.glyphs[std::size_t(index)];
    const int rows = g.RowsHeld();
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < g.width; ++x) {
        if (!g.Pixel(x, y)) continue;
        const long cx = g.left - x0 + x;
        const long cy = y1 - (long(g.bottom) + g.height) + y;  // from the top of the cell
        f.SetPixel(code, int(cx), int(cy), true);
      }
  }
  return f;
}

Font Restrict(const Font& f, const Range& r) {
  Font out = MakeFont(f.Width, f.Height, r.first, r.last);
  out.Descent = f.Descent;
  out.Comments = f.Comments;
  const bool labels = f.Labels.size() == std::size_t(f.Count());
  for (int code = r.first; code <= r.last; ++code) {
    if (labels) out.Labels.push_back(f.Label(code));
    if (!f.Holds(code)) continue;
    std::copy_n(f.Glyph(code), f.BytesPerChar(), out.Glyph(code));
  }
  return out;
}

Encoding ExportEncoding(const Font& f, const Options& opt) {
  return opt.encoding ? *opt.encoding : DefaultEncodingFor(f.First, f.Last);
}

int GuessDescent(const Font& f, Encoding e) {
  if (f.Descent >= 0 && f.Descent <= f.Height) return f.Descent;
  int lowest = -1;
  for (char32_t c : {U'H', U'E', U'I', U'L', U'T'}) {
    const auto code = FromUnicode(e, c);
    if (!code || !f.Holds(*code)) continue;
    for (int y = f.Height - 1; y > lowest; --y) {
      bool ink = false;
      for (int x = 0; x < f.Width && !ink; ++x) ink = f.Pixel(*code, x, y);
      if (ink) {
        lowest = y;
        break;
      }
    }
  }
  return lowest < 0 ? 0 : f.Height - 1 - lowest;
}

std::vector<uint8_t> CleanGlyph(const Font& f, int code) {
  Font clean = MakeFont(f.Width, f.Height, code, code);
  for (int y = 0; y < f.Height; ++y)
    for (int x = 0; x < f.Width; ++x) clean.SetPixel(code, x, y, f.Pixel(code, x, y));
  return std::move(clean.Glyphs);
}

}  // namespace formats
