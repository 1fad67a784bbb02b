// The X11 Portable Compiled Format.
//
// A table of contents (little-endian) names each table's type, format, size and offset; each
// table begins with its format word again (little-endian) and holds its data in the byte order
// the format says. The reader needs the properties (the character set), the metrics, the
// bitmaps and the encodings; accelerators, ink metrics, scalable widths and glyph names add
// nothing to the bitmaps.
#include "formats/pcf.h"

#include <algorithm>
#include <map>

#include "formats/bytes.h"

namespace formats {

namespace {

// The file's first four bytes, 01 66 63 70, read as a little-endian word, so the first byte ends
// up lowest.
constexpr uint32_t kMagic = 0x70636601;  // "\1fcp"
// Table types, one bit each. ReadToc keeps a type as the key of `tables_`, and Find looks up the
// whole value, not a mask.
constexpr uint32_t kProperties = 1u << 0;
constexpr uint32_t kMetrics = 1u << 2;
constexpr uint32_t kBitmaps = 1u << 3;
constexpr uint32_t kEncodings = 1u << 5;

// The upper 24 bits of a format word choose the table's layout; the low byte holds row padding
// (bits 0-1), byte order (bit 2), bit order (bit 3) and scan unit (bits 4-5). A word of 0x10E is
// thus layout 0x100, padding 4, both orders most significant first, unit 1.
constexpr uint32_t kFormatMask = 0xFFFFFF00u;
constexpr uint32_t kDefaultFormat = 0x000;
constexpr uint32_t kCompressedMetrics = 0x100;
constexpr uint32_t kInkBounds = 0x200;
constexpr uint32_t kByteMsb = 1u << 2;
constexpr uint32_t kBitMsb = 1u << 3;

constexpr uint32_t kMaxTables = 1024;
// Stands in an encodings slot whose code has no glyph.
constexpr uint32_t kNoGlyph = 0xFFFF;
constexpr long kMaxMetric = 4096;  // far beyond any bitmap font; keeps the sums small

// The fields stand in the order of the file's words after the type, which the braced
// initialization in ReadToc relies on. `offset` counts from the start of the file.
struct Toc {
  uint32_t format = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
};

// Reads one table from its start on, bounds-checked against it, in the byte order its format
// word says.
class Table {
 public:
  // The format word is little-endian whatever the table's order, so a first window reads it, and
  // `in_` is then opened in the order it names. This works because `format_` is declared before
  // `in_` and so is initialized first.
  Table(const std::vector<uint8_t>& b, const Toc& t, const std::string& name, const char* what)
      : format_(Window(b, t, name, what, ByteOrder::Little).U32(0)),
        in_(Window(b, t, name, what, (format_ & kByteMsb) != 0 ? ByteOrder::Big : ByteOrder::Little)),
        what_(what) {
    if (format_ != t.format)
      Fail(std::string("the ") + what_ + " table's format differs from the table of contents");
  }
  uint32_t Format() const { return format_; }
  uint32_t U32() { return Take(4); }
  // The signed reads go through the unsigned type of the same width, so that the top bit becomes
  // the sign: 0xFFFE read by S16 gives -2.
  int32_t S32() { return int32_t(Take(4)); }
  int16_t S16() { return int16_t(uint16_t(Take(2))); }
  uint16_t U16() { return uint16_t(Take(2)); }
  uint8_t U8() { return uint8_t(Take(1)); }
  void Skip(std::size_t n) {
    in_.Need(at_, n);
    at_ += n;
  }
  // The file offset of the next n bytes, left in place.
  std::size_t Span(std::size_t n) {
    // The caller gets an offset into the whole file, to index its bytes directly; it has to be
    // taken before `at_` moves past the span.
    in_.Need(at_, n);
    const std::size_t start = in_.FileOffset(at_);
    at_ += n;
    return start;
  }
  // Counts from the file are held against this before anything is sized by them, so a false count
  // cannot ask for more entries than the table has bytes for.
  std::size_t Left() const { return in_.Size() - at_; }
  [[noreturn]] void Fail(const std::string& what) const { in_.Fail(at_, what); }

