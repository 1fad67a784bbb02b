// Adobe BDF 2.1: reader and writer.
#include "formats/bdf.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "formats/textlines.h"
#include "runtime/ascii.h"

namespace formats {

namespace {

// Keeps numbers in a range no font comes near, so that nothing after them can overflow.
constexpr long kMaxMetric = 4096;
// The property naming the encoding of the codes a font was written from.
constexpr const char* kEncodingProperty = "FONTEDIT_ENCODING";

// The words of a BDF line, split in place: a plain tokenizer over the file's text, with no
// stream and no strings a line (the reader's speed is that of reading the bytes).
class BdfReader {
 public:
  BdfReader(std::string_view text, const std::string& name, const Options* opt)
      : name_(name), text_(text), opt_(opt) {
    if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);  // a byte-order mark
  }

  SourceFont Read() {
    SourceFont font;
    font.name = name_;
    font.metrics = true;
    // Comments may come before STARTFONT (dosemu's fonts have them).
    while (Next() && Key() == "COMMENT") {
    }
    if (count_ == 0 || Key() != "STARTFONT") Fail("a BDF file starts with STARTFONT");
    bool have_box = false;
    bool registry_unicode = false;  // without properties, the font's own codes
    bool properties = false;
    long chars_said = -1;
    while (true) {
      if (!Next()) Fail("the file ends before ENDFONT");
      const std::string_view key = Key();
      if (key == "FONTBOUNDINGBOX") {
        // Checked, and otherwise unused: the cell is the union of the glyphs kept.
        for (std::size_t i = 1; i <= 4; ++i) Number(i, i <= 2 ? 1 : -kMaxMetric, kMaxMetric);
        have_box = true;
      } else if (key == "STARTPROPERTIES") {
        properties = true;
        ReadProperties(font, registry_unicode);
      } else if (key == "CHARS") {
        chars_said = Number(1, 0, 1L << 24);
      } else if (key == "STARTCHAR") {
        if (!have_box) Fail("STARTCHAR before FONTBOUNDINGBOX");
        ReadChar(font, registry_unicode);
        ++glyphs_read_;
      } else if (key == "ENDFONT") {
        break;
      }
      // Other keywords (SIZE, FONT, COMMENT, METRICSSET, ...) do not change the bitmaps.
    }
    if (!properties) {
      font.declared = Encoding::Unknown;
      font.warnings.push_back(UnknownCharsetWarning(name_, "", ""));
    }
    if (chars_said >= 0 && chars_said != glyphs_read_)
      Fail("CHARS said " + std::to_string(chars_said) + " glyphs, the file has " +
           std::to_string(glyphs_read_));
    return font;
  }

 private:
  static constexpr std::size_t kWords = 6;  // more than any keyword line takes

  [[noreturn]] void Fail(const std::string& what) const {
    throw Error(name_, number_, what);
  }

  static bool Space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

  // The next line that has a word; false at the end. One pass over the line finds its words
  // and its end (LF, CR LF or CR).
  bool Next() {
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    while (pos_ < size) {
      ++number_;
      std::size_t i = pos_;
      count_ = 0;
      while (true) {
        while (i < size && Space(text[i])) ++i;
        if (i >= size || text[i] == '\n' || text[i] == '\r') break;
        const std::size_t begin = i;
        while (i < size && !Space(text[i]) && text[i] != '\n' && text[i] != '\r') ++i;
        if (count_ < kWords) words_[count_++] = std::string_view(text + begin, i - begin);
      }
      if (i - pos_ > kMaxLineBytes) RefuseLongLine(name_, number_);
      line_ = std::string_view(text + pos_, i - pos_);
      if (i < size) {
        if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n') ++i;
        ++i;
      }
      pos_ = i;
      if (count_ > 0) return true;
    }
    count_ = 0;
    return false;
  }

  std::string_view Key() const { return count_ > 0 ? words_[0] : std::string_view(); }
  std::string_view Word(std::size_t i) const { return i < count_ ? words_[i] : std::string_view(); }
  // The line after its keyword, without the white space around it.
  std::string_view Rest() const {
    if (count_ < 2) return {};
    std::string_view r = line_.substr(std::size_t(words_[1].data() - line_.data()));
    while (!r.empty() && Space(r.back())) r.remove_suffix(1);
    return r;
  }

