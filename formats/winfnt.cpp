// Windows bitmap fonts.
//
// A .fnt resource: a header (118 bytes in version 2, 148 in version 3), then a table of
// (width, offset) for each character dfFirstChar..dfLastChar, the offset from the resource's
// start to its bitmap: the glyph in columns of 8 pixels, each column dfPixHeight bytes, top
// row first, bit 7 the leftmost pixel.
#include "formats/winfnt.h"

#include <algorithm>
#include <cctype>

#include "console/machine/bitrows.h"
#include "formats/bytes.h"
#include "formats/splicers.h"
#include "runtime/ascii.h"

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

// What the header says of the font: its face name, copyright, weight, italic, height and pitch.
FontProperties FntProperties(const ByteReader& b) {
  FontProperties p;
  auto text = [&](std::size_t at, std::size_t most) {
    std::string t;
    for (std::size_t i = 0; i < most && at + i < b.Size(); ++i) {
      const uint8_t c = b.U8(at + i);
      if (c == 0) break;
      t += c >= 32 && c < 127 ? char(c) : '?';
    }
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  };
  p.copyright = text(6, 60);
  const std::size_t face = b.U32(105);
  if (face != 0 && face < b.Size()) p.family = text(face, 256);
  const unsigned weight = b.U16(83);
  p.weight = weight >= 700 ? "Bold" : weight != 0 && weight < 400 ? "Light" : "Medium";
  p.slant = b.U8(80) != 0 ? "I" : "R";
  p.pixel_size = b.U16(88);
  p.spacing = b.U16(86) != 0 ? "C" : "P";
  return p;
}

// The height is read in advance, so a font can be chosen before its glyphs are decoded.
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
  src.metrics = true;
  src.properties = FntProperties(b);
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
    // Sorted by height, so the front is the smallest, the default, and the list in the messages
    // ascends.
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

namespace {

void Put(std::vector<uint8_t>& b, std::size_t at, uint32_t v, int n) {
  if (b.size() < at + std::size_t(n)) b.resize(at + std::size_t(n), 0);
  for (int i = 0; i < n; ++i) b[at + std::size_t(i)] = uint8_t(v >> (8 * i));
}

std::string Ascii(const std::string& s, std::size_t most) {
  std::string out;
  for (char c : s) out += static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127 ? c : '_';
  return out.substr(0, most);
}

// The character set byte of an encoding, and whether the font's codes are that set's.
std::optional<unsigned> CharSetByte(Encoding e) {
  if (e == Encoding::Unknown) return 2;  // the symbol set: the font's own codes
  for (unsigned charset = 0; charset < 255; ++charset)
    if (EncodingFromWindowsCharset(charset) == e) return charset;
  if (e == Encoding::Latin1) return 0;  // ANSI: cp1252 holds latin1's characters at their codes
  if (e == Encoding::Cp437 || e == Encoding::Cp865 || e == Encoding::Cp850) return 255;  // OEM
  return std::nullopt;
}

}  // namespace