 private:
  // Static, because the constructor calls it while the members are still being initialized.
  static ByteReader Window(const std::vector<uint8_t>& b, const Toc& t, const std::string& name,
                           const char* what, ByteOrder order) {
    return ByteReader(b, name, order, std::string("the ") + what + " table ends early", t.offset,
                      std::size_t(t.offset) + t.size);
  }
  uint32_t Take(int n) {
    const uint32_t v = in_.Number(at_, n);
    at_ += std::size_t(n);
    return v;
  }

  // Must stay above `in_`: members are initialized in the order of declaration, and `in_` takes
  // its byte order from this one.
  uint32_t format_;
  ByteReader in_;
  // Kept as a pointer, not copied: the text must outlive the Table. The callers pass string
  // literals.
  const char* what_;
  std::size_t at_ = 4;  // after the format word
};

// Distances from the glyph's origin on the baseline: the raster is right - left wide and ascent +
// descent high, and either side of a sum may be negative.
struct Metric {
  int left = 0, right = 0, advance = 0, ascent = 0, descent = 0;
};

// Mirrors the bits by swapping halves, then pairs, then neighbours: 0x01 becomes 0x10, 0x40 and at
// last 0x80.
uint8_t Reversed(uint8_t v) {
  v = uint8_t((v & 0xF0) >> 4 | (v & 0x0F) << 4);
  v = uint8_t((v & 0xCC) >> 2 | (v & 0x33) << 2);
  return uint8_t((v & 0xAA) >> 1 | (v & 0x55) << 1);
}

// Reads one font, and the order of steps in Read matters: ReadToc fills `tables_` for the lookups,
// ReadCharset sets the names its warning quotes, and ReadMetrics fixes the number of glyphs that
// the encodings and bitmaps are checked against. Bytes and name are held by reference and must
// outlive the reader.
class PcfReader {
 public:
  PcfReader(const std::vector<uint8_t>& b, const std::string& name)
      : b_(b), name_(name), file_(b, name, ByteOrder::Little, "the file ends early") {}

  SourceFont Read() {
    ReadToc();
    SourceFont font;
    font.name = name_;
    const Charset charset = ReadCharset();
    if (!charset.Known())
      font.warnings.push_back(UnknownCharsetWarning(name_, registry_, encoding_));
    font.declared = charset.page;
    const std::vector<Metric> metrics = ReadMetrics();
    // Indexed by glyph: the table maps codes to glyphs, and this turns it round, as several codes
    // may name one glyph.
    std::vector<std::vector<int>> codes(metrics.size());
    ReadEncodings(codes);
    ReadBitmaps(metrics, codes, charset, font);
    return font;
  }

 private:
  [[noreturn]] void Fail(std::size_t at, const std::string& what) const {
    throw Error(name_, long(at), what, true);
  }

  uint32_t Le32(std::size_t at) const { return file_.U32(at); }

  void ReadToc() {
    if (b_.size() < 8 || Le32(0) != kMagic) Fail(0, "not a PCF font (no \\1fcp magic number)");
    const uint32_t count = Le32(4);
    // An entry takes 16 bytes after the 8 of the header, so 8 tables need 136 bytes.
    if (count > kMaxTables || 8 + std::size_t(count) * 16 > b_.size())
      Fail(4, "the table of contents names " + std::to_string(count) +
                  " tables, more than the file holds");
    for (uint32_t i = 0; i < count; ++i) {
      const std::size_t at = 8 + std::size_t(i) * 16;
      const uint32_t type = Le32(at);
      Toc t{Le32(at + 4), Le32(at + 8), Le32(at + 12)};
      // Room for the format word is required, which also keeps the subtraction below from
      // wrapping. With 1000 bytes in the file, a table at 900 that states 200 is cut to 100.
      if (std::size_t(t.offset) + 4 > b_.size())
        Fail(at, "table " + std::to_string(i) + " lies outside the file");
      // bdftopcf states some tables larger than it writes them, the last one past the end of
      // the file: a table ends at the file's end at the latest.
      t.size = uint32_t(std::min<std::size_t>(t.size, b_.size() - t.offset));
      tables_.emplace(type, t);  // the first of a type counts
    }
  }

