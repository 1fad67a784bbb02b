// The plain-text font format of the monobit project ("yaff"): the common subset of
// properties, labels by code and by Unicode, and glyph rows.
#include "formats/yaff.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>

#include "formats/splicers.h"
#include "formats/textlines.h"
#include "runtime/ascii.h"
#include "runtime/cp865.h"

namespace formats {

namespace {

// Reads yaff text into a SourceFont and writes a Font as yaff. YaffReader splits the text into
// lines, and ReadKeyLine decides for each unindented key whether it is a one-line property, a
// property with an indented value or a run of labels above a glyph. Properties found along the way
// go into shared state for the whole file, while each glyph keeps its own metrics. Finish adds the
// two together at the end, once all lines have been seen. WriteYaff labels each glyph by code and,
// where the encoding has one, by Unicode.
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// A lone "-" stands for a glyph without pixels. An empty string is no row, although it holds no
// wrong character.
bool IsGlyphRow(std::string_view t) {
  return !t.empty() && (t == "-" || t.find_first_not_of(".@") == std::string_view::npos);
}

// Keys compare without case, '-' and '_' alike.
std::string NormalKey(std::string_view k) {
  std::string out = rt::Lower(k);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

std::optional<long> ParseInt(std::string_view s) {
  s = Trim(s);
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Six digits at most, so the sum below stays far inside a long. A sign with nothing after it is
  // refused here too.
  if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  long v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return negative ? -v : v;
}

// Takes bare digits without sign or prefix, at most eight, so that even base 16 stays within 32
// bits.
std::optional<unsigned long> ParseUnsigned(std::string_view s, int base) {
  if (s.empty() || s.size() > 8) return std::nullopt;
  unsigned long v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    // Letters are accepted as digits above and sorted out here: 'a' fails in base 10, and '8' in
    // base 8.
    if (d >= base) return std::nullopt;
    v = v * unsigned(base) + unsigned(d);
  }
  return v;
}

// Returns at least one part: a text without a comma comes back whole, and an empty part is kept as
// an empty view.
std::vector<std::string_view> SplitCommas(std::string_view s) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t comma = s.find(',');
    parts.push_back(Trim(s.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return parts;
}

std::optional<Encoding> EncodingFromYaff(std::string_view v) {
  // After this "ISO8859_1" and "iso8859-1" are the same name, so the comparisons need only lower
  // case and '-'.
  const std::string n = NormalKey(v);
  if (n == "cp865" || n == "ibm865") return Encoding::Cp865;
  if (n == "cp437" || n == "ibm437") return Encoding::Cp437;
  if (n == "latin-1" || n == "latin1" || n == "iso8859-1" || n == "iso-8859-1")
    return Encoding::Latin1;
  if (n == "danish7") return Encoding::Danish7;
  return EncodingFromName(n);  // the other code pages by this tool's names for them
}

struct Metrics {
  long left = 0;
  long shift_up = 0;
  long right = 0;  // right-bearing: the advance is left + width + right
};

// A property that moves glyphs: left-bearing, shift-up, or the older offset (x y).
bool ApplyMetric(const std::string& key, std::string_view value, Metrics& m) {
  if (key == "left-bearing") {
    if (const auto v = ParseInt(value)) return m.left = *v, true;
  } else if (key == "shift-up") {
    if (const auto v = ParseInt(value)) return m.shift_up = *v, true;
  } else if (key == "right-bearing") {
    if (const auto v = ParseInt(value)) return m.right = *v, true;
  } else if (key == "offset") {
    const std::string_view t = Trim(value);
    const std::size_t sp = t.find_first_of(" \t");
    if (sp != std::string_view::npos) {
      const auto x = ParseInt(t.substr(0, sp));
      const auto y = ParseInt(t.substr(sp));
      if (x && y) return m.left = *x, m.shift_up = *y, true;
    }
  } else {
    return true;  // not a metric
  }
  return false;
}

// The lines are looked at out of order, so all of them are held (8 bytes each, however short):
// this many is 16 MiB. GNU Unifont's Basic Multilingual Plane is some 1.3 million.
constexpr std::size_t kMaxLines = std::size_t(1) << 21;

// The lines of a text, each held as its place in the text (which is far below 4 GiB).
class HeldLines {
 public:
  explicit HeldLines(std::string_view text) : text_(text) {}
  void Add(std::string_view line) {
    at_.push_back({uint32_t(line.data() - text_.data()), uint32_t(line.size())});
  }
  std::string_view operator[](std::size_t i) const { return text_.substr(at_[i].start, at_[i].size); }
  std::size_t size() const { return at_.size(); }

 private:
  struct Place {
    uint32_t start;
    uint32_t size;
  };
  std::string_view text_;
  std::vector<Place> at_;
};

// yaff's words for weight, slant and spacing, and XLFD's (which the font model keeps).
std::string Capitalized(std::string v) {
  if (!v.empty()) v[0] = char(std::toupper(static_cast<unsigned char>(v[0])));
  return v;
}
std::string XlfdWeight(const std::string& v) {
  const std::string n = NormalKey(v);
  return n == "regular" ? "Medium" : Capitalized(n);
}
std::string XlfdSlant(const std::string& v) {
  const std::string n = NormalKey(v);
  return n == "italic" ? "I" : n == "oblique" ? "O" : n == "roman" ? "R" : Capitalized(n);
}
std::string XlfdSpacing(const std::string& v) {
  const std::string n = NormalKey(v);
  return n == "character-cell" ? "C" : n == "monospace" ? "M" : n == "proportional" ? "P" : "";
}
std::string YaffWeight(const std::string& v) {
  const std::string n = NormalKey(v);
  return n == "medium" ? "regular" : n;
}
std::string YaffSlant(const std::string& v) {
  const std::string n = NormalKey(v);
  return n == "i" ? "italic" : n == "o" ? "oblique" : n == "r" ? "roman" : n;
}

class YaffReader {
 public:
  YaffReader(const std::string& text, const std::string& name) : name_(name), lines_(text) {
    if (text.size() > UINT32_MAX) throw Error(name, -1, "the file is larger than 4 GiB");
    TextLines lines(text, name);
    while (lines.Next()) {
      if (lines_.size() == kMaxLines)
        throw Error(name, lines.Number(), "the file has more than " + std::to_string(kMaxLines) +
                                              " lines, more than any font has: it is damaged");
      lines_.Add(lines.Line());
    }
  }

  SourceFont Read() {
    std::size_t i = 0;
    while (i < lines_.size()) {
      const std::string_view line = lines_[i];
      if (Trim(line).empty() || line[0] == '#') {
        ++i;
      } else if (IsSpace(line[0])) {
        Fail(i, "an indented line outside a glyph or property");
      } else {
        // ReadKeyLine returns the index of the first line it did not use, which lets it take in a
        // whole glyph or a long value.
        i = ReadKeyLine(i);
      }
    }
    return Finish();
  }

  // Where each glyph read stands (0-based lines of the text, past a byte-order mark), and the
  // font-wide metrics its place adds to: for writing glyphs back into the file.
  struct Place {
    std::size_t rows_at = 0, rows_end = 0;    // its rows ("-" for an empty glyph)
    std::size_t props_at = 0, props_end = 0;  // its own properties; empty: none
  };
  const std::vector<Place>& Places() const { return places_; }
  long GlobalLeft() const { return global_.left; }
  long GlobalShiftUp() const { return global_.shift_up; }
  long GlobalRight() const { return global_.right; }

 private:
  // A label with neither a character nor a code is a tag or something this reader cannot map; the
  // glyph is kept all the same.
  struct Label {
    std::vector<char32_t> chars;
    int code = -1;
  };
  struct Glyph {
    SourceGlyph g;
    Metrics own;
    std::size_t line = 0;  // index of its first row
  };

  [[noreturn]] void Fail(std::size_t index, const std::string& what) const {
    throw Error(name_, long(index) + 1, what);
  }

  std::size_t ReadKeyLine(std::size_t i) {
    const std::string_view line = lines_[i];
    // The last colon decides whether anything follows the key, so the label ':' in quotes, itself
    // a colon, is still seen as a bare key.
    const std::size_t colon = line.rfind(':');
    if (colon == std::string_view::npos) Fail(i, "a line that is no label, property or glyph");
    const std::string_view rest = Trim(line.substr(colon + 1));
    if (!rest.empty()) {
      // "key: value" on one line; a key has no ':' of its own, so the first one ends it.
      const std::size_t first = line.find(':');
      // For "name: a: b" the key is "name" and the value "a: b".
      Property(i, std::string(Trim(line.substr(0, first))), Trim(line.substr(first + 1)));
      return i + 1;
    }
    const std::string_view key = line.substr(0, colon);
    // A run of bare "key:" lines that ends at a glyph row is the glyph's labels.
    std::size_t end = i;
    while (end < lines_.size() && IsBareKey(lines_[end])) ++end;
    // A code or character label is one even when the rows after it are damaged, so that
    // the fault is named where it is.
    const bool glyph_follows =
        end > i && end < lines_.size() && !lines_[end].empty() && IsSpace(lines_[end][0]) &&
        (IsGlyphRow(Trim(lines_[end])) || LooksLikeLabel(lines_[end - 1]));
    if (glyph_follows) {
      std::vector<Label> labels;
      // IsBareKey has ensured text before the last colon, which ParseLabel needs because it looks
      // at the first character at once.
      for (std::size_t k = i; k < end; ++k)
        labels.push_back(ParseLabel(lines_[k].substr(0, lines_[k].rfind(':'))));
      return ReadGlyph(end, labels);
    }
    // A value over the following indented lines.
    std::string value;
    // Indented lines are trimmed and joined with line feeds until an empty or unindented line.
    std::size_t j = i + 1;
    while (j < lines_.size() && !lines_[j].empty() && IsSpace(lines_[j][0])) {
      if (!value.empty()) value += '\n';
      value += Trim(lines_[j]);
      ++j;
    }
    if (j == i + 1) Fail(i, "\"" + std::string(key) + ":\" has neither a value nor a glyph");
    Property(i, std::string(key), value);
    return j;
  }

  // Judges by the first characters only: a digit, a u+ prefix, a quote or a byte outside ASCII.
  static bool LooksLikeLabel(std::string_view key) {
    return !key.empty() && (std::isdigit(static_cast<unsigned char>(key[0])) ||
                            key.starts_with("u+") || key.starts_with("U+") || key[0] == '\'' ||
                            static_cast<unsigned char>(key[0]) >= 0x80);
  }

  static bool IsBareKey(std::string_view line) {
    if (line.empty() || IsSpace(line[0]) || line[0] == '#') return false;
    const std::size_t colon = line.rfind(':');
    return colon != std::string_view::npos && colon > 0 && Trim(line.substr(colon + 1)).empty();
  }

  void Property(std::size_t i, const std::string& raw_key, std::string_view value) {
    const std::string key = NormalKey(raw_key);
    if (!ApplyMetric(key, value, global_))
      Fail(i, raw_key + ": \"" + std::string(value) + "\" is not a number");
    if (key == "encoding") declared_ = EncodingFromYaff(value);
    FontProperties& p = src_.properties;
    const std::string v(value);
    if (key == "family") p.family = v;
    else if (key == "foundry") p.foundry = v;
    else if (key == "copyright") p.copyright = v;
    else if (key == "notice") p.notice = v;
    else if (key == "weight") p.weight = XlfdWeight(v);
    else if (key == "slant") p.slant = XlfdSlant(v);
    else if (key == "spacing") p.spacing = XlfdSpacing(v);
    else if (key == "pixel-size") {
      if (const auto n = ParseInt(value); n && *n > 0 && *n <= 4096) p.pixel_size = int(*n);
    }
    if (key == "cell-size") cell_rows_ = CellRows(value);
  }

  // The height of "cell-size: W x H" (also "WxH"), or none.
  static std::optional<int> CellRows(std::string_view value) {
    const std::size_t x = value.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    const auto rows = ParseInt(Trim(value.substr(x + 1)));
    if (!rows || *rows < 1) return std::nullopt;
    return int(*rows);
  }

  void Warn(std::size_t index, const std::string& what) {
    src_.warnings.push_back(name_ + ":" + std::to_string(index + 1) + ": " + what);
  }

  // A damaged file may label two glyphs alike: the first keeps the label, and the other one is
  // named.
  void CheckLabels(std::size_t first_row, const std::vector<Label>& labels) {
    for (const Label& l : labels) {
      std::string key;
      if (l.code >= 0) key = "code " + std::to_string(l.code);
      else if (l.chars.size() == 1) key = UnicodeLabel(l.chars.front());
      else continue;
      const auto [at, fresh] = labels_.emplace(key, first_row);
      if (!fresh && at->second != first_row)
        Warn(first_row, "the label " + key + " is the glyph's at line " + std::to_string(at->second + 1) +
                            " already; this glyph is not used for it");
    }
  }

  Label ParseLabel(std::string_view key) const {
    Label l;
    if (std::isdigit(static_cast<unsigned char>(key[0]))) {
      const auto parts = SplitCommas(key);
      if (parts.size() != 1) return l;  // a multi-byte code: none of ours
      std::string_view p = parts[0];
      int base = 10;
      // The prefix is dropped and sets the base: "0x41" and "0o101" both give 65, like the plain
      // "65". A leading zero alone does not change the base.
      if (p.size() > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) base = 16, p.remove_prefix(2);
      else if (p.size() > 2 && p[0] == '0' && (p[1] == 'o' || p[1] == 'O')) base = 8, p.remove_prefix(2);
      // A code above 255 leaves the label without one instead of raising an error.
      if (const auto v = ParseUnsigned(p, base); v && *v <= 255) l.code = int(*v);
      return l;
    }
    std::vector<char32_t> cps;
    // The parts of a sequence are gathered first and counted at the end: "u+0041" is kept,
    // "u+0061, u+0301" yields no character.
    for (std::string_view p : SplitCommas(key)) {
      if (p.size() > 2 && (p[0] == 'u' || p[0] == 'U') && p[1] == '+') {
        const auto v = ParseUnsigned(p.substr(2), 16);
        if (!v || *v > 0x10FFFF) return l;
        cps.push_back(char32_t(*v));
      } else {
        // The quotes come off before decoding. Unquoted text counts as a character only if it is a
        // single one or the key begins outside ASCII; other words are tags.
        if (p.size() >= 2 && p.front() == '\'' && p.back() == '\'') p = p.substr(1, p.size() - 2);
        else if (!key.starts_with("'") && static_cast<unsigned char>(key[0]) < 0x80 &&
                 p.size() != 1)
          return l;  // a tag
        std::size_t k = 0;
        while (k < p.size()) cps.push_back(rt::DecodeUtf8(p, k));
      }
    }
    if (cps.size() == 1) l.chars = cps;  // grapheme sequences have no code here
    return l;
  }

  std::size_t ReadGlyph(std::size_t i, const std::vector<Label>& labels) {
    Glyph glyph;
    glyph.line = i;
    SourceGlyph& g = glyph.g;
    for (const Label& l : labels) {
      g.chars.insert(g.chars.end(), l.chars.begin(), l.chars.end());
      if (l.code < 0) continue;
      if (g.code < 0) g.code = l.code;
      else g.more_codes.push_back(l.code);  // every label names the glyph that follows
    }
    const std::size_t indent = lines_[i].find_first_not_of(" \t");
    std::vector<std::string_view> rows;
    std::size_t j = i;
    for (; j < lines_.size(); ++j) {
      const std::string_view line = lines_[j];
      if (line.empty() || !IsSpace(line[0])) break;
      const std::string_view t = Trim(line);
      if (t.empty()) break;
      if (line.find_first_not_of(" \t") != indent) Fail(j, "a glyph row with another indent");
      if (!IsGlyphRow(t) || (t == "-" && !rows.empty()))
        Fail(j, "a glyph row holds only '.' and '@', not \"" + std::string(t) + "\"");
      if (!rows.empty() && t.size() != rows.front().size())
        Fail(j, "a glyph row of " + std::to_string(t.size()) + " pixels after rows of " +
                    std::to_string(rows.front().size()));
      rows.push_back(t);
    }
    if (rows.size() == 1 && rows[0] == "-") rows.clear();  // the empty glyph
    if (cell_rows_ && !rows.empty() && rows.size() != std::size_t(*cell_rows_))
      Warn(i, "a glyph of " + std::to_string(rows.size()) + " rows in a font whose cell-size is " +
                  std::to_string(*cell_rows_) + " rows high");
    CheckLabels(i, labels);
    if (rows.size() > 4096 || (!rows.empty() && rows[0].size() > 4096))
      Fail(i, "a glyph larger than 4096 pixels");
    g.height = int(rows.size());
    g.width = rows.empty() ? 0 : int(rows[0].size());
    g.bits.assign(std::size_t(g.RowBytes()) * rows.size(), 0);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) g.SetPixel(x, y, rows[std::size_t(y)][std::size_t(x)] == '@');
    Place place{i, j, j, j};
    // Per-glyph properties: after a blank line, at the glyph's indent.
    std::size_t k = j;
    while (k < lines_.size() && Trim(lines_[k]).empty()) ++k;
    while (k < lines_.size() && !lines_[k].empty() && IsSpace(lines_[k][0])) {
      const std::string_view t = Trim(lines_[k]);
      const std::size_t colon = t.find(':');
      if (colon == std::string_view::npos) Fail(k, "an indented line that is no glyph property");
      const std::string key = NormalKey(Trim(t.substr(0, colon)));
      if (!ApplyMetric(key, t.substr(colon + 1), glyph.own))
        Fail(k, key + ": not a number");
      if (place.props_at == place.props_end) place.props_at = k;
      ++k;
      j = k;
      place.props_end = k;
    }
    // Counted as it is read, so that a font past the bound is refused before it is all held.
    src_.Add(std::move(glyph.g), long(glyph.line) + 1);
    own_.push_back(glyph.own);
    places_.push_back(place);
    return j;
  }

  SourceFont Finish() {
    src_.name = name_;
    src_.declared = declared_;
    src_.metrics = true;
    if (src_.glyphs.empty()) throw Error(name_, -1, "the file has no glyphs");
    bool all_empty = true;
    for (std::size_t i = 0; i < src_.glyphs.size(); ++i) {
      SourceGlyph& g = src_.glyphs[i];
      g.left = int(global_.left + own_[i].left);
      g.bottom = int(global_.shift_up + own_[i].shift_up);
      const long advance = g.left + long(g.width) + global_.right + own_[i].right;
      g.advance = int(std::clamp(advance, -4096L, 4096L));
      if (g.width != 0 && g.height != 0) all_empty = false;
    }
    if (all_empty) throw Error(name_, -1, "every glyph of the file is empty");
    return std::move(src_);
  }

  const std::string& name_;
  HeldLines lines_;
  SourceFont src_;             // the glyphs read, placed by the global metrics at the end
  std::vector<Metrics> own_;   // each glyph's own metrics
  std::vector<Place> places_;  // and where it stands
  Metrics global_;
  std::optional<Encoding> declared_;
  std::optional<int> cell_rows_;                  // the cell-size's height, when given
  std::map<std::string, std::size_t> labels_;  // each label with the first row of its glyph
};

}  // namespace

namespace {

// Each glyph its box's rows and its bearings, the font's properties as yaff names them.
std::string WriteYaffWithMetrics(const Font& f, Encoding e, const std::string& font_name) {
  const FontProperties& p = f.Properties;
  const int descent = GuessDescent(f, e);
  std::string out;
  for (const std::string& c : f.Comments) out += c + "\n";
  if (!f.Comments.empty()) out += "\n";
  auto property = [&](const char* key, const std::string& v) {
    if (v.empty()) return;
    // A value of several lines goes on the indented lines after its key.
    if (v.find('\n') == std::string::npos) {
      out += std::string(key) + ": " + v + "\n";
      return;
    }
    out += std::string(key) + ":\n";
    std::size_t at = 0;
    while (at <= v.size()) {
      const std::size_t end = std::min(v.find('\n', at), v.size());
      out += "    " + v.substr(at, end - at) + "\n";
      at = end + 1;
    }
  };
  property("name", p.family.empty() ? font_name : p.family);
  property("family", p.family);
  property("foundry", p.foundry);
  property("copyright", p.copyright);
  property("notice", p.notice);
  if (!p.weight.empty()) property("weight", YaffWeight(p.weight));
  if (!p.slant.empty()) property("slant", YaffSlant(p.slant));
  const std::string spacing = NormalKey(p.spacing);
  property("spacing", spacing == "c" ? "character-cell" : spacing == "m" ? "monospace" : "proportional");
  if (p.pixel_size > 0) property("pixel-size", std::to_string(p.pixel_size));
  property("encoding", EncodingName(e));
  property("converter", "fontedit-font");
  for (int code = f.First; code <= f.Last; ++code) {
    const GlyphMetrics m = f.MetricsOf(code);
    if (!m.present) continue;
    char buf[32];
    std::snprintf(buf, sizeof buf, "\n0x%02X:\n", unsigned(code));
    out += buf;
    if (const auto cp = ToUnicode(e, code)) {
      std::snprintf(buf, sizeof buf, "u+%04x:\n", unsigned(*cp));
      out += buf;
    }
    if (m.width == 0 || m.height == 0) out += "    -\n";
    for (int y = 0; y < m.height && m.width > 0; ++y) {
      out += "    ";
      for (int x = 0; x < m.width; ++x) out += f.Pixel(code, m.x + x, m.y + y) ? '@' : '.';
      out += "\n";
    }
    const int left = m.x - f.Origin, bottom = (f.Height - descent) - (m.y + m.height);
    const int width = m.height == 0 ? 0 : m.width;
    out += "\n    left-bearing: " + std::to_string(left) + "\n";
    out += "    shift-up: " + std::to_string(bottom) + "\n";
    out += "    right-bearing: " + std::to_string(m.advance - left - width) + "\n";
  }
  return out;
}

}  // namespace

SourceFont ReadYaff(const std::string& text, const std::string& name) {
  return YaffReader(text, name).Read();
}

std::string WriteYaff(const Font& f, Encoding e, const std::string& font_name) {
  if (f.HasMetrics()) return WriteYaffWithMetrics(f, e, font_name);
  std::string out;
  for (const std::string& c : f.Comments) out += c + "\n";
  if (!f.Comments.empty()) out += "\n";
  out += "name: " + font_name + "\n";
  out += "spacing: character-cell\n";
  out += "cell-size: " + std::to_string(f.Width) + "x" + std::to_string(f.Height) + "\n";
  out += std::string("encoding: ") + EncodingName(e) + "\n";
  out += "shift-up: " + std::to_string(-GuessDescent(f, e)) + "\n";
  out += "converter: fontedit-font\n";
  for (int code = f.First; code <= f.Last; ++code) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\n0x%02X:\n", unsigned(code));
    out += buf;
    if (const auto cp = ToUnicode(e, code)) {
      std::snprintf(buf, sizeof buf, "u+%04x:\n", unsigned(*cp));
      out += buf;
    }
    for (int y = 0; y < f.Height; ++y) {
      out += "    ";
      for (int x = 0; x < f.Width; ++x) out += f.Pixel(code, x, y) ? '@' : '.';
      out += "\n";
    }
  }
  return out;
}