std::vector<uint8_t> WriteFnt(const Font& f, Encoding e, int descent, const std::string& font_name,
                              Report& report) {
  // Each glyph as wide as its advance when every glyph's ink lies between its origin and its
  // advance, which is all a .fnt holds; else each the whole cell.
  bool own = f.HasMetrics();
  for (int code = f.First; code <= f.Last && own; ++code) {
    const GlyphMetrics m = f.MetricsOf(code);
    if (!m.present) continue;
    if (m.advance < 0 || m.advance > kMaxPixels ||
        (m.width > 0 && (m.x < f.Origin || m.x + m.width > f.Origin + m.advance)))
      own = false;
  }
  if (f.HasMetrics() && !own)
    if (const std::string how = CellReduction(f); !how.empty()) report.warnings.push_back(how);
  const FontProperties& p = f.Properties;
  const int first = f.First, last = f.Last, count = last - first + 1;
  const int height = f.Height;
  std::vector<int> widths;
  int max_width = 0;
  long width_sum = 0;
  // The default character: the space, else the first glyph. The codes the source had no glyph
  // for show it, as Windows shows it for a code it lacks; FreeType takes no glyph 0 wide.
  const auto space = FromUnicode(e, U' ');
  int default_char = first;
  while (default_char < last && !f.MetricsOf(default_char).present) ++default_char;
  if (space && f.Holds(*space) && f.MetricsOf(*space).present) default_char = *space;
  for (int code = first; code <= last; ++code) {
    const GlyphMetrics m = f.MetricsOf(code);
    const int w = !own ? f.Width : std::max(1, m.advance);
    widths.push_back(m.present ? w : 0);
    if (!m.present) continue;
    max_width = std::max(max_width, w);
    width_sum += w;
  }
  widths[std::size_t(default_char - first)] = std::max(1, widths[std::size_t(default_char - first)]);
  const bool fixed = std::all_of(widths.begin(), widths.end(), [&](int w) { return w == widths.front(); });
  // The bitmaps: version 2's 16-bit offsets reach 64 KB, version 3's the rest.
  std::size_t bits = 0;
  for (int w : widths) bits += std::size_t(machine::RowBytesFor(w)) * std::size_t(height);
  const int space_width = std::max(1, int(width_sum / count));
  bits += std::size_t(machine::RowBytesFor(space_width)) * std::size_t(height);  // the sentinel
  const bool v3 = kHeader2 + std::size_t(count + 1) * 4 + bits > 0xFFF0;
  const std::size_t header = v3 ? kHeader3 : kHeader2, entry = v3 ? 6 : 4;
  const std::size_t bits_at = header + std::size_t(count + 1) * entry;
  std::vector<uint8_t> b(bits_at, 0);
  Put(b, 0, v3 ? kVersion3 : kVersion2, 2);
  const std::string copyright = Ascii(p.copyright, 60);
  std::copy(copyright.begin(), copyright.end(), b.begin() + 6);
  Put(b, 66, 0, 2);  // raster
  Put(b, 68, uint32_t(std::max(1, (height * 72 + 48) / 96)), 2);  // points at 96 dpi
  Put(b, 70, 96, 2);
  Put(b, 72, 96, 2);
  Put(b, 74, uint32_t(height - descent), 2);
  const bool bold = rt::Lower(p.weight).find("bold") != std::string::npos;
  Put(b, 80, p.slant == "I" || p.slant == "O" ? 1 : 0, 1);
  Put(b, 83, bold ? 700 : 400, 2);
  const auto charset = CharSetByte(e);
  if (!charset)
    report.warnings.push_back(std::string("a Windows font names no character set ") + EncodingName(e) +
                              " stands for: written as OEM (255), whose readers take the codes as they are");
  Put(b, 85, charset.value_or(255), 1);
  Put(b, 86, fixed ? uint32_t(widths.front()) : 0, 2);
  Put(b, 88, uint32_t(height), 2);
  Put(b, 90, (fixed ? 0x30u : 0x21u), 1);  // modern and fixed, or swiss and variable pitch
  Put(b, 91, uint32_t(space_width), 2);
  Put(b, 93, uint32_t(max_width), 2);
  Put(b, 95, uint32_t(first), 1);
  Put(b, 96, uint32_t(last), 1);
  Put(b, 97, uint32_t(default_char - first), 1);  // the default and break characters
  Put(b, 98, uint32_t(default_char - first), 1);
  Put(b, 99, uint32_t((width_sum + space_width + 15) / 16 * 2), 2);
  Put(b, 113, uint32_t(bits_at), 4);
  if (v3) Put(b, 118, fixed ? 1u : 2u, 4);  // DFF_FIXED or DFF_PROPORTIONAL
  std::size_t default_at = 0;
  for (int i = 0; i <= count; ++i) {
    const int code = first + i;
    const int w = i < count ? widths[std::size_t(i)] : space_width;
    const std::size_t at = header + std::size_t(i) * entry;
    if (w == 0) continue;  // a code without a glyph: the default character's, below
    if (code == default_char) default_at = b.size();
    Put(b, at, uint32_t(w), 2);
    Put(b, at + 2, uint32_t(b.size()), v3 ? 4 : 2);
    const int columns = machine::RowBytesFor(w);
    const int x0 = own ? f.Origin : 0;
    for (int c = 0; c < columns; ++c)
      for (int y = 0; y < height; ++y) {
        unsigned v = 0;
        for (int k = 0; k < 8 && i < count; ++k) {
          const int x = 8 * c + k;
          if (x < w && f.Pixel(code, x0 + x, y)) v |= 0x80u >> k;
        }
        b.push_back(uint8_t(v));
      }
  }
  for (int i = 0; i < count; ++i) {
    if (widths[std::size_t(i)] != 0) continue;
    const std::size_t at = header + std::size_t(i) * entry;
    Put(b, at, uint32_t(widths[std::size_t(default_char - first)]), 2);
    Put(b, at + 2, uint32_t(default_at), v3 ? 4 : 2);
  }
  const std::string face = Ascii(p.family.empty() ? font_name : p.family, 31);
  Put(b, 105, uint32_t(b.size()), 4);
  b.insert(b.end(), face.begin(), face.end());
  b.push_back(0);
  Put(b, 2, uint32_t(b.size()), 4);
  return b;
}