  long Number(std::size_t i, long lo, long hi) const {
    const std::string_view w = Word(i);
    if (w.empty()) Fail(std::string(Key()) + " needs " + std::to_string(i) + " numbers");
    std::size_t at = 0;
    const bool negative = w[0] == '-';
    if (w[0] == '-' || w[0] == '+') at = 1;
    int64_t v = 0;
    bool ok = at < w.size();
    for (; at < w.size() && ok; ++at) {
      const char c = w[at];
      if (c < '0' || c > '9' || v > (int64_t(1) << 40)) ok = false;
      else v = v * 10 + (c - '0');
    }
    if (!ok) Fail(std::string(Key()) + ": \"" + std::string(w) + "\" is not a number");
    if (negative) v = -v;
    if (v < lo || v > hi)
      Fail(std::string(Key()) + ": " + std::string(w) + " is outside " + std::to_string(lo) + ".." +
           std::to_string(hi));
    return long(v);
  }

  // A property's string value: its quotes taken off, a doubled quote inside made one.
  static std::string StringValue(std::string_view v) {
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') return std::string(v);
    v = v.substr(1, v.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      out += v[i];
      if (v[i] == '"' && i + 1 < v.size() && v[i + 1] == '"') ++i;
    }
    return out;
  }

  void ReadProperties(SourceFont& font, bool& registry_unicode) {
    std::string registry, encoding;
    FontProperties& p = font.properties;
    while (true) {
      if (!Next()) Fail("the file ends inside the properties");
      const std::string_view key = Key();
      if (key == "ENDPROPERTIES") break;
      if (key == "CHARSET_REGISTRY") registry = rt::Lower(StringValue(Word(1)));
      else if (key == "CHARSET_ENCODING") encoding = rt::Lower(StringValue(Word(1)));
      // The encoding this tool wrote the font from: its codes come back as they were.
      else if (key == kEncodingProperty)
        own_codes_ = (font.declared = EncodingFromName(rt::Lower(StringValue(Word(1))))).has_value();
      else if (key == "FAMILY_NAME") p.family = StringValue(Rest());
      else if (key == "WEIGHT_NAME") p.weight = StringValue(Rest());
      else if (key == "SLANT") p.slant = StringValue(Rest());
      else if (key == "FOUNDRY") p.foundry = StringValue(Rest());
      else if (key == "COPYRIGHT") p.copyright = StringValue(Rest());
      else if (key == "NOTICE") p.notice = StringValue(Rest());
      else if (key == "SPACING") p.spacing = StringValue(Rest());
      else if (key == "PIXEL_SIZE") p.pixel_size = int(Number(1, 0, kMaxMetric));
    }
    // ENCODING values are code points for the Unicode registries, the codes of that code page
    // for a registry of one, and taken as they are for any other.
    const Charset charset = CharsetFromXlfd(registry, encoding);
    registry_unicode = charset.unicode;
    if (charset.page) font.declared = charset.page;
    if (!charset.Known())
      font.warnings.push_back(UnknownCharsetWarning(name_, registry, encoding));
  }

  void ReadChar(SourceFont& font, bool registry_unicode) {
    SourceGlyph g;
    const std::string glyph_name(Word(1));
    const long start = number_;
    bool have_bbx = false, have_encoding = false;
    long encoding = -1;
    while (true) {
      if (!Next())
        Fail("the file ends inside glyph \"" + glyph_name + "\" (from line " +
             std::to_string(start) + ")");
      const std::string_view key = Key();
      if (key == "ENCODING") {
        if (have_encoding) Fail("glyph \"" + glyph_name + "\" has a second ENCODING");
        encoding = Number(1, -1, 0x10FFFF);
        if (encoding >= 0) {
          if (registry_unicode) g.chars.push_back(char32_t(encoding));
          else if (encoding <= 255) g.code = int(encoding);
        }
        // A code of the encoding this tool wrote the font from that has no character of its own.
        if (encoding < 0 && own_codes_ && count_ > 2) g.code = int(Number(2, 0, 255));
        have_encoding = true;
      } else if (key == "DWIDTH") {
        g.advance = int(Number(1, -kMaxMetric, kMaxMetric));
      } else if (key == "BBX") {
        g.width = int(Number(1, 0, kMaxMetric));
        g.height = int(Number(2, 0, kMaxMetric));
        g.left = int(Number(3, -kMaxMetric, kMaxMetric));
        g.bottom = int(Number(4, -kMaxMetric, kMaxMetric));
        have_bbx = true;
      } else if (key == "BITMAP") {
        if (!have_bbx) Fail("BITMAP before BBX in glyph \"" + glyph_name + "\"");
        // A glyph the conversion will not keep is not decoded: its rows are passed over.
        if (opt_ && !MayKeep(font, g, *opt_)) SkipBitmap(g, glyph_name);
        else ReadBitmap(g, glyph_name);
      } else if (key == "ENDCHAR") {
        if (!have_encoding) Fail("glyph \"" + glyph_name + "\" has no ENCODING");
        if (!have_bbx) Fail("glyph \"" + glyph_name + "\" has no BBX");
        if (encoding >= 0) {
          if (seen_.empty()) seen_.assign(0x110000 / 64, 0);
          uint64_t& word = seen_[std::size_t(encoding) / 64];
          const uint64_t bit = uint64_t(1) << (encoding % 64);
          if ((word & bit) != 0) {
            long first = 0;  // a rare case: the first glyph of the code is looked for
            for (const auto& [code, line] : lines_of_)
              if (code == encoding) {
                first = line;
                break;
              }
            font.warnings.push_back(name_ + ":" + std::to_string(start) + ": glyph \"" +
                                    glyph_name + "\" has ENCODING " + std::to_string(encoding) +
                                    " again (first at line " + std::to_string(first) +
                                    "); the first glyph is kept");
          }
          word |= bit;
          lines_of_.emplace_back(encoding, start);
        }
        font.Add(std::move(g), start);
        return;
      } else if (key == "STARTCHAR" || key == "ENDFONT") {
        Fail(std::string(key) + " inside glyph \"" + glyph_name + "\" (ENDCHAR missing)");
      }
    }
  }

