// Windows bitmap fonts.
//
// A .fnt resource: a header (118 bytes in version 2, 148 in version 3), then a table of
// (width, offset) for each character dfFirstChar..dfLastChar, the offset from the resource's
// start to its bitmap: the glyph in columns of 8 pixels, each column dfPixHeight bytes, top
// row first, bit 7 the leftmost pixel.
#include "formats/winfnt.h"

#include <algorithm>

#include "console/machine/bitrows.h"
#include "formats/bytes.h"

namespace formats {

namespace {

constexpr uint16_t kVersion2 = 0x0200;
constexpr uint16_t kVersion3 = 0x0300;
constexpr std::size_t kHeader2 = 118;
constexpr std::size_t kHeader3 = 148;
constexpr uint16_t kFontResource = 0x8008;
constexpr int kMaxPixels = 255;

// A font resource, or the whole file, read little-endian; a read past its end is refused.
ByteReader Bytes(const std::vector<uint8_t>& b, std::size_t base, std::size_t end, const std::string& name) {
  return ByteReader(b, name, ByteOrder::Little, "the font ends early", base, end);
}

// What the character set byte of a font says its codes are.
std::optional<Encoding> CharSetEncoding(unsigned charset) { return EncodingFromWindowsCharset(charset); }

struct Resource {
  std::size_t offset = 0, length = 0;
  int height = 0;
};

SourceFont ReadFnt(const std::vector<uint8_t>& all, std::size_t base, std::size_t length,
                   const std::string& name) {
  const ByteReader b = Bytes(all, base, base + length, name);
  const uint16_t version = b.U16(0);
  if (version != kVersion2 && version != kVersion3)
    b.Fail(0, "Windows font version " + std::to_string(version >> 8) + "." +
                  std::to_string(version & 0xFF) + " (2.0 and 3.0 are read)");
  if (b.U16(66) & 1) b.Fail(66, "a vector font has no bitmaps");
  const int ascent = b.U16(74);
  const unsigned charset = b.U8(85);
  const int height = b.U16(88);
  const int first = b.U8(95), last = b.U8(96);
  if (height < 1 || height > kMaxPixels) b.Fail(88, "glyph height " + std::to_string(height));
  if (last < first) b.Fail(95, "the last character comes before the first");
  const std::size_t table = version == kVersion2 ? kHeader2 : kHeader3;
  const std::size_t entry = version == kVersion2 ? 4 : 6;
  SourceFont src;
  src.name = name;
  src.declared = CharSetEncoding(charset).value_or(Encoding::Unknown);
  if (src.declared == Encoding::Unknown)
    src.warnings.push_back(UnknownCharsetWarning(name, "Windows", std::to_string(charset)));
  for (int code = first; code <= last; ++code) {
    const std::size_t at = table + std::size_t(code - first) * entry;
    const int width = b.U16(at);
    const std::size_t offset = version == kVersion2 ? b.U16(at + 2) : b.U32(at + 2);
    if (width > kMaxPixels) b.Fail(at, "glyph width " + std::to_string(width));
    SourceGlyph g;
    g.code = code;
    g.width = width;
    g.height = height;
    g.bottom = ascent - height;
    g.advance = width;
    const std::size_t columns = std::size_t(machine::RowBytesFor(width));  // of 8 pixels
    const std::size_t row_bytes = columns;
    SourceGlyph& added = src.AddBlank(std::move(g), long(base + at), true);
    for (std::size_t c = 0; c < columns; ++c)
      for (int y = 0; y < height; ++y)
        added.bits[std::size_t(y) * row_bytes + c] = b.U8(offset + c * std::size_t(height) + std::size_t(y));
  }
  return src;
}

// The font resources of a 16-bit executable (NE): the resource table's entries of type FONT.
std::vector<Resource> FontResources(const std::vector<uint8_t>& all, const std::string& name) {
  const ByteReader b = Bytes(all, 0, all.size(), name);
  const std::size_t ne = b.U32(0x3C);
  if (b.U16(ne) == 0x4550) b.Fail(ne, "a 32-bit (PE) .fon is not read; only the 16-bit (NE) kind");
  if (b.U16(ne) != 0x454E) b.Fail(ne, "no NE header: not a Windows .fon");
  std::size_t at = ne + b.U16(ne + 0x24);
  const unsigned shift = b.U16(at);
  if (shift > 16) b.Fail(at, "resource alignment of 2^" + std::to_string(shift));
  at += 2;
  std::vector<Resource> fonts;
  for (int types = 0; types < 4096; ++types) {
    const uint16_t type = b.U16(at);
    if (type == 0) return fonts;
    const unsigned count = b.U16(at + 2);
    at += 8;
    for (unsigned i = 0; i < count; ++i, at += 12) {
      if (type != kFontResource) continue;
      Resource r;
      r.offset = std::size_t(b.U16(at)) << shift;
      r.length = std::size_t(b.U16(at + 2)) << shift;
      r.length = std::min(r.length, all.size() - std::min(r.offset, all.size()));
      if (r.offset >= all.size()) b.Fail(at, "a font resource lies outside the file");
      const ByteReader f = Bytes(all, r.offset, r.offset + r.length, name);
      r.height = f.U16(88);
      fonts.push_back(r);
    }
  }
  b.Fail(at, "the resource table does not end");
}

}  // namespace

bool LooksLikeWinFnt(const std::vector<uint8_t>& b) {
  if (b.size() < kHeader2) return false;
  const std::string name;
  const ByteReader r = Bytes(b, 0, b.size(), name);
  const unsigned version = r.U16(0);
  const uint32_t size = r.U32(2);
  return (version == kVersion2 || version == kVersion3) && size >= kHeader2 && size <= b.size();
}

SourceFont ReadWinFont(const std::vector<uint8_t>& b, const std::string& name, std::optional<int> size) {
  if (b.size() >= 2 && b[0] == 'M' && b[1] == 'Z') {
    std::vector<Resource> fonts = FontResources(b, name);
    if (fonts.empty()) throw Error(name, -1, "the .fon holds no font");
    std::sort(fonts.begin(), fonts.end(), [](const Resource& x, const Resource& y) { return x.height < y.height; });
    std::string list;
    for (const Resource& r : fonts) list += (list.empty() ? "" : ", ") + std::to_string(r.height);
    const Resource* chosen = &fonts.front();
    if (size) {
      const auto it = std::find_if(fonts.begin(), fonts.end(), [&](const Resource& r) { return r.height == *size; });
      if (it == fonts.end())
        throw Error(name, -1, "the .fon has no font " + std::to_string(*size) + " pixels high (it has " + list + ")");
      chosen = &*it;
    }
    SourceFont src = ReadFnt(b, chosen->offset, chosen->length, name);
    if (fonts.size() > 1 && !size)
      src.warnings.push_back(name + ": the .fon holds fonts " + list + " pixels high; read the " +
                             std::to_string(chosen->height) + " (--size N for another)");
    return src;
  }
  return ReadFnt(b, 0, b.size(), name);
}

constexpr std::string_view kWinExtensions[] = {"fon", "win"};
constinit const Format kWinFormat{
    .name = "win",
    .extensions = kWinExtensions,
    .listed = "Windows .fnt .fon",
    .described = ".fon (Windows)",
    .magic = [](const std::vector<uint8_t>& b) { return StartsWith(b, "MZ") || LooksLikeWinFnt(b); },
    // A .fon of many sizes is a few hundred KB; offsets in a .fnt are at most 32 bits.
    .max_input_bytes = 16 * kMiB,
    .read = [](const ReadRequest& in) { return Decoded::Of(ReadWinFont(in.bytes, in.path, in.opt.size)); },
};

}  // namespace formats