std::vector<uint8_t> WriteFon(const Font& f, Encoding e, int descent, const std::string& font_name,
                              Report& report) {
  const std::vector<uint8_t> fnt = WriteFnt(f, e, descent, font_name, report);
  const std::string face = Ascii(f.Properties.family.empty() ? font_name : f.Properties.family, 31);
  std::string module;
  for (char c : face) module += c == ' ' ? '_' : char(std::toupper(static_cast<unsigned char>(c)));
  module = module.substr(0, 8);
  if (module.empty()) module = "FONT";
  const std::string description = "FONTRES 100,96,96 : " + face + " " + std::to_string(f.Height);
  constexpr unsigned kShift = 4;  // resources aligned to 16 bytes
  constexpr std::size_t kNe = 0x40;
  std::vector<uint8_t> b(kNe, 0);
  b[0] = 'M', b[1] = 'Z';
  Put(b, 2, kNe, 2);   // bytes in the last page
  Put(b, 4, 1, 2);     // pages
  Put(b, 8, 4, 2);     // header paragraphs
  Put(b, 0x18, 0x40, 2);
  Put(b, 0x3C, kNe, 4);
  // The NE header's tables after it: resources, resident names, modules, imported names,
  // entries; then the non-resident names, then the resources' data.
  std::vector<uint8_t> resources;
  Put(resources, 0, kShift, 2);
  // FONTDIR: one entry, the font's number and its header; FONT: the .fnt.
  std::vector<uint8_t> fontdir;
  Put(fontdir, 0, 1, 2);
  Put(fontdir, 2, 1, 2);
  fontdir.insert(fontdir.end(), fnt.begin(), fnt.begin() + std::ptrdiff_t(std::min<std::size_t>(fnt.size(), 113)));
  fontdir.push_back(0);  // no device name
  fontdir.insert(fontdir.end(), face.begin(), face.end());
  fontdir.push_back(0);
  const std::size_t types_at = 2;
  // Type FONTDIR (0x8007), then FONT (0x8008): each 8 bytes of type, then 12 a resource.
  Put(resources, types_at, 0x8007, 2);
  Put(resources, types_at + 2, 1, 2);
  const std::size_t dir_entry = types_at + 8;
  resources.resize(dir_entry + 12, 0);
  const std::size_t font_type = dir_entry + 12;
  Put(resources, font_type, 0x8008, 2);
  Put(resources, font_type + 2, 1, 2);
  const std::size_t font_entry = font_type + 8;
  resources.resize(font_entry + 12, 0);
  Put(resources, font_entry + 12, 0, 2);  // the end of the types
  const std::string dir_name = "FONTDIR";
  const std::size_t names_at = resources.size();
  resources.push_back(uint8_t(dir_name.size()));
  resources.insert(resources.end(), dir_name.begin(), dir_name.end());
  resources.push_back(0);
  std::vector<uint8_t> resident;
  resident.push_back(uint8_t(module.size()));
  resident.insert(resident.end(), module.begin(), module.end());
  resident.push_back(0), resident.push_back(0);
  resident.push_back(0);
  const std::size_t resources_at = 0x40;
  const std::size_t resident_at = resources_at + resources.size();
  const std::size_t modules_at = resident_at + resident.size();
  const std::size_t entries_at = modules_at + 1;  // no modules, no imported names (one 0 byte)
  std::vector<uint8_t> ne(entries_at + 2, 0);  // the entry table: empty
  ne[0] = 'N', ne[1] = 'E';
  ne[2] = 5, ne[3] = 10;
  Put(ne, 4, uint32_t(entries_at), 2);
  Put(ne, 6, 2, 2);
  Put(ne, 0x0C, 0x8300, 2);  // a library, protected mode, no data
  Put(ne, 0x22, 0x40, 2);    // segment table: none, at the resources
  Put(ne, 0x24, uint32_t(resources_at), 2);
  Put(ne, 0x26, uint32_t(resident_at), 2);
  Put(ne, 0x28, uint32_t(modules_at), 2);
  Put(ne, 0x2A, uint32_t(modules_at), 2);
  Put(ne, 0x20, uint32_t(description.size() + 3), 2);
  Put(ne, 0x32, kShift, 2);
  Put(ne, 0x34, 2, 2);  // resource segments
  Put(ne, 0x36, 2, 1);  // Windows
  Put(ne, 0x3E, 0x0300, 2);
  std::copy(resources.begin(), resources.end(), ne.begin() + std::ptrdiff_t(resources_at));
  std::copy(resident.begin(), resident.end(), ne.begin() + std::ptrdiff_t(resident_at));
  b.insert(b.end(), ne.begin(), ne.end());
  Put(b, kNe + 0x2C, uint32_t(b.size()), 4);  // the non-resident names, from the file's start
  b.push_back(uint8_t(description.size()));
  b.insert(b.end(), description.begin(), description.end());
  b.push_back(0), b.push_back(0), b.push_back(0);
  auto place = [&](const std::vector<uint8_t>& data, std::size_t entry_at, uint16_t id) {
    b.resize((b.size() + (1u << kShift) - 1) >> kShift << kShift, 0);
    const std::size_t at = kNe + resources_at + entry_at;
    Put(b, at, uint32_t(b.size() >> kShift), 2);
    Put(b, at + 2, uint32_t((data.size() + (1u << kShift) - 1) >> kShift), 2);
    Put(b, at + 4, 0x0C50, 2);  // movable, shared, discardable
    Put(b, at + 6, id, 2);
    b.insert(b.end(), data.begin(), data.end());
  };
  place(fontdir, dir_entry, uint16_t(names_at));  // named FONTDIR
  place(fnt, font_entry, 0x8001);                 // number 1
  b.resize((b.size() + (1u << kShift) - 1) >> kShift << kShift, 0);
  return b;
}

