// Adobe BDF 2.1: reader and writer.
#include "formats/bdf.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "formats/textlines.h"
#include "runtime/ascii.h"

namespace formats {

namespace {

// Keeps numbers in a range no font comes near, so that nothing after them can overflow.
constexpr long kMaxMetric = 4096;
// The property naming the encoding of the codes a font was written from.
constexpr const char* kEncodingProperty = "FONTEDIT_ENCODING";

class BdfReader {
 public:
  BdfReader(const std::string& text, const std::string& name) : name_(name), lines_(text, name) {}

  SourceFont Read() {
    SourceFont font;
    font.name = name_;
    if (!Next() || Word(0) != "STARTFONT") Fail("a BDF file starts with STARTFONT");
    bool have_box = false;
    bool registry_unicode = false;  // without properties, the font's own codes
    bool properties = false;
    long chars_said = -1;
    while (true) {
      if (!Next()) Fail("the file ends before ENDFONT");
      const std::string key = Word(0);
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
        font.Add(ReadChar(registry_unicode), lines_.Number());
      } else if (key == "ENDFONT") {
        break;
      }
      // Other keywords (SIZE, FONT, COMMENT, METRICSSET, ...) do not change the bitmaps.
    }
    if (!properties) {
      font.declared = Encoding::Unknown;
      font.warnings.push_back(UnknownCharsetWarning(name_, "", ""));
    }
    if (chars_said >= 0 && chars_said != long(font.glyphs.size()))
      Fail("CHARS said " + std::to_string(chars_said) + " glyphs, the file has " +
           std::to_string(font.glyphs.size()));
    return font;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw Error(name_, lines_.Number(), what);
  }

  bool Next() {
    while (lines_.Next()) {
      // Words between white space, as a stream's >> reads them, without a stream per line.
      words_.clear();
      const std::string_view line = lines_.Line();
      constexpr std::string_view kSpace = " \t\v\f\r";
      for (std::size_t at = line.find_first_not_of(kSpace); at != std::string_view::npos;) {
        const std::size_t end = line.find_first_of(kSpace, at);
        words_.emplace_back(line.substr(at, end == std::string_view::npos ? end : end - at));
        at = end == std::string_view::npos ? end : line.find_first_not_of(kSpace, end);
      }
      if (!words_.empty()) return true;
    }
    return false;
  }

  // A missing word reads as an empty string, which lets callers compare or test it without
  // checking the count first.
  std::string Word(std::size_t i) const { return i < words_.size() ? words_[i] : ""; }

  // Word 0 is the keyword, so i is both the position of the number and how many numbers the line
  // needs at least. Both bounds are inclusive.
  long Number(std::size_t i, long lo, long hi) const {
    const std::string w = Word(i);
    if (w.empty()) Fail(Word(0) + " needs " + std::to_string(i) + " numbers");
    std::size_t used = 0;
    long v = 0;
    try {
      v = std::stol(w, &used);
    } catch (const std::exception&) {
      // std::stol throws for text without leading digits and for values too big for long. As w is
      // not empty, zero here makes both fail the length test below, which also catches trailing
      // characters: "12px" uses 2 of 4.
      used = 0;
    }
    if (used != w.size()) Fail(Word(0) + ": \"" + w + "\" is not a number");
    if (v < lo || v > hi)
      Fail(Word(0) + ": " + w + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
  }

  void ReadProperties(SourceFont& font, bool& registry_unicode) {
    std::string registry, encoding;
    while (true) {
      if (!Next()) Fail("the file ends inside the properties");
      if (Word(0) == "ENDPROPERTIES") break;
      if (Word(0) == "CHARSET_REGISTRY") registry = Unquoted(Word(1));
      if (Word(0) == "CHARSET_ENCODING") encoding = Unquoted(Word(1));
      // The encoding this tool wrote the font from: its codes come back as they were.
      if (Word(0) == kEncodingProperty) own_codes_ = (font.declared = EncodingFromName(Unquoted(Word(1)))).has_value();
    }
    // ENCODING values are code points for the Unicode registries, the codes of that code page
    // for a registry of one, and taken as they are for any other.
    const Charset charset = CharsetFromXlfd(registry, encoding);
    registry_unicode = charset.unicode;
    if (charset.page) font.declared = charset.page;
    if (!charset.Known())
      font.warnings.push_back(UnknownCharsetWarning(name_, registry, encoding));
  }

  // A property's string value without its quotes, in lower case (registries are case-blind).
  static std::string Unquoted(std::string v) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return rt::Lower(v);
  }

