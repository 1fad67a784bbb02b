// The text form of a font: reader and writer.
#include "formats/text.h"

#include <array>
#include <cstdio>
#include <optional>

#include "formats/textlines.h"

namespace formats {

namespace {

// Masks to the low byte, so the result has exactly two upper-case digits: 10 gives "0x0A".
// HexDigit reads the same upper-case form back.
std::string Hex2(int code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", unsigned(code) & 0xFFu);
  return buf;
}

// An empty line counts as blank too, since the search then finds nothing. A carriage return does
// not.
bool Blank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// A line quoted in a message, cut so that a long row does not flood the terminal.
std::string Quote(std::string_view line) {
  constexpr std::size_t kMax = 40;
  std::string q(line.substr(0, kMax));
  if (line.size() > kMax) q += "...";
  return "\"" + q + "\"";
}

// Decodes each sequence and checks the resulting code point, since the bit patterns alone would
// let bad forms through. The bytes C0 80 have a valid shape but decode to 0, below the 0x80
// minimum for two bytes, and are refused.
bool ValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07u;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra, so this refuses a sequence cut off by the end
    // of the line before the loop reads past it.
    if (i + std::size_t(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + std::size_t(k)]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    constexpr std::array<char32_t, 4> kMin = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[std::size_t(extra)] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += std::size_t(extra) + 1;
  }
  return true;
}

// The views point into `text`, which must outlive them. An LF at the very end adds no empty line:
// "a\n" gives one line, "a\n\n" gives two.
std::vector<std::string_view> SplitLines(std::string_view text, const std::string& name) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();  // a last line without LF as it is
    if (end - start > kMaxLineBytes) RefuseLongLine(name, long(lines.size()) + 1);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The order matters: header_ is indexed the same way, Start takes 0 to 3 as width, height, first
// and last, and ReadHeaderLine gives the first two a lower bound of 1.
constexpr std::array<const char*, 4> kKeys = {"width", "height", "first", "last"};

// The line number is kept so that a later error, such as a repeated key or last below first, can
// point back to where the value was set.
struct HeaderValue {
  std::optional<int> value;
  long line = 0;
};

class TextReader {
 public:
  TextReader(std::string_view text, const std::string& name)
      : name_(name), lines_(SplitLines(text, name)) {}

  // Header lines may come in any order, and the first code line closes the header. ReadGlyph
  // consumes a whole glyph and returns the index to go on from. Call this once only, as it moves
  // the font out.
  Font Read() {
    std::size_t i = 0;
    while (i < lines_.size()) {
      const std::string_view line = lines_[i];
      CheckLine(i);
      if (Blank(line)) {
        ++i;
      } else if (line.starts_with("# ")) {
        // Comments are kept with their "# ", so WriteText can put them back unchanged. Those after
        // the first glyph are accepted but dropped.
        if (!started_) font_.Comments.emplace_back(line);
        ++i;
      } else if (line.starts_with("#")) {
        Fail(i, "a comment line starts with \"# \" (hash, space)");
      } else if (line.starts_with("code")) {
        // Matches without the space, so that a malformed code line gets ParseCodeLine's message
        // rather than "unrecognised line".
        i = ReadGlyph(i);
      } else if (!ReadHeaderLine(i)) {
        Fail(i, "unrecognised line " + Quote(line));
      } else {
        ++i;
      }
    }
    const long last_line = long(lines_.empty() ? 1 : lines_.size());
    // With no glyph in the file, header errors are still reported first, and next_ is set for the
    // two checks below.
    if (!started_) Start(last_line);
    if (next_ == font_.First)
      throw Error(name_, last_line,
                  "the file has no glyphs (codes " + Hex2(font_.First) + ".." +
                      Hex2(font_.Last) + " expected)");
    if (next_ <= font_.Last)
      throw Error(name_, last_line,
                  "the glyphs end before " + Hex2(next_) + "; codes " + Hex2(next_) + ".." +
                      Hex2(font_.Last) + " are missing");
    return std::move(font_);
  }

 private:
  [[noreturn]] void Fail(std::size_t index, const std::string& what) const {
    throw Error(name_, long(index) + 1, what);
  }

  void CheckLine(std::size_t index) const {
    const std::string_view line = lines_[index];
    if (line.find('\r') != std::string_view::npos)
      Fail(index, "carriage return in the line (line ends must be LF only)");
    if (!ValidUtf8(line)) Fail(index, "the line is not valid UTF-8");
  }