// ---- writing glyphs back ----------------------------------------------------------------------

namespace {

using SpliceKind = SpliceError::Kind;

uint32_t GetLe(const std::vector<uint8_t>& b, std::size_t at, int n) {
  if (at > b.size() || std::size_t(n) > b.size() - at)
    throw SpliceError(SpliceKind::Damaged, 0, "the Windows font ends early");
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint32_t(b[at + std::size_t(i)]) << (8 * i);
  return v;
}

// Bytes inserted at `at` of a .fon, whole units of its resource alignment: the resources, the
// segments and the non-resident names after them move with them.
void GrowFon(std::vector<uint8_t>& b, std::size_t at, std::size_t bytes, std::size_t resource_entry) {
  const std::size_t ne = GetLe(b, 0x3C, 4);
  const std::size_t table = ne + GetLe(b, ne + 0x24, 2);
  const unsigned shift = GetLe(b, table, 2);
  const std::size_t unit = std::size_t(1) << shift;
  const std::size_t units = (bytes + unit - 1) / unit;
  const std::size_t grown = units * unit;
  if (at % unit != 0) throw SpliceError(SpliceKind::Damaged, 0, "a .fon resource off its alignment");
  auto put = [&](std::size_t where, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[where + std::size_t(i)] = uint8_t(v >> (8 * i));
  };
  std::size_t e = table + 2;
  for (int types = 0; types < 4096 && GetLe(b, e, 2) != 0; ++types) {
    const unsigned count = GetLe(b, e + 2, 2);
    e += 8;
    for (unsigned i = 0; i < count; ++i, e += 12) {
      const std::size_t offset = std::size_t(GetLe(b, e, 2)) << shift;
      if (offset >= at) {
        if ((offset >> shift) + units > 0xFFFF)
          throw SpliceError(SpliceKind::OutsideCell, 0, "the .fon passes what its offsets reach");
        put(e, uint32_t((offset >> shift) + units), 2);
      }
      if (e == resource_entry) {
        const std::size_t length = GetLe(b, e + 2, 2) + units;
        if (length > 0xFFFF)
          throw SpliceError(SpliceKind::OutsideCell, 0, "the .fon passes what its offsets reach");
        put(e + 2, uint32_t(length), 2);
      }
    }
  }
  const unsigned segments = GetLe(b, ne + 0x1C, 2);
  const std::size_t segment_table = ne + GetLe(b, ne + 0x22, 2);
  const unsigned segment_shift = GetLe(b, ne + 0x32, 2);
  for (unsigned i = 0; i < segments; ++i) {
    const std::size_t s = segment_table + std::size_t(i) * 8;
    const std::size_t sector = GetLe(b, s, 2);
    if (sector != 0 && (sector << segment_shift) >= at)
      put(s, uint32_t(sector + (grown >> segment_shift)), 2);
  }
  const std::size_t names = GetLe(b, ne + 0x2C, 4);
  if (names >= at && names != 0) put(ne + 0x2C, uint32_t(names + grown), 4);
  b.insert(b.begin() + std::ptrdiff_t(at), grown, 0);
}

}  // namespace