  [[noreturn]] void FailShort(const std::string& glyph_name, int y, int height) const {
    Fail("the BITMAP of glyph \"" + glyph_name + "\" has " + std::to_string(y) +
         " rows, its BBX says " + std::to_string(height));
  }

  void SkipBitmap(const SourceGlyph& g, const std::string& glyph_name) {
    for (int y = 0; y < g.height; ++y) {
      if (!Next())
        Fail("the file ends in the BITMAP of glyph \"" + glyph_name + "\" after " +
             std::to_string(y) + " of " + std::to_string(g.height) + " rows");
      if (Key() == "ENDCHAR") FailShort(glyph_name, y, g.height);
    }
  }

  // Hex digits' values, -1 for any other byte.
  static constexpr std::array<int8_t, 256> kHex = [] {
    std::array<int8_t, 256> t{};
    for (int c = 0; c < 256; ++c)
      t[std::size_t(c)] = int8_t(c >= '0' && c <= '9'   ? c - '0'
                                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                        : -1);
    return t;
  }();
  static int HexDigit(char c) { return kHex[static_cast<unsigned char>(c)]; }

  void ReadBitmap(SourceGlyph& g, const std::string& glyph_name) {
    const int row_bytes = g.RowBytes();
    g.bits.assign(std::size_t(row_bytes) * std::size_t(g.height), 0);
    for (int y = 0; y < g.height; ++y) {
      if (!Next())
        Fail("the file ends in the BITMAP of glyph \"" + glyph_name + "\" after " +
             std::to_string(y) + " of " + std::to_string(g.height) + " rows");
      const std::string_view row = Key();
      if (row == "ENDCHAR") FailShort(glyph_name, y, g.height);
      if (row.size() < std::size_t(2 * row_bytes))
        Fail("BITMAP row " + std::to_string(y + 1) + " of glyph \"" + glyph_name + "\" has " +
             std::to_string(row.size()) + " hex digits, a row " + std::to_string(g.width) +
             " pixels wide needs " + std::to_string(2 * row_bytes));
      uint8_t* out = g.bits.data() + std::size_t(y) * std::size_t(row_bytes);
      for (int b = 0; b < row_bytes; ++b) {
        const int hi = HexDigit(row[std::size_t(2 * b)]), lo = HexDigit(row[std::size_t(2 * b + 1)]);
        if (hi < 0 || lo < 0)
          Fail("BITMAP row of glyph \"" + glyph_name + "\": \"" + std::string(row) + "\" is not hex");
        out[b] = uint8_t(hi << 4 | lo);
      }
    }
  }

  const std::string& name_;
  std::string_view text_;
  std::size_t pos_ = 0;
  long number_ = 0;  // of the line read last
  const Options* opt_;
  std::string_view line_;
  std::array<std::string_view, kWords> words_{};
  std::size_t count_ = 0;
  long glyphs_read_ = 0;
  std::vector<uint64_t> seen_;  // a bit for each ENCODING given, once one is
  std::vector<std::pair<long, long>> lines_of_;  // each ENCODING given and its glyph's line
  bool own_codes_ = false;  // the font names the encoding it was written from
};

std::string Hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// XLFD fields may not hold '-' or blanks.
std::string XlfdField(const std::string& s) {
  std::string out;
  for (char c : s) out += (c == '-' || c == ' ' || c == '*' || c == '?') ? '_' : c;
  return out.empty() ? "font" : out;
}

}  // namespace