  const Toc* Find(uint32_t type) const {
    const auto it = tables_.find(type);
    return it == tables_.end() ? nullptr : &it->second;
  }

  Charset ReadCharset() {
    const Toc* t = Find(kProperties);
    if (!t) return CharsetFromXlfd("", "");
    Table p(b_, *t, name_, "properties");
    if ((p.Format() & kFormatMask) != kDefaultFormat) p.Fail("unknown properties format");
    const int32_t n = p.S32();
    // A property takes 9 bytes: name offset (4), string flag (1) and value (4).
    if (n < 0 || std::size_t(n) > p.Left() / 9) p.Fail("bad number of properties");
    struct Prop {
      uint32_t name;
      bool is_string;
      uint32_t value;
    };
    std::vector<Prop> props(static_cast<std::size_t>(n));
    for (Prop& pr : props) {
      pr.name = p.U32();
      pr.is_string = p.U8() != 0;
      pr.value = p.U32();
    }
    // Pads the records to a multiple of 4 bytes. As 9n and n leave the same remainder by 4, n is
    // enough: 5 properties take 45 bytes and 3 more are skipped.
    if (n % 4 != 0) p.Skip(std::size_t(4 - n % 4));
    const uint32_t strings_size = p.U32();
    if (strings_size > p.Left()) p.Fail("the property strings lie outside the table");
    const std::size_t strings = p.Span(strings_size);
    // A string runs to its NUL, or to the end of the string area where none comes first. Offsets
    // count from the start of that area.
    auto string_at = [&](uint32_t off) -> std::string {
      if (off >= strings_size) p.Fail("a property string lies outside the table");
      std::string s;
      for (std::size_t i = strings + off; i < strings + strings_size && b_[i] != 0; ++i)
        s += char(b_[i]);
      return s;
    };
    // A value is an offset into the strings only when the flag says so; otherwise it is a plain
    // number and must not be looked up. Of repeated properties the last one counts.
    for (const Prop& pr : props) {
      const std::string key = string_at(pr.name);
      if (key == "CHARSET_REGISTRY" && pr.is_string) registry_ = string_at(pr.value);
      if (key == "CHARSET_ENCODING" && pr.is_string) encoding_ = string_at(pr.value);
    }
    return CharsetFromXlfd(registry_, encoding_);
  }

  std::vector<Metric> ReadMetrics() {
    const Toc* t = Find(kMetrics);
    if (!t) Fail(0, "the font has no metrics table");
    Table m(b_, *t, name_, "metrics");
    std::vector<Metric> out;
    const uint32_t kind = m.Format() & kFormatMask;
    // Compressed metrics are unsigned bytes with 0x80 added, five a glyph: 0x85 stands for 5, 0x7E
    // for -2.
    if (kind == kCompressedMetrics) {
      const int count = m.U16();
      if (std::size_t(count) > m.Left() / 5) m.Fail("more metrics than the table holds");
      out.resize(std::size_t(count));
      for (Metric& x : out) {
        x.left = m.U8() - 0x80;
        x.right = m.U8() - 0x80;
        x.advance = m.U8() - 0x80;
        x.ascent = m.U8() - 0x80;
        x.descent = m.U8() - 0x80;
      }
    } else if (kind == kDefaultFormat || kind == kInkBounds) {
      const int32_t count = m.S32();
      // Six 16-bit values a glyph, 12 bytes, the attributes included.
      if (count < 0 || std::size_t(count) > m.Left() / 12) m.Fail("more metrics than the table holds");
      out.resize(std::size_t(count));
      for (Metric& x : out) {
        x.left = m.S16();
        x.right = m.S16();
        x.advance = m.S16();
        x.ascent = m.S16();
        x.descent = m.S16();
        m.U16();  // attributes
      }
    } else {
      m.Fail("unknown metrics format");
    }
    for (const Metric& x : out) {
      // An empty raster is allowed, a negative one is not; ReadBitmaps relies on this when it
      // turns width and height into sizes.
      const long w = long(x.right) - x.left, h = long(x.ascent) + x.descent;
      if (w < 0 || h < 0 || w > kMaxMetric || h > kMaxMetric)
        m.Fail("a glyph's metrics give a raster of " + std::to_string(w) + "x" +
               std::to_string(h));
    }
    return out;
  }