// Each glyph is its advance wide and the font's height high from the top of the cell: the
// bitmap is replaced where it lies. A glyph whose bitmap another code shares (the default
// character's, shown for the codes the font lacks) is given bytes of its own at the resource's
// end, the rest of a .fon moving after it.
std::vector<uint8_t> SpliceWin(std::span<const uint8_t> source, std::span<const GlyphEdit> edits) {
  std::vector<uint8_t> b(source.begin(), source.end());
  const std::string name = "font";
  std::size_t base = 0, room = b.size(), entry_at = 0;
  const bool fon = b.size() >= 2 && b[0] == 'M' && b[1] == 'Z';
  try {
    if (fon) {
      // The font the reader reads: the smallest, as it picks it.
      std::vector<Resource> fonts = FontResources(b, name);
      if (fonts.empty()) throw SpliceError(SpliceKind::Damaged, 0, "the .fon holds no font");
      std::sort(fonts.begin(), fonts.end(), [](const Resource& x, const Resource& y) { return x.height < y.height; });
      base = fonts.front().offset;
      room = fonts.front().length;
      // Its entry in the resource table, for its length.
      const std::size_t ne = GetLe(b, 0x3C, 4);
      const std::size_t table = ne + GetLe(b, ne + 0x24, 2);
      const unsigned shift = GetLe(b, table, 2);
      std::size_t e = table + 2;
      for (int types = 0; types < 4096 && GetLe(b, e, 2) != 0 && entry_at == 0; ++types) {
        const unsigned type = GetLe(b, e, 2), count = GetLe(b, e + 2, 2);
        e += 8;
        for (unsigned i = 0; i < count; ++i, e += 12)
          if (type == kFontResource && (std::size_t(GetLe(b, e, 2)) << shift) == base) entry_at = e;
      }
    }
  } catch (const Error&) {
    throw SpliceError(SpliceKind::Damaged, 0, "not the .fon the font was read from");
  }
  auto at = [&](std::size_t o) { return base + o; };
  const uint32_t version = GetLe(b, at(0), 2);
  if (version != kVersion2 && version != kVersion3) throw SpliceError(SpliceKind::Damaged, 0, "no Windows font header");
  const int ascent = int(GetLe(b, at(74), 2));
  const int height = int(GetLe(b, at(88), 2));
  const int first = int(GetLe(b, at(95), 1)), last = int(GetLe(b, at(96), 1));
  const std::size_t table = version == kVersion2 ? kHeader2 : kHeader3;
  const std::size_t entry = version == kVersion2 ? 4 : 6;
  const int offset_bytes = version == kVersion2 ? 2 : 4;
  const std::size_t count = last >= first ? std::size_t(last - first + 1) : 0;
  for (const GlyphEdit& e : edits) {
    if (e.index >= count)
      throw SpliceError(SpliceKind::NoSuchGlyph, e.index,
                        "the font holds " + std::to_string(count) + " glyphs, no glyph " + std::to_string(e.index));
    const std::size_t slot = at(table + e.index * entry);
    const int width = int(GetLe(b, slot, 2));
    SourceGlyph put;
    if (!Reframe(e.glyph, 0, ascent - height, width, height, put))
      throw SpliceError(SpliceKind::OutsideCell, e.index,
                        "a Windows glyph lies between its origin and its advance, the font's height high");
    const std::size_t columns = std::size_t(machine::RowBytesFor(width));
    std::vector<uint8_t> bits(columns * std::size_t(height));
    for (std::size_t c = 0; c < columns; ++c)
      for (int y = 0; y < height; ++y)
        bits[c * std::size_t(height) + std::size_t(y)] = put.bits[std::size_t(y) * columns + c];
    std::size_t offset = GetLe(b, slot + 2, offset_bytes);
    // Shared: another code's bitmap holds some of its bytes.
    bool shared = false;
    for (std::size_t i = 0; i < count && !shared && !bits.empty(); ++i) {
      if (i == e.index) continue;
      const std::size_t o = GetLe(b, at(table + i * entry + 2), offset_bytes);
      const std::size_t w = GetLe(b, at(table + i * entry), 2);
      const std::size_t bytes = std::size_t(machine::RowBytesFor(int(w))) * std::size_t(height);
      shared = bytes > 0 && o < offset + bits.size() && offset < o + bytes;
    }
    if (offset < table + (count + 1) * entry)
      throw SpliceError(SpliceKind::Damaged, e.index, "a Windows glyph's bitmap lies in the font's header");
    if (shared) {
      // Bytes of its own after the resource's last ones: its size, and every bitmap's end.
      std::size_t size = GetLe(b, at(2), 4);
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t w = GetLe(b, at(table + i * entry), 2);
        const std::size_t o = GetLe(b, at(table + i * entry + 2), offset_bytes);
        size = std::max(size, o + std::size_t(machine::RowBytesFor(int(w))) * std::size_t(height));
      }
      if (size > room) throw SpliceError(SpliceKind::Damaged, 0, "the Windows font's size passes its resource");
      if (offset_bytes == 2 && size + bits.size() > 0xFFFF)
        throw SpliceError(SpliceKind::OutsideCell, e.index, "the Windows font's offsets reach 64 KB");
      if (size + bits.size() > room) {
        if (!fon) {
          b.resize(b.size() + size + bits.size() - room, 0);
          room = size + bits.size();
        } else {
          const std::size_t more = size + bits.size() - room;
          const std::size_t before = b.size();
          GrowFon(b, base + room, more, entry_at);
          room += b.size() - before;
        }
      }
      offset = size;
      for (int i = 0; i < offset_bytes; ++i) b[slot + 2 + std::size_t(i)] = uint8_t(offset >> (8 * i));
      const std::size_t new_size = size + bits.size();
      for (int i = 0; i < 4; ++i) b[at(2) + std::size_t(i)] = uint8_t(new_size >> (8 * i));
    }
    if (offset > room || bits.size() > room - offset)
      throw SpliceError(SpliceKind::Damaged, e.index, "a Windows glyph's bitmap lies outside the font");
    std::copy(bits.begin(), bits.end(), b.begin() + std::ptrdiff_t(at(offset)));
  }
  return b;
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
    // A name ending in .fnt is the raw console format's: a .fnt resource is written as .win.
    .write = [](const Font& f, const WriteRequest& out) {
      const bool fon = out.path.ends_with(".fon") || out.path.ends_with(".fon.gz");
      const int descent = GuessDescent(f, out.encoding);
      out.Put(fon ? WriteFon(f, out.encoding, descent, out.Stem(), out.report)
                  : WriteFnt(f, out.encoding, descent, out.Stem(), out.report));
    },
    .keeps_metrics = true,
};

}  // namespace formats