  // "width N" and the like; false when the line is none of them.
  bool ReadHeaderLine(std::size_t index) {
    const std::string_view line = lines_[index];
    for (std::size_t k = 0; k < kKeys.size(); ++k) {
      const std::string_view key = kKeys[k];
      if (!line.starts_with(key) || line.size() == key.size() || line[key.size()] != ' ')
        continue;
      const std::string_view digits = line.substr(key.size() + 1);
      // Nine digits at most keeps std::stoi within int: 999999999 fits, and the range check below
      // then refuses it with a proper message.
      if (digits.empty() || digits.size() > 9 ||
          digits.find_first_not_of("0123456789") != std::string_view::npos)
        Fail(index, std::string(key) + " takes a decimal number, not " + Quote(digits));
      if (started_) Fail(index, std::string(key) + " line after the first glyph");
      HeaderValue& h = header_[k];
      if (h.value)
        Fail(index, "second " + std::string(key) + " line (the first is line " +
                        std::to_string(h.line) + ")");
      const int v = std::stoi(std::string(digits));
      // Width and height start at 1, while first and last are codes and may be 0.
      const int lo = k < 2 ? 1 : 0;
      if (v < lo || v > 255)
        Fail(index, std::string(key) + " " + std::to_string(v) + " is outside " +
                        std::to_string(lo) + "..255");
      h.value = v;
      h.line = long(index) + 1;
      return true;
    }
    return false;
  }

  // At the first glyph (or the end of a file without one): the header is complete and sane.
  void Start(long line) {
    for (std::size_t k = 0; k < kKeys.size(); ++k)
      if (!header_[k].value)
        throw Error(name_, line,
                    std::string("the header line \"") + kKeys[k] + " N\" is missing");
    const int first = *header_[2].value;
    const int last = *header_[3].value;
    if (last < first)
      throw Error(name_, header_[3].line,
                  "last " + std::to_string(last) + " is below first " + std::to_string(first));
    // MakeFont gives a new font, so the comments gathered so far are moved into it before it
    // replaces font_.
    font_ = [&] {
      Font f = MakeFont(*header_[0].value, *header_[1].value, first, last);
      f.Comments = std::move(font_.Comments);
      return f;
    }();
    next_ = first;
    started_ = true;
  }

  static std::optional<int> HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
  }

  int ParseCodeLine(std::size_t index, std::string& label) const {
    const std::string_view line = lines_[index];
    std::optional<int> hi, lo;
    // The prefix takes seven characters, so the digits are at 7 and 8, and the length check guards
    // both reads. For "code 0x41" they are 4 and 1, giving 65.
    if (line.starts_with("code 0x") && line.size() >= 9) {
      hi = HexDigit(line[7]);
      lo = HexDigit(line[8]);
    }
    // A third hex digit, as in "code 0x410", is refused here instead of being reported as a
    // missing label separator.
    if (!hi || !lo || (line.size() > 9 && HexDigit(line[9])))
      Fail(index, "a glyph starts with \"code 0xNN\" (two upper-case hex digits), not " +
                      Quote(line));
    if (line.size() > 9) {
      if (!line.substr(9).starts_with("  "))
        Fail(index, "two spaces separate the code from its label");
      // The two spaces just checked fill positions 9 and 10, so the label starts at 11 and may be
      // empty.
      label = std::string(line.substr(11));
    }
    return *hi * 16 + *lo;
  }