SourceFont ReadBdf(std::string_view text, const std::string& name, const Options* opt) {
  return BdfReader(text, name, opt).Read();
}

X11Font PlanX11Font(const Font& f, Encoding e, int descent, const std::string& font_name,
                    bool unencoded, Report& report) {
  X11Font x;
  x.encoding = e;
  // A code without a character (the font's own codes of a set not known, or cp850's § at 0x15
  // beside 0xF5) is written unencoded with its code (BDF's ENCODING -1 CODE), or left out where
  // the format has no such thing: no character twice.
  long without = 0;
  for (int code = f.First; code <= f.Last; ++code) {
    if (!f.MetricsOf(code).present) continue;
    const bool has = e == Encoding::Unknown || ToUnicode(e, code);
    if (!has) ++without;
    if (has || unencoded) x.codes.push_back(code);
  }
  if (without > 0)
    report.warnings.push_back(std::to_string(without) + " codes have no character in " +
                              EncodingName(e) +
                              (unencoded ? " and are written unencoded (ENCODING -1 CODE)" : " and were left out"));
  x.charset = e == Encoding::Unknown ? XlfdCharset(e) : std::pair<std::string, std::string>{"ISO10646", "1"};
  const FontProperties& p = f.Properties;
  const int w = f.Width, h = f.Height;
  x.descent = descent;
  // The advances: one for all (a monospaced font) or each its own.
  bool one_advance = true;
  long advance_sum = 0;
  for (int code : x.codes) {
    const int a = f.MetricsOf(code).advance;
    advance_sum += a;
    if (a != f.MetricsOf(x.codes.front()).advance) one_advance = false;
  }
  // A character cell: one advance, and no glyph reaching out of it.
  bool cells = one_advance;
  for (int code : x.codes) {
    const GlyphMetrics m = f.MetricsOf(code);
    if (m.width > 0 && (m.x < f.Origin || m.x + m.width > f.Origin + m.advance)) cells = false;
  }
  const long n = long(x.codes.size());
  const long average = n == 0 ? long(w) * 10 : (advance_sum * 10 + n / 2) / n;
  const std::string family = p.family.empty() ? XlfdField(font_name) : p.family;
  const std::string foundry = p.foundry.empty() ? "FontEdit" : p.foundry;
  const std::string weight = p.weight.empty() ? "Medium" : p.weight;
  const std::string slant = p.slant.empty() ? "R" : p.slant;
  const std::string spacing = !p.spacing.empty() ? p.spacing : cells ? "C" : one_advance ? "M" : "P";
  x.pixel_size = p.pixel_size > 0 ? p.pixel_size : h;
  x.xlfd = "-" + XlfdField(foundry) + "-" + XlfdField(family) + "-" + XlfdField(weight) + "-" +
           XlfdField(slant) + "-Normal--" + std::to_string(x.pixel_size) + "-" +
           std::to_string(x.pixel_size * 10) + "-75-75-" + XlfdField(spacing) + "-" +
           std::to_string(average) + "-" + x.charset.first + "-" + x.charset.second;
  auto text = [&](const char* name, const std::string& v) { x.properties.push_back({name, v, 0, true}); };
  auto number = [&](const char* name, long v) { x.properties.push_back({name, "", v, false}); };
  text("FOUNDRY", foundry);
  text("FAMILY_NAME", family);
  text("WEIGHT_NAME", weight);
  text("SLANT", slant);
  text("SETWIDTH_NAME", "Normal");
  text("ADD_STYLE_NAME", "");
  number("POINT_SIZE", long(x.pixel_size) * 10);
  number("RESOLUTION_X", 75);
  number("RESOLUTION_Y", 75);
  text(kEncodingProperty, EncodingName(e));
  number("FONT_ASCENT", h - descent);
  number("FONT_DESCENT", descent);
  number("PIXEL_SIZE", x.pixel_size);
  text("SPACING", spacing);
  number("AVERAGE_WIDTH", average);
  text("CHARSET_REGISTRY", x.charset.first);
  text("CHARSET_ENCODING", x.charset.second);
  if (!p.copyright.empty()) text("COPYRIGHT", p.copyright);
  if (!p.notice.empty()) text("NOTICE", p.notice);
  const auto space = FromUnicode(e, U' ');
  if (space && f.Holds(*space) && f.MetricsOf(*space).present) number("DEFAULT_CHAR", 32);
  return x;
}

long X11Font::Swidth(int advance) const {
  return (long(advance) * 72000 + long(pixel_size) * 75 / 2) / (long(pixel_size) * 75);
}

