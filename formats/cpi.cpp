// DOS .cpi and kbd's .cp code page files.
#include "formats/cpi.h"

#include <algorithm>

#include "console/machine/bitrows.h"
#include "formats/bytes.h"

namespace formats {

namespace {

// Turns the bytes of a code page file into a SourceFont holding one font. ReadCpi walks a chain of
// entries and ReadCp takes a single one, but both hand the font headers to ReadFonts, which checks
// the sizes and records file offsets without copying glyphs. Choose then settles the code page and
// the height, and copies the bits of that one font. Its reads, and those of Descent, lean on the
// bounds ReadFonts has checked, so a CpFont has to come from there. The Format records at the end
// connect the readers to the conversion's options.
constexpr std::size_t kEntryHeader = 28;  // a code page entry's header
constexpr std::size_t kInfoHeader = 6;    // the fonts' header that follows it
constexpr std::size_t kFontHeader = 6;
constexpr unsigned kScreen = 1;
// More than any real file holds (EGA.CPI has six), so that a damaged count cannot loop long.
constexpr unsigned kMaxPages = 256;
constexpr unsigned kMaxFonts = 64;

struct CpFont {
  int height = 0, width = 0;
  unsigned chars = 0;
  // Glyphs follow one another in code order, so glyph c starts at bits + c * height * (bytes a
  // row).
  std::size_t bits = 0;  // file offset of the glyphs
};

struct CodePage {
  int number = 0;
  std::vector<CpFont> fonts;
};

ByteReader Reader(const std::vector<uint8_t>& b, const std::string& name) {
  return ByteReader(b, name, ByteOrder::Little, "the file ends early");
}

// The fonts of a code page whose font header lies at `info`.
std::vector<CpFont> ReadFonts(const ByteReader& b, std::size_t info) {
  const unsigned count = b.U16(info + 2);
  if (count > kMaxFonts) b.Fail(info + 2, std::to_string(count) + " fonts in one code page");
  std::vector<CpFont> fonts;
  std::size_t at = info + kInfoHeader;
  for (unsigned i = 0; i < count; ++i) {
    CpFont f;
    f.height = b.U8(at);
    f.width = b.U8(at + 1);
    f.chars = b.U16(at + 4);
    // A zero in either would make the byte count below 0, whatever number of glyphs the header
    // states.
    if (f.height < 1 || f.width < 1) b.Fail(at, "a font of " + std::to_string(f.width) + " x " + std::to_string(f.height) + " pixels");
    f.bits = at + kFontHeader;
    const std::size_t bytes = std::size_t(f.chars) * std::size_t(f.height) * std::size_t(machine::RowBytesFor(f.width));
    // The whole block is checked before the font is kept, so that Descent and Choose can index any
    // glyph below chars.
    b.Need(f.bits, bytes, "the glyphs of the font " + std::to_string(f.height) + " pixels high end early");
    fonts.push_back(f);
    // No offset leads to the next font: its header starts where these glyphs end. A font of 256
    // glyphs, 8 x 16, takes 256 * 16 * 1 = 4096 bytes, so the next header is 6 + 4096 = 4102 bytes
    // after this one.
    at = f.bits + bytes;
  }
  return fonts;
}

// Rows below the baseline: below the lowest row the capitals H E I L T ink (their codes are
// ASCII's in every DOS code page); none inked, none.
int Descent(const ByteReader& b, const CpFont& f) {
  const std::size_t row_bytes = std::size_t(machine::RowBytesFor(f.width));
  int lowest = -1;
  for (const char c : {'H', 'E', 'I', 'L', 'T'}) {
    // A font may state fewer glyphs than these codes need; a capital beyond its end is passed
    // over.
    if (unsigned(c) >= f.chars) continue;
    const std::size_t glyph = f.bits + std::size_t(c) * std::size_t(f.height) * row_bytes;
    // The scan goes up from the bottom row and stops above the lowest ink found so far, so a later
    // capital can only move the line down. Setting lowest to y also ends the loop, as the next y
    // is below it.
    for (int y = f.height - 1; y > lowest; --y) {
      bool ink = false;
      for (std::size_t k = 0; k < row_bytes && !ink; ++k) ink = b.U8(glyph + std::size_t(y) * row_bytes + k) != 0;
      if (ink) lowest = y;
    }
  }
  // With 16 rows and the lowest ink in row 11, counted from 0 at the top, 16 - 1 - 11 = 4 rows lie
  // below the baseline.
  return lowest < 0 ? 0 : f.height - 1 - lowest;
}

SourceFont Choose(const ByteReader& b, const std::vector<CodePage>& pages, std::optional<int> page,
                  std::optional<int> size, const std::string& kind) {
  const std::string& name = b.Name();
  if (pages.empty()) throw Error(name, -1, "the " + kind + " holds no screen font");
  std::string numbers;
  for (const CodePage& p : pages) numbers += (numbers.empty() ? "" : ", ") + std::to_string(p.number);
  // With no page asked for nothing matches, and the first page in the file is taken. If two
  // entries have the same number, the earlier one wins.
  const auto by_number = std::find_if(pages.begin(), pages.end(), [&](const CodePage& p) { return page && p.number == *page; });
  const CodePage& cp = by_number != pages.end() ? *by_number : pages.front();
  SourceFont src;
  src.name = name;
  if (pages.size() > 1 && by_number == pages.end())
    src.warnings.push_back(name + ": the " + kind + " holds code pages " + numbers + "; read " +
                           std::to_string(cp.number) + " (--encoding cpN for another)");
  // Has to come before the sort and front() below, which need at least one font.
  if (cp.fonts.empty()) throw Error(name, -1, "code page " + std::to_string(cp.number) + " holds no font");
  std::vector<CpFont> fonts = cp.fonts;
  // Sorts a copy, so the smallest font comes first and the warnings list heights in rising order.
  // Being stable, it leaves fonts of equal height in file order, and the earlier one is chosen.
  std::stable_sort(fonts.begin(), fonts.end(), [](const CpFont& x, const CpFont& y) { return x.height < y.height; });
  std::string heights;
  for (const CpFont& f : fonts) heights += (heights.empty() ? "" : ", ") + std::to_string(f.height);
  const CpFont* chosen = &fonts.front();
  if (size) {
    const auto it = std::find_if(fonts.begin(), fonts.end(), [&](const CpFont& f) { return f.height == *size; });
    if (it == fonts.end())
      throw Error(name, -1, "code page " + std::to_string(cp.number) + " has no font " + std::to_string(*size) +
                                " pixels high (it has " + heights + ")");
    chosen = &*it;
  } else if (fonts.size() > 1) {
    src.warnings.push_back(name + ": code page " + std::to_string(cp.number) + " holds fonts " + heights +
                           " pixels high; read the " + std::to_string(chosen->height) + " (--size N for another)");
  }
  // A page the tool has no table for is still read: Unknown lets Assemble keep the codes as they
  // are when no other encoding is asked for.
  src.declared = EncodingFromName("cp" + std::to_string(cp.number)).value_or(Encoding::Unknown);
  if (src.declared == Encoding::Unknown)
    src.warnings.push_back(UnknownCharsetWarning(name, "code page", std::to_string(cp.number)));

  const CpFont& f = *chosen;
  const int descent = Descent(b, f);
  const std::size_t row_bytes = std::size_t(machine::RowBytesFor(f.width));
  const std::size_t glyph_bytes = std::size_t(f.height) * row_bytes;
  // The header's count is 16 bits and may pass 256; glyphs beyond code 255 are not read.
  const unsigned count = std::min(f.chars, 256u);  // the codes of one byte
  src.Expect(count, glyph_bytes, long(f.bits), true);
  for (unsigned code = 0; code < count; ++code) {
    SourceGlyph g;
    g.code = int(code);
    g.width = f.width;
    g.height = f.height;
    // The raster's bottom edge is measured upwards from the baseline, hence the minus: a descent
    // of 4 in 16 rows puts the edges at -4 and 12, from which Assemble gets a Descent of 4 again.
    g.bottom = -descent;
    g.advance = f.width;
    const std::size_t at = f.bits + code * glyph_bytes;
    g.bits.assign(b.File().begin() + std::ptrdiff_t(b.FileOffset(at)),
                  b.File().begin() + std::ptrdiff_t(b.FileOffset(at + glyph_bytes)));
    src.Add(std::move(g), long(at), true);
  }
  return src;
}

bool IsCpi(const std::vector<uint8_t>& b) {
  // The literals are split because F and D are hex digits and would otherwise be read as part of
  // the escape. DRFONT is claimed too, so that ReadCpi can refuse it with a message of its own.
  return StartsWith(b, "\xFF" "FONT   ") || StartsWith(b, "\xFF" "FONT.NT") || StartsWith(b, "\x7F" "DRFONT ");
}

}  // namespace

SourceFont ReadCpi(const std::vector<uint8_t>& bytes, const std::string& name, std::optional<int> page,
                   std::optional<int> size) {
  const ByteReader b = Reader(bytes, name);
  if (StartsWith(bytes, "\x7F" "DRFONT "))
    b.Fail(0, "DR-DOS's DRFONT .cpi (glyphs shared between code pages) is not read; MS-DOS's FONT is");
  if (!IsCpi(bytes)) b.Fail(0, "not a .cpi (no \\xFF\"FONT\" at its start)");
  // Windows NT's files count the offsets of each entry from the entry itself.
  const bool relative = StartsWith(bytes, "\xFF" "FONT.NT");
  const std::size_t info = b.U32(19);
  const unsigned count = b.U16(info);
  if (count > kMaxPages) b.Fail(info, std::to_string(count) + " code pages");
  std::vector<CodePage> pages;
  std::size_t entry = info + 2;
  for (unsigned i = 0; i < count; ++i) {
    // Lengths from 26 up are accepted, two less than the full header; the fields read below end at
    // byte 28 all the same.
    if (b.U16(entry) < kEntryHeader - 2) b.Fail(entry, "a code page entry of " + std::to_string(b.U16(entry)) + " bytes");
    const uint32_t next = b.U32(entry + 2);
    const unsigned device = b.U16(entry + 6);
    const std::size_t fonts = relative ? entry + b.U32(entry + 24) : b.U32(entry + 24);
    // Entries for other devices are skipped without looking at their fonts. The fonts of each
    // screen entry are checked, chosen or not, so a bad size in one refuses the file.
    if (device == kScreen) pages.push_back({b.U16(entry + 16), ReadFonts(b, fonts)});
    // The last entry's link is not looked at, so it may hold 0 or anything else.
    if (i + 1 == count) break;
    const std::size_t following = relative ? entry + next : next;
    // Absolute offsets have to rise from entry to entry, which rules out a loop. A relative one is
    // unsigned and counts forward, so only 0 would stay on the same entry.
    if (following <= entry && !relative) b.Fail(entry + 2, "the code page entries run in a circle");
    if (relative && next == 0) b.Fail(entry + 2, "the code page entries run in a circle");
    entry = following;
  }
  return Choose(b, pages, page, size, ".cpi");
}

SourceFont ReadCp(const std::vector<uint8_t>& bytes, const std::string& name, std::optional<int> page,
                  std::optional<int> size) {
  // One code page entry, its fonts right after it: the offsets it states are those of the .cpi
  // it was cut from, so they are not followed.
  const ByteReader b = Reader(bytes, name);
  const std::size_t header = b.U16(0);
  // Stricter than ReadCpi, because the fonts are taken to start right at byte 28.
  if (header != kEntryHeader) b.Fail(0, "not a .cp file (its code page entry is " + std::to_string(header) + " bytes, not 28)");
  if (b.U16(6) != kScreen) b.Fail(6, "the code page is for a printer, not the screen");
  std::vector<CodePage> pages = {{b.U16(16), ReadFonts(b, kEntryHeader)}};
  return Choose(b, pages, page, size, ".cp");
}

namespace {

// The code page --encoding names (cp850: 850).
std::optional<int> PageAskedFor(const Options& opt) {
  if (!opt.encoding) return std::nullopt;
  const std::string n = EncodingName(*opt.encoding);
  // Other names, such as latin1 or koi8-r, give no page number: the first page is read, and
  // Assemble takes its glyphs to that encoding through their characters.
  if (!n.starts_with("cp")) return std::nullopt;
  return std::stoi(n.substr(2));
}

}  // namespace

constexpr std::string_view kCpiExtensions[] = {"cpi"};
constinit const Format kCpiFormat{
    .name = "cpi",
    .extensions = kCpiExtensions,
    .listed = ".cpi",
    .described = ".cpi (DOS code pages)",
    .magic = IsCpi,
    // EGA.CPI and its kind are some 60 KB; the offsets are 32 bits.
    .max_input_bytes = 16 * kMiB,
    .read = [](const ReadRequest& in) {
      return Decoded::Of(ReadCpi(in.bytes, in.path, PageAskedFor(in.opt), in.opt.size));
    },
};

constexpr std::string_view kCpExtensions[] = {"cp"};
// No magic is set: a .cp starts with its entry's length, not with a signature.
constinit const Format kCpFormat{
    .name = "cp",
    .extensions = kCpExtensions,
    .listed = ".cp",
    .described = ".cp (kbd's code pages)",
    // Three fonts of 256 glyphs, 9780 bytes; capped as a .cpi is.
    .max_input_bytes = 16 * kMiB,
    .read = [](const ReadRequest& in) {
      return Decoded::Of(ReadCp(in.bytes, in.path, PageAskedFor(in.opt), in.opt.size));
    },
};

}  // namespace formats