  std::size_t ReadGlyph(std::size_t index) {
    std::string label;
    const int code = ParseCodeLine(index, label);
    // Must come before the checks below: until Start has run, next_ and the font's size and range
    // are not set from the header.
    if (!started_) Start(long(index) + 1);
    if (next_ > font_.Last)
      Fail(index, "code " + Hex2(code) + " after the last glyph " + Hex2(font_.Last));
    // Codes must run from first to last without gaps. If 0x42 is expected, 0x41 is repeated or out
    // of order, and 0x43 means 0x42 is missing.
    if (code != next_) {
      if (code < next_)
        Fail(index, "code " + Hex2(code) + " repeated or out of order (expected " +
                        Hex2(next_) + ")");
      Fail(index, "code " + Hex2(code) + " out of order: " + Hex2(next_) + " is missing");
    }
    const int height = font_.Height;
    const int width = font_.Width;
    for (int y = 0; y < height; ++y) {
      const std::size_t at = index + 1 + std::size_t(y);
      const std::string rows_so_far = std::to_string(y) + (y == 1 ? " row" : " rows");
      if (at >= lines_.size())
        Fail(lines_.size() - 1, "the file ends in glyph " + Hex2(code) + " after " +
                                    rows_so_far + " of " + std::to_string(height));
      CheckLine(at);
      const std::string_view row = lines_[at];
      // Tested before the width, so that a glyph with too few rows is reported as such and not as
      // a row of the wrong length.
      if (Blank(row) || row.starts_with("code "))
        Fail(at, "glyph " + Hex2(code) + " has " + rows_so_far + ", expected " +
                     std::to_string(height));
      if (row.size() != std::size_t(width))
        Fail(at, "row " + std::to_string(y + 1) + " of glyph " + Hex2(code) + " has " +
                     std::to_string(row.size()) + " characters, expected " +
                     std::to_string(width));
      for (int x = 0; x < width; ++x) {
        const char c = row[std::size_t(x)];
        if (c != '#' && c != '.')
          Fail(at, "row " + std::to_string(y + 1) + " of glyph " + Hex2(code) + ": " +
                       Quote(std::string_view(&row[std::size_t(x)], 1)) + " at column " +
                       std::to_string(x + 1) + " (only '#' and '.' draw pixels)");
        font_.SetPixel(code, x, y, c == '#');
      }
    }
    // The index of the separating line is returned unconsumed, and Read skips it as blank. The
    // last glyph may end the file without one.
    const std::size_t after = index + 1 + std::size_t(height);
    if (after < lines_.size() && !Blank(lines_[after]))
      Fail(after, "a blank line must follow the " + std::to_string(height) +
                      " rows of glyph " + Hex2(code) + " (a row too many?)");
    // Pushed even when empty, so that the label's position stays equal to the code minus First.
    font_.Labels.push_back(std::move(label));
    ++next_;
    return after;
  }

  // A reference, and lines_ holds views, so both constructor arguments must outlive the reader.
  const std::string& name_;
  std::vector<std::string_view> lines_;
  std::array<HeaderValue, 4> header_{};
  Font font_;
  bool started_ = false;
  int next_ = 0;
};

}  // namespace

Font ReadText(std::string_view text, const std::string& name) {
  Font f = TextReader(text, name).Read();
  // Keep no labels at all rather than a list of empty ones.
  bool any = false;
  for (const std::string& l : f.Labels) any = any || !l.empty();
  if (!any) f.Labels.clear();
  return f;
}

// Writes what TextReader accepts, including the blank line it requires between glyphs.
std::string WriteText(const Font& f) {
  std::string out;
  for (const std::string& c : f.Comments) out += c + "\n";
  out += "width " + std::to_string(f.Width) + "\n";
  out += "height " + std::to_string(f.Height) + "\n";
  out += "first " + std::to_string(f.First) + "\n";
  out += "last " + std::to_string(f.Last) + "\n\n";
  for (int code = f.First; code <= f.Last; ++code) {
    out += "code " + Hex2(code);
    if (const std::string& label = f.Label(code); !label.empty()) out += "  " + label;
    out += "\n";
    for (int y = 0; y < f.Height; ++y) {
      for (int x = 0; x < f.Width; ++x) out += f.Pixel(code, x, y) ? '#' : '.';
      out += "\n";
    }
    out += "\n";
  }
  return out;
}

// A font with a label for each code keeps them. Otherwise the whole list is rebuilt from the
// encoding, on a copy because `f` is const. This covers fonts whose empty labels ReadText cleared.
std::string WriteTxt(const Font& f, Encoding e) {
  if (f.Labels.size() == std::size_t(f.Count())) return WriteText(f);
  Font labelled = f;
  labelled.Labels.clear();
  for (int code = f.First; code <= f.Last; ++code) {
    const auto cp = ToUnicode(e, code);
    // A code the encoding does not map gets an empty label, which holds its place in the list and
    // is left out by WriteText.
    labelled.Labels.push_back(cp ? UnicodeLabel(*cp) : "");
  }
  return WriteText(labelled);
}

constexpr std::string_view kTextExtensions[] = {"txt"};
// constinit has the compiler insist on constant initialisation, so the descriptor is ready before
// any dynamic initialiser runs. The lambdas capture nothing and only adapt ReadText and WriteTxt
// to the request types.
constinit const Format kTextFormat{
    .name = "txt",
    .extensions = kTextExtensions,
    .listed = ".txt",
    .described = ".txt (the text form of the bundled fonts)",
    // The text form of the largest font the editor holds (262,080 pixels, a character each,
    // with its row ends, code lines and labels) is under 1 MiB.
    .max_input_bytes = 4 * kMiB,
    .read = [](const ReadRequest& in) { return Decoded::Of(ReadText(TakeText(in.bytes), in.path)); },
    .write = [](const Font& f, const WriteRequest& out) { out.Put(WriteTxt(f, out.encoding)); },
    .names_encoding = false,
};

}  // namespace formats