std::optional<long> X11Font::EncodingOf(int code) const {
  if (encoding == Encoding::Unknown) return code;
  if (const auto cp = ToUnicode(encoding, code)) return long(*cp);
  return std::nullopt;
}

X11Font::Box X11Font::BoxOf(const Font& f, int code) const {
  const GlyphMetrics m = f.MetricsOf(code);
  return {m.x - f.Origin, (f.Height - descent) - (m.y + m.height)};
}

std::string WriteBdf(const Font& f, Encoding e, int descent, const std::string& font_name,
                     Report& report) {
  const X11Font x = PlanX11Font(f, e, descent, font_name, true, report);
  const int w = f.Width, h = f.Height;
  auto quoted = [](const std::string& v) {
    std::string out = "\"";
    for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  };
  std::string out;
  out += "STARTFONT 2.1\n";
  out += "FONT " + x.xlfd + "\n";
  out += "SIZE " + std::to_string(x.pixel_size) + " 75 75\n";
  out += "FONTBOUNDINGBOX " + std::to_string(w) + " " + std::to_string(h) + " " +
         std::to_string(-f.Origin) + " " + std::to_string(-descent) + "\n";
  out += "STARTPROPERTIES " + std::to_string(x.properties.size()) + "\n";
  for (const X11Property& p : x.properties)
    out += p.name + " " + (p.is_string ? quoted(p.text) : std::to_string(p.number)) + "\n";
  out += "ENDPROPERTIES\n";
  out += "CHARS " + std::to_string(x.codes.size()) + "\n";
  for (int code : x.codes) {
    const GlyphMetrics m = f.MetricsOf(code);
    const X11Font::Box box = x.BoxOf(f, code);
    const auto cp = ToUnicode(e, code);
    if (e == Encoding::Unknown) out += "STARTCHAR code" + Hex(unsigned(code), 2) + "\nENCODING " + std::to_string(code) + "\n";
    else if (!cp) out += "STARTCHAR code" + Hex(unsigned(code), 2) + "\nENCODING -1 " + std::to_string(code) + "\n";
    else out += "STARTCHAR uni" + Hex(unsigned(*cp), 4) + "\nENCODING " + std::to_string(unsigned(*cp)) + "\n";
    out += "SWIDTH " + std::to_string(x.Swidth(m.advance)) + " 0\n";
    out += "DWIDTH " + std::to_string(m.advance) + " 0\n";
    out += "BBX " + std::to_string(m.width) + " " + std::to_string(m.height) + " " +
           std::to_string(box.left) + " " + std::to_string(box.bottom) + "\n";
    out += "BITMAP\n";
    const int rb = machine::RowBytesFor(m.width);
    for (int y = 0; y < m.height; ++y) {
      for (int b = 0; b < rb; ++b) {
        unsigned v = 0;
        for (int k = 0; k < 8; ++k)
          if (8 * b + k < m.width && f.Pixel(code, m.x + 8 * b + k, m.y + y)) v |= 0x80u >> k;
        out += Hex(v, 2);
      }
      out += "\n";
    }
    out += "ENDCHAR\n";
  }
  out += "ENDFONT\n";
  return out;
}

constexpr std::string_view kBdfExtensions[] = {"bdf"};
constinit const Format kBdfFormat{
    .name = "bdf",
    .extensions = kBdfExtensions,
    .listed = ".bdf",
    .described = ".bdf (BDF 2.1)",
    // STARTFONT, after any comment lines.
    .magic = [](const std::vector<uint8_t>& b) {
      std::size_t at = 0;
      while (at < b.size()) {
        const std::string_view rest(reinterpret_cast<const char*>(b.data()) + at, b.size() - at);
        if (rest.starts_with("STARTFONT")) return true;
        if (!rest.starts_with("COMMENT")) return false;
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) return false;
        at += end + 1;
      }
      return false;
    },
    // Sources from elsewhere may cover all of Unicode, of which the editor takes 256 codes:
    // the largest such fonts in use (GNU Unifont as BDF or yaff, about 10 MB) fit.
    .max_input_bytes = 32 * kMiB,
    .read = [](const ReadRequest& in) {
      const std::string_view text(reinterpret_cast<const char*>(in.bytes.data()), in.bytes.size());
      return Decoded::Of(ReadBdf(text, in.path, in.opt.skip_dropped ? &in.opt : nullptr));
    },
    .write = [](const Font& f, const WriteRequest& out) {
      out.Put(WriteBdf(f, out.encoding, GuessDescent(f, out.encoding), out.Stem(), out.report));
    },
    .keeps_metrics = true,
};

}  // namespace formats