// The glyphs edited written into the file: the rows of each replaced in the file's own indent and
// line ends, and nothing else changed, while its box stays; a box grown (or an empty glyph given
// pixels) also states its own bearings, after the properties it had.
std::vector<uint8_t> SpliceYaff(std::span<const uint8_t> source, std::span<const GlyphEdit> edits) {
  const std::string text(source.begin(), source.end());
  const std::string name = "font";
  YaffReader reader(text, name);
  SourceFont src;
  try {
    src = reader.Read();
  } catch (const Error& e) {
    throw SpliceError(SpliceError::Kind::Damaged, 0, e.what());
  }
  // The lines as the reader numbers them, each with its end.
  std::string_view all(text);
  std::string out;
  if (all.starts_with("\xEF\xBB\xBF")) {
    out = "\xEF\xBB\xBF";
    all.remove_prefix(3);
  }
  struct Line {
    std::string_view text, end;
  };
  std::vector<Line> lines;
  for (std::size_t pos = 0; pos < all.size();) {
    const std::size_t stop = std::min(all.find_first_of("\r\n", pos), all.size());
    std::size_t next = stop;
    if (next < all.size()) next += all[next] == '\r' && next + 1 < all.size() && all[next + 1] == '\n' ? 2 : 1;
    lines.push_back({all.substr(pos, stop - pos), all.substr(stop, next - stop)});
    pos = next;
  }
  const auto& places = reader.Places();
  std::vector<const GlyphEdit*> by(places.size(), nullptr);
  for (const GlyphEdit& e : edits) {
    if (e.index >= places.size())
      throw SpliceError(SpliceError::Kind::NoSuchGlyph, e.index,
                        "the file holds " + std::to_string(places.size()) + " glyphs, no glyph " +
                            std::to_string(e.index));
    by[e.index] = &e;
  }
  // What takes the place of lines [from, to): the text of the lines put there.
  struct Change {
    std::size_t from, to;
    std::vector<std::string> lines;
  };
  std::vector<Change> changes;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (by[i] == nullptr) continue;
    const YaffReader::Place& p = places[i];
    const SourceGlyph& was = src.glyphs[i];
    const SourceGlyph& g = by[i]->glyph;
    const std::string_view first = lines[p.rows_at].text;
    const std::string indent(first.substr(0, first.find_first_not_of(" \t")));
    SourceGlyph put;
    const bool same_box = Reframe(g, was.left, was.bottom, was.width, was.height, put) &&
                          g.advance == was.advance;
    if (!same_box) put = g;
    std::vector<std::string> rows;
    for (int y = 0; y < put.height && put.width > 0; ++y) {
      std::string row = indent;
      for (int x = 0; x < put.width; ++x) row += put.Pixel(x, y) ? '@' : '.';
      rows.push_back(std::move(row));
    }
    if (rows.empty()) rows.push_back(indent + "-");
    if (same_box) {
      changes.push_back({p.rows_at, p.rows_end, std::move(rows)});
      continue;
    }
    // The glyph's own bearings against the font's: its place and advance as edited.
    const long left = put.left - reader.GlobalLeft();
    const long shift_up = put.bottom - reader.GlobalShiftUp();
    const int width = put.height == 0 ? 0 : put.width;
    const long right = long(put.advance) - put.left - width - reader.GlobalRight();
    std::vector<std::string> props;
    for (std::size_t k = p.props_at; k < p.props_end; ++k) {
      const std::string_view t = Trim(lines[k].text);
      const std::string key = NormalKey(Trim(t.substr(0, t.find(':'))));
      if (key != "left-bearing" && key != "shift-up" && key != "right-bearing" && key != "offset")
        props.emplace_back(lines[k].text);
    }
    props.push_back(indent + "left-bearing: " + std::to_string(left));
    props.push_back(indent + "shift-up: " + std::to_string(shift_up));
    props.push_back(indent + "right-bearing: " + std::to_string(right));
    if (p.props_at == p.props_end) {
      // No properties of its own yet: after the blank lines that follow its rows (a blank line
      // before them if there is none), a blank line after them before what comes next.
      std::size_t q = p.rows_end;
      while (q < lines.size() && Trim(lines[q].text).empty()) ++q;
      if (q == p.rows_end) props.insert(props.begin(), std::string());
      if (q < lines.size()) props.emplace_back();
      changes.push_back({p.rows_at, p.rows_end, std::move(rows)});
      changes.push_back({q, q, std::move(props)});
    } else {
      changes.push_back({p.rows_at, p.rows_end, std::move(rows)});
      changes.push_back({p.props_at, p.props_end, std::move(props)});
    }
  }
  const std::string_view eol_default = !lines.empty() && !lines[0].end.empty() ? lines[0].end : "\n";
  std::size_t next_change = 0;
  for (std::size_t l = 0; l < lines.size();) {
    if (next_change < changes.size() && changes[next_change].from == l) {
      const Change& c = changes[next_change++];
      const std::string_view eol = !lines[l].end.empty() ? lines[l].end : eol_default;
      for (std::size_t k = 0; k < c.lines.size(); ++k) {
        out += c.lines[k];
        // The last line put keeps the end the last line replaced had (none at the file's end).
        out += k + 1 == c.lines.size() && c.to > c.from ? lines[c.to - 1].end : eol;
      }
      l = c.to;
      continue;
    }
    out += lines[l].text;
    out += lines[l].end;
    ++l;
  }
  // Lines added after the file's last one.
  for (; next_change < changes.size(); ++next_change) {
    if (!lines.empty() && lines.back().end.empty()) out += eol_default;
    for (const std::string& line : changes[next_change].lines) {
      out += line;
      out += eol_default;
    }
  }
  return {out.begin(), out.end()};
}

constexpr std::string_view kYaffExtensions[] = {"yaff"};
constinit const Format kYaffFormat{
    .name = "yaff",
    .extensions = kYaffExtensions,
    .listed = ".yaff",
    .described = ".yaff",
    // As for BDF: all of GNU Unifont is about 10 MB.
    .max_input_bytes = 32 * kMiB,
    .read = [](const ReadRequest& in) { return Decoded::Of(ReadYaff(TakeText(in.bytes), in.path)); },
    .write = [](const Font& f, const WriteRequest& out) {
      out.Put(WriteYaff(f, out.encoding, out.Stem()));
    },
    .keeps_metrics = true,
};

}  // namespace formats