  SourceGlyph ReadChar(bool registry_unicode) {
    SourceGlyph g;
    const std::string glyph_name = Word(1);
    const long start = lines_.Number();
    bool have_bbx = false, have_encoding = false;
    while (true) {
      if (!Next())
        Fail("the file ends inside glyph \"" + glyph_name + "\" (from line " +
             std::to_string(start) + ")");
      const std::string key = Word(0);
      if (key == "ENCODING") {
        const long e = Number(1, -1, 0x10FFFF);
        if (e >= 0) {
          if (registry_unicode) g.chars.push_back(char32_t(e));
          else if (e <= 255) g.code = int(e);
        }
        // A code of the encoding this tool wrote the font from that has no character of its own.
        if (e < 0 && own_codes_ && words_.size() > 2) g.code = int(Number(2, 0, 255));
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
        ReadBitmap(g, glyph_name);
      } else if (key == "ENDCHAR") {
        if (!have_encoding) Fail("glyph \"" + glyph_name + "\" has no ENCODING");
        if (!have_bbx) Fail("glyph \"" + glyph_name + "\" has no BBX");
        return g;
      } else if (key == "STARTCHAR" || key == "ENDFONT") {
        Fail(key + " inside glyph \"" + glyph_name + "\" (ENDCHAR missing)");
      }
    }
  }

  void ReadBitmap(SourceGlyph& g, const std::string& glyph_name) {
    const int row_bytes = g.RowBytes();
    g.bits.assign(std::size_t(row_bytes) * std::size_t(g.height), 0);
    for (int y = 0; y < g.height; ++y) {
      if (!Next())
        Fail("the file ends in the BITMAP of glyph \"" + glyph_name + "\" after " +
             std::to_string(y) + " of " + std::to_string(g.height) + " rows");
      const std::string row = Word(0);
      if (row == "ENDCHAR")
        Fail("the BITMAP of glyph \"" + glyph_name + "\" has " + std::to_string(y) +
             " rows, its BBX says " + std::to_string(g.height));
      if (row.size() < std::size_t(2 * row_bytes))
        Fail("BITMAP row " + std::to_string(y + 1) + " of glyph \"" + glyph_name + "\" has " +
             std::to_string(row.size()) + " hex digits, a row " + std::to_string(g.width) +
             " pixels wide needs " + std::to_string(2 * row_bytes));
      for (int b = 0; b < row_bytes; ++b) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
          const char c = row[std::size_t(2 * b + k)];
          int d;
          if (c >= '0' && c <= '9') d = c - '0';
          else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
          else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
          else Fail("BITMAP row of glyph \"" + glyph_name + "\": \"" + row + "\" is not hex");
          v = v * 16 + d;
        }
        g.bits[std::size_t(y * row_bytes + b)] = uint8_t(v);
      }
    }
  }

  const std::string& name_;
  TextLines lines_;
  std::vector<std::string> words_;
  bool own_codes_ = false;  // the font names the encoding it was written from
};

// Pads with zeros to at least the given digits and never cuts: 0x41 with 4 gives "0041", 0x1F600
// gives "1F600".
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

SourceFont ReadBdf(const std::string& text, const std::string& name) {
  return BdfReader(text, name).Read();
}