  void ReadEncodings(std::vector<std::vector<int>>& codes) {
    const Toc* t = Find(kEncodings);
    if (!t) Fail(0, "the font has no encodings table");
    Table e(b_, *t, name_, "encodings");
    if ((e.Format() & kFormatMask) != kDefaultFormat) e.Fail("unknown encodings format");
    const int first_col = e.S16(), last_col = e.S16();
    const int first_row = e.S16(), last_row = e.S16();
    e.S16();  // the default character
    if (first_col < 0 || last_col > 255 || first_row < 0 || last_row > 255 ||
        first_col > last_col || first_row > last_row)
      e.Fail("the encodings table's codes lie outside 0..255 a byte");
    // The table has a slot for each code of the rectangle, row by row, so slots without a glyph
    // must be read too. The row is the high byte: row 4, column 16 is code 1040. Fonts with
    // one-byte codes have row 0 alone.
    for (int row = first_row; row <= last_row; ++row)
      for (int col = first_col; col <= last_col; ++col) {
        const uint32_t glyph = e.U16();
        if (glyph == kNoGlyph) continue;
        if (glyph >= codes.size())
          e.Fail("code " + std::to_string(row * 256 + col) + " names glyph " +
                 std::to_string(glyph) + " of " + std::to_string(codes.size()));
        codes[glyph].push_back(row * 256 + col);
      }
  }