std::string WriteBdf(const Font& f, Encoding e, int descent, const std::string& font_name,
                     Report& report) {
  std::vector<int> codes;
  // A code without a character (the font's own codes of a set not known, or cp850's § at 0x15
  // beside 0xF5) is written unencoded with its code (ENCODING -1 CODE): no character twice.
  long unencoded = 0;
  for (int code = f.First; code <= f.Last; ++code) {
    codes.push_back(code);
    if (e != Encoding::Unknown && !ToUnicode(e, code)) ++unencoded;
  }
  if (unencoded > 0)
    report.warnings.push_back(std::to_string(unencoded) + " codes have no character in " +
                              EncodingName(e) + " and are written unencoded (ENCODING -1 CODE)");
  const int w = f.Width, h = f.Height;
  const std::pair<std::string, std::string> charset =
      e == Encoding::Unknown ? XlfdCharset(e) : std::pair<std::string, std::string>{"ISO10646", "1"};
  // SWIDTH in 1/1000 of the point size at 75 dpi, the point size taken as the cell height.
  const long swidth = (long(w) * 72000 + long(h) * 75 / 2) / (long(h) * 75);
  std::string out;
  out += "STARTFONT 2.1\n";
  out += "FONT -FontEdit-" + XlfdField(font_name) + "-Medium-R-Normal--" + std::to_string(h) +
         "-" + std::to_string(h * 10) + "-75-75-C-" + std::to_string(w * 10) + "-" + charset.first + "-" + charset.second + "\n";
  out += "SIZE " + std::to_string(h) + " 75 75\n";
  out += "FONTBOUNDINGBOX " + std::to_string(w) + " " + std::to_string(h) + " 0 " +
         std::to_string(-descent) + "\n";
  const auto space = FromUnicode(e, U' ');
  const bool default_char = space && f.Holds(*space);
  out += "STARTPROPERTIES " + std::to_string(default_char ? 18 : 17) + "\n";
  out += "FOUNDRY \"FontEdit\"\n";
  out += "FAMILY_NAME \"" + XlfdField(font_name) + "\"\n";
  out += "WEIGHT_NAME \"Medium\"\n";
  out += "SLANT \"R\"\n";
  out += "SETWIDTH_NAME \"Normal\"\n";
  out += "ADD_STYLE_NAME \"\"\n";
  out += "POINT_SIZE " + std::to_string(h * 10) + "\n";
  out += "RESOLUTION_X 75\n";
  out += "RESOLUTION_Y 75\n";
  out += std::string(kEncodingProperty) + " \"" + EncodingName(e) + "\"\n";
  out += "FONT_ASCENT " + std::to_string(h - descent) + "\n";
  out += "FONT_DESCENT " + std::to_string(descent) + "\n";
  out += "PIXEL_SIZE " + std::to_string(h) + "\n";
  out += "SPACING \"C\"\n";
  out += "AVERAGE_WIDTH " + std::to_string(w * 10) + "\n";
  out += "CHARSET_REGISTRY \"" + charset.first + "\"\n";
  out += "CHARSET_ENCODING \"" + charset.second + "\"\n";
  if (default_char) out += "DEFAULT_CHAR 32\n";
  out += "ENDPROPERTIES\n";
  out += "CHARS " + std::to_string(codes.size()) + "\n";
  const int rb = f.RowBytes();
  for (int code : codes) {
    const auto cp = ToUnicode(e, code);
    if (e == Encoding::Unknown) out += "STARTCHAR code" + Hex(unsigned(code), 2) + "\nENCODING " + std::to_string(code) + "\n";
    else if (!cp) out += "STARTCHAR code" + Hex(unsigned(code), 2) + "\nENCODING -1 " + std::to_string(code) + "\n";
    else out += "STARTCHAR uni" + Hex(unsigned(*cp), 4) + "\nENCODING " + std::to_string(unsigned(*cp)) + "\n";
    out += "SWIDTH " + std::to_string(swidth) + " 0\n";
    out += "DWIDTH " + std::to_string(w) + " 0\n";
    out += "BBX " + std::to_string(w) + " " + std::to_string(h) + " 0 " +
           std::to_string(-descent) + "\n";
    out += "BITMAP\n";
    const std::vector<uint8_t> g = CleanGlyph(f, code);
    for (int y = 0; y < h; ++y) {
      for (int b = 0; b < rb; ++b) out += Hex(g[std::size_t(y * rb + b)], 2);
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
    .magic = [](const std::vector<uint8_t>& b) { return StartsWith(b, "STARTFONT"); },
    // Sources from elsewhere may cover all of Unicode, of which the editor takes 256 codes:
    // the largest such fonts in use (GNU Unifont as BDF or yaff, about 10 MB) fit.
    .max_input_bytes = 32 * kMiB,
    .read = [](const ReadRequest& in) { return Decoded::Of(ReadBdf(TakeText(in.bytes), in.path)); },
    .write = [](const Font& f, const WriteRequest& out) {
      out.Put(WriteBdf(f, out.encoding, GuessDescent(f, out.encoding), out.Stem(), out.report));
    },
};

}  // namespace formats