  void ReadBitmaps(const std::vector<Metric>& metrics, const std::vector<std::vector<int>>& codes,
                   const Charset& charset, SourceFont& font) {
    const Toc* t = Find(kBitmaps);
    if (!t) Fail(0, "the font has no bitmaps table");
    Table bm(b_, *t, name_, "bitmaps");
    const uint32_t format = bm.Format();
    if ((format & kFormatMask) != kDefaultFormat) bm.Fail("unknown bitmaps format");
    // Both are stored as powers of two: bits 0-1 holding 2 mean rows padded to 4 bytes. A unit
    // field of 3 would mean 8 bytes and is refused.
    const std::size_t pad = std::size_t(1) << (format & 3);
    const std::size_t unit = std::size_t(1) << ((format >> 4) & 3);
    if (unit > 4) bm.Fail("scan unit of " + std::to_string(unit) + " bytes");
    const int32_t count = bm.S32();
    // Metrics, offsets and codes share one glyph index, so the counts must agree.
    if (count < 0 || std::size_t(count) != metrics.size())
      bm.Fail("the bitmaps table has " + std::to_string(count) + " glyphs, the metrics " +
              std::to_string(metrics.size()));
    if (std::size_t(count) > bm.Left() / 4) bm.Fail("more glyph offsets than the table holds");
    std::vector<uint32_t> offsets(static_cast<std::size_t>(count));
    for (uint32_t& o : offsets) o = bm.U32();
    // The table states the data's size for each of the four paddings; the one for this font's own
    // padding measures the bytes that follow.
    uint32_t sizes[4];
    for (uint32_t& s : sizes) s = bm.U32();
    const uint32_t data_size = sizes[format & 3];
    if (data_size > bm.Left()) bm.Fail("the glyph data lie outside the table");
    const std::size_t data_at = bm.Span(data_size);

    // Into the editor's order: bit 7 the leftmost pixel, the leftmost byte first.
    std::vector<uint8_t> data(b_.begin() + std::ptrdiff_t(data_at),
                              b_.begin() + std::ptrdiff_t(data_at + data_size));
    const bool bit_msb = (format & kBitMsb) != 0, byte_msb = (format & kByteMsb) != 0;
    // Where bit and byte order agree, mirroring the bits (or nothing) is enough. Where they
    // differ, the bytes of each scan unit also stand in reverse: with units of 4, A B C D becomes
    // D C B A. One-byte units have nothing to swap.
    if (!bit_msb)
      for (uint8_t& v : data) v = Reversed(v);
    if (bit_msb != byte_msb && unit > 1)
      for (std::size_t i = 0; i + unit <= data.size(); i += unit)
        std::reverse(data.begin() + std::ptrdiff_t(i), data.begin() + std::ptrdiff_t(i + unit));

    for (std::size_t i = 0; i < metrics.size(); ++i) {
      // A glyph that no code names could not be reached as a character and is left out.
      if (codes[i].empty()) continue;
      const Metric& m = metrics[i];
      SourceGlyph g;
      for (int code : codes[i]) {
        // In a Unicode font each code is a character. Otherwise codes are single bytes: the first
        // becomes the glyph's code, the others go to `more_codes`, and those above 255 are
        // dropped, which can leave the glyph with none.
        if (charset.unicode) g.chars.push_back(char32_t(code));
        else if (code > 255) continue;
        else if (g.code < 0) g.code = code;
        else g.more_codes.push_back(code);
      }
      if (g.chars.empty() && g.code < 0) continue;
      g.width = m.right - m.left;
      g.height = m.ascent + m.descent;
      g.left = m.left;
      // Descent counts downwards and `bottom` upwards: a descent of 2 puts the raster's lowest
      // edge at -2.
      g.bottom = -m.descent;
      g.advance = m.advance;
      // The row's length in the file, rounded up to the padding: with 4-byte padding, 9 pixels
      // take 4 bytes and 33 take 8.
      const std::size_t row_in = (std::size_t(g.width) + pad * 8 - 1) / (pad * 8) * pad;
      const std::size_t row_out = std::size_t(g.RowBytes());
      const std::size_t need = row_in * std::size_t(g.height);
      // Compared by subtraction after the offset is checked, so that a huge offset cannot wrap the
      // sum round.
      if (offsets[i] > data.size() || need > data.size() - offsets[i])
        Fail(data_at + offsets[i], "glyph " + std::to_string(i) + "'s bitmap lies outside the glyph data");
      // Glyphs may share their bytes: the font's memory, not the file's size, bounds them.
      SourceGlyph& added = font.AddBlank(std::move(g), long(data_at + offsets[i]), true);
      // The rows differ in length on the two sides, so they are copied one at a time, each without
      // its padding.
      for (int y = 0; y < added.height; ++y)
        std::copy_n(data.begin() + std::ptrdiff_t(offsets[i] + std::size_t(y) * row_in), row_out,
                    added.bits.begin() + std::ptrdiff_t(std::size_t(y) * row_out));
    }
  }

  const std::vector<uint8_t>& b_;
  const std::string& name_;
  const ByteReader file_;  // the table of contents
  std::map<uint32_t, Toc> tables_;
  std::string registry_, encoding_;
};

}  // namespace

SourceFont ReadPcf(const std::vector<uint8_t>& bytes, const std::string& name) {
  return PcfReader(bytes, name).Read();
}

constexpr std::string_view kPcfExtensions[] = {"pcf"};
// The magic literal is in two pieces because a hex escape takes as many hex digits as follow:
// written in one, the "fc" would become part of \x01.
constinit const Format kPcfFormat{
    .name = "pcf",
    .extensions = kPcfExtensions,
    .listed = ".pcf",
    .described = ".pcf (X11's compiled fonts)",
    .magic = [](const std::vector<uint8_t>& b) { return StartsWith(b, "\x01" "fcp"); },
    // GNU Unifont's 57,000 glyphs of 16 x 16 take about 4 MB as PCF.
    .max_input_bytes = 32 * kMiB,
    .read = [](const ReadRequest& in) { return Decoded::Of(ReadPcf(in.bytes, in.path)); },
};

}  // namespace formats
