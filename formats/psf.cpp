// PC Screen Font: version 1 and 2 read, version 2 written with a Unicode table.
#include "formats/psf.h"

#include <algorithm>

#include "console/machine/bitrows.h"
#include "formats/bytes.h"

namespace formats {

namespace {

// Reduces both header layouts to one PsfHeader. ReadHeader establishes that the glyph data lies
// inside the file, so the glyph copying and ReadTable start from data_start without testing that
// again. ReadPsf then goes one of two ways: without a table it fills *direct by position and
// returns a source with only its name; with one it pairs each glyph with its characters and, for a
// 256-glyph layout, asks PositionEncoding whether the positions are codes. WritePsf produces that
// same layout, so a font written here can get its codes back on reading.
constexpr uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint8_t kPsf1Mode512 = 0x01;
constexpr uint8_t kPsf1ModeHasTab = 0x02;
constexpr uint8_t kPsf1ModeSeq = 0x04;
constexpr uint32_t kPsf2HasTable = 0x01;
constexpr uint32_t kPsf2HeaderBytes = 32;
constexpr uint8_t kPsf2Separator = 0xFF;
constexpr uint8_t kPsf2StartSeq = 0xFE;

void PutLe32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t((v >> (8 * i)) & 0xFF));
}

// Counts and offsets are 64-bit so that products of two 32-bit header fields do not wrap before
// they are compared with the file size.
struct PsfHeader {
  uint64_t glyph_count = 0;
  uint64_t glyph_bytes = 0;  // per glyph
  int width = 0;
  int height = 0;
  uint64_t data_start = 0;
  bool table = false;
  int version = 0;
};

// Errors found while parsing the header or the table go through here and carry the byte offset of
// the fault.
[[noreturn]] void Fail(const std::string& name, uint64_t at, const std::string& what) {
  throw Error(name, long(at), what, true);
}

PsfHeader ReadHeader(const std::vector<uint8_t>& b, const std::string& name) {
  PsfHeader h;
  if (b.size() >= 4 && std::equal(kPsf2Magic, kPsf2Magic + 4, b.begin())) {
    if (b.size() < kPsf2HeaderBytes)
      Fail(name, b.size(), "the file ends inside the 32-byte PSF2 header");
    h.version = 2;
    const ByteReader in(b, name, ByteOrder::Little, "the file ends inside the 32-byte PSF2 header");
    const uint32_t version = in.U32(4);
    const uint32_t header_size = in.U32(8);
    const uint32_t flags = in.U32(12);
    h.glyph_count = in.U32(16);
    h.glyph_bytes = in.U32(20);
    const uint32_t height = in.U32(24);
    const uint32_t width = in.U32(28);
    if (version != 0) Fail(name, 4, "PSF2 version " + std::to_string(version) + " (0 expected)");
    if (header_size < kPsf2HeaderBytes || header_size > b.size())
      Fail(name, 8, "header size " + std::to_string(header_size) + " lies outside the file");
    if (width == 0 || height == 0 || width > 4096 || height > 4096)
      Fail(name, width == 0 || width > 4096 ? 28 : 24,
           "glyph size " + std::to_string(width) + "x" + std::to_string(height) +
               " is not a usable cell");
    h.width = int(width);
    h.height = int(height);
    const uint64_t want = uint64_t(height) * uint64_t(machine::RowBytesFor(int(width)));
    if (h.glyph_bytes != want)
      Fail(name, 20, "bytes per glyph is " + std::to_string(h.glyph_bytes) + ", a " +
                         std::to_string(width) + "x" + std::to_string(height) +
                         " glyph takes " + std::to_string(want));
    h.data_start = header_size;
    h.table = (flags & kPsf2HasTable) != 0;
  } else if (b.size() >= 2 && b[0] == kPsf1Magic[0] && b[1] == kPsf1Magic[1]) {
    if (b.size() < 4) Fail(name, b.size(), "the file ends inside the 4-byte PSF1 header");
    h.version = 1;
    const ByteReader in(b, name, ByteOrder::Little, "the file ends inside the 4-byte PSF1 header");
    const uint8_t mode = in.U8(2);
    h.glyph_count = (mode & kPsf1Mode512) ? 512 : 256;
    h.glyph_bytes = in.U8(3);
    h.width = 8;
    h.height = in.U8(3);
    if (h.height == 0) Fail(name, 3, "glyph height 0");
    h.data_start = 4;
    h.table = (mode & (kPsf1ModeHasTab | kPsf1ModeSeq)) != 0;
  } else {
    Fail(name, 0, "not a PC Screen Font (no PSF1 or PSF2 magic number)");
  }
  const uint64_t end = h.data_start + h.glyph_count * h.glyph_bytes;  // both < 2^32
  if (end > b.size())
    Fail(name, b.size(),
         "the file ends inside the glyphs: the header says " + std::to_string(h.glyph_count) +
             " glyphs of " + std::to_string(h.glyph_bytes) + " bytes, " +
             std::to_string(end) + " bytes in all");
  return h;
}

// Every character that some encoding has a code for, in order: of the characters a table lists
// for a glyph only these can give it a code.
const std::vector<char32_t>& EncodedCharacters() {
  static const std::vector<char32_t> kAll = [] {
    std::vector<char32_t> v;
    for (Encoding e : AllEncodings())
      for (int code = 0; code < 256; ++code)
        if (const auto cp = ToUnicode(e, code)) v.push_back(*cp);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
  }();
  return kAll;
}

// The Unicode table, read one glyph's entry at a time in one pass over its bytes. A glyph keeps
// each character once (sequences are skipped) and, of the characters no encoding has, the first
// 32: they give no code, but a PSF written again lists them with the glyph. So a
// table of millions of entries (a hostile file need not repeat itself to be large) takes
// memory by what it can mean, not by its length.
class TableReader {
 public:
  TableReader(const std::vector<uint8_t>& b, const PsfHeader& h, const std::string& name)
      : b_(b), h_(h), name_(name), at_(std::size_t(h.data_start + h.glyph_count * h.glyph_bytes)),
        seen_(EncodedCharacters().size(), 0) {}

  // The next glyph's characters; `listed` is how many the table lists for it.
  std::vector<char32_t> Next(std::size_t& listed) {
    ++glyph_;
    std::vector<char32_t> chars;
    listed = 0;
    bool in_sequence = false;
    std::vector<char32_t> unencoded;  // the characters no encoding has, kept
    while (true) {
      char32_t cp = 0;
      if (h_.version == 2) {
        if (at_ >= b_.size()) Fail(name_, at_, "the Unicode table ends early");
        const uint8_t c = b_[at_];
        if (c == kPsf2Separator) {
          ++at_;
          break;
        }
        if (c == kPsf2StartSeq) {
          in_sequence = true;
          ++at_;
          continue;
        }
        cp = Utf8();
      } else {
        if (at_ + 1 >= b_.size()) Fail(name_, at_, "the Unicode table ends early");
        const unsigned v = unsigned(b_[at_]) | unsigned(b_[at_ + 1]) << 8;
        at_ += 2;
        if (v == 0xFFFF) break;
        if (v == 0xFFFE) {
          in_sequence = true;
          continue;
        }
        cp = char32_t(v);
      }
      if (in_sequence) continue;
      ++listed;
      if (const std::size_t index = EncodedIndex(cp); index != kNone) {
        uint32_t& seen = seen_[index];
        if (seen == glyph_) continue;
        seen = glyph_;
      } else {
        // Each once, and only so many: a glyph stands for a few characters, a damaged table
        // may list millions.
        if (unencoded.size() == kMostUnencoded ||
            std::find(unencoded.begin(), unencoded.end(), cp) != unencoded.end())
          continue;
        unencoded.push_back(cp);
      }
      chars.push_back(cp);
    }
    return chars;
  }

 private:
  static constexpr std::size_t kNone = ~std::size_t(0);
  static constexpr std::size_t kMostUnencoded = 32;

  // The character's place in EncodedCharacters(), or kNone. Latin-1 holds every code point
  // below 0x100, so those are their own places.
  static std::size_t EncodedIndex(char32_t cp) {
    if (cp < 0x100) return cp;
    const auto& encoded = EncodedCharacters();
    const auto it = std::lower_bound(encoded.begin(), encoded.end(), cp);
    return it != encoded.end() && *it == cp ? std::size_t(it - encoded.begin()) : kNone;
  }

  char32_t Utf8() {
    const uint8_t c = b_[at_];
    const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2
                                                         : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || at_ + std::size_t(extra) >= b_.size())
      Fail(name_, at_, "bad UTF-8 in the Unicode table");
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1Fu) : extra == 2 ? (c & 0x0Fu) : (c & 0x07u);
    for (int k = 1; k <= extra; ++k) {
      const uint8_t d = b_[at_ + std::size_t(k)];
      if ((d & 0xC0) != 0x80) Fail(name_, at_, "bad UTF-8 in the Unicode table");
      cp = (cp << 6) | (d & 0x3Fu);
    }
    if (cp < (extra == 0 ? 0u : extra == 1 ? 0x80u : extra == 2 ? 0x800u : 0x10000u) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) Fail(name_, at_, "an overlong or invalid UTF-8 sequence in the Unicode table");
    at_ += std::size_t(extra) + 1;
    return cp;
  }

  const std::vector<uint8_t>& b_;
  const PsfHeader& h_;
  const std::string& name_;
  std::size_t at_;
  std::vector<uint32_t> seen_;  // per encoded character, the glyph (from 1) that last had it
  uint32_t glyph_ = 0;
};

// The encoding in which every position with characters is the code of one of them; the
// default for the positions' range is tried first. None when no encoding fits.
std::optional<Encoding> PositionEncoding(const std::vector<SourceGlyph>& glyphs) {
  int lo = 256, hi = -1;
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    if (!glyphs[i].chars.empty()) {
      if (i > 255) return std::nullopt;
      lo = std::min(lo, int(i));
      hi = std::max(hi, int(i));
    }
  if (hi < 0) return std::nullopt;
  std::vector<Encoding> order = {DefaultEncodingFor(lo, hi)};
  for (Encoding e : AllEncodings()) order.push_back(e);
  for (Encoding e : order) {
    bool fits = true;
    for (int p = lo; p <= hi && fits; ++p) {
      const auto& chars = glyphs[std::size_t(p)].chars;
      if (chars.empty()) continue;
      const auto cp = Shown(e, p);
      fits = cp && std::find(chars.begin(), chars.end(), *cp) != chars.end();
    }
    if (fits) return e;
  }
  return std::nullopt;
}

}  // namespace

SourceFont ReadPsf(const std::vector<uint8_t>& b, const std::string& name,
                   std::optional<Font>* direct, Report& report) {
  const PsfHeader h = ReadHeader(b, name);
  SourceFont src;
  src.name = name;
  auto glyph_at = [&](uint64_t i) { return b.begin() + std::ptrdiff_t(h.data_start + i * h.glyph_bytes); };
  if (!h.table) {
    // Without a table a glyph's position is its code.
    if (h.width > 255 || h.height > 255 || h.glyph_bytes > 255)
      throw Error(name, -1, "the editor cannot hold this font: the cell is " +
                                          std::to_string(h.width) + "x" +
                                          std::to_string(h.height));
    const int count = int(std::min<uint64_t>(h.glyph_count, 256));
    if (h.glyph_count > 256)
      report.warnings.push_back(name + ": " + std::to_string(h.glyph_count - 256) +
                                " glyphs at positions after 255 have no code and were left out");
    if (count == 0) throw Error(name, 16, "the font has no glyphs", true);
    Font f = MakeFont(h.width, h.height, 0, count - 1);
    std::copy(glyph_at(0), glyph_at(uint64_t(count)), f.Glyphs.begin());
    *direct = std::move(f);
    return src;
  }
  // The table holds an entry for every glyph the header states; a PSF2 header may state
  // millions of one-byte glyphs.
  src.Expect(std::size_t(h.glyph_count), std::size_t(h.glyph_bytes), h.version == 2 ? 16 : 2, true);
  src.glyphs.reserve(std::size_t(h.glyph_count));
  TableReader table(b, h, name);
  bool one_char_each = true;
  for (uint64_t i = 0; i < h.glyph_count; ++i) {
    SourceGlyph g;
    std::size_t listed = 0;
    g.chars = table.Next(listed);
    one_char_each = one_char_each && listed <= 1;
    g.width = h.width;
    g.height = h.height;
    g.advance = h.width;
    g.bits.assign(glyph_at(i), glyph_at(i + 1));
    src.Add(std::move(g), long(h.data_start + i * h.glyph_bytes), true);
  }
  // A font laid out as this tool writes it (256 positions, at most one character each) whose
  // positions are the codes of one encoding keeps them as codes: the table says which encoding
  // they are in. Other fonts (the console's own, several characters a glyph) go by character.
  if (h.glyph_count == 256 && one_char_each) src.declared = PositionEncoding(src.glyphs);
  if (src.declared)
    for (std::size_t i = 0; i < src.glyphs.size(); ++i)
      if (!src.glyphs[i].chars.empty()) src.glyphs[i].code = int(i);
  return src;
}

std::vector<uint8_t> WritePsf(const Font& f, Encoding e, Report& report) {
  // 256 glyphs, each at the position of its code, so that the font also works on a console
  // that ignores the table.
  constexpr uint32_t kGlyphs = 256;
  constexpr int kConsoleMax = 32;  // the Linux console's largest glyph, either way
  if (f.Height > kConsoleMax || f.Width > kConsoleMax)
    report.warnings.push_back("the glyphs are " + std::to_string(f.Width) + " x " + std::to_string(f.Height) +
                              " pixels; the Linux console refuses fonts wider or higher than 32");
  const uint32_t bpc = uint32_t(f.BytesPerChar());
  std::vector<uint8_t> out(kPsf2Magic, kPsf2Magic + 4);
  PutLe32(out, 0);
  PutLe32(out, kPsf2HeaderBytes);
  PutLe32(out, e == Encoding::Unknown ? 0 : kPsf2HasTable);  // codes of no known set: no table
  PutLe32(out, kGlyphs);
  PutLe32(out, bpc);
  PutLe32(out, uint32_t(f.Height));
  PutLe32(out, uint32_t(f.Width));
  for (int code = 0; code < int(kGlyphs); ++code) {
    if (f.Holds(code)) {
      const std::vector<uint8_t> g = CleanGlyph(f, code);
      out.insert(out.end(), g.begin(), g.end());
    } else {
      out.insert(out.end(), bpc, 0);
    }
  }
  if (e == Encoding::Unknown) return out;
  // Each glyph's character, then the further ones it stands for; no character twice.
  long left_out = 0;
  std::vector<char32_t> listed;
  auto list = [&](char32_t cp) {
    if (std::find(listed.begin(), listed.end(), cp) != listed.end()) return;
    listed.push_back(cp);
    std::string utf8;
    AppendUtf8(utf8, cp);
    out.insert(out.end(), utf8.begin(), utf8.end());
  };
  const bool aliases = f.Aliases.size() == std::size_t(f.Count());
  for (int code = 0; code < int(kGlyphs); ++code) {
    if (f.Holds(code)) {
      if (const auto cp = ToUnicode(e, code)) list(*cp);
      else ++left_out;
      if (aliases)
        for (char32_t c : f.Aliases[std::size_t(code - f.First)]) list(c);
    }
    out.push_back(kPsf2Separator);
  }
  if (left_out > 0)
    report.warnings.push_back(std::to_string(left_out) + " codes have no character in " +
                              EncodingName(e) +
                              "; their glyphs are in the font but not in its Unicode table");
  return out;
}

constexpr std::string_view kPsfExtensions[] = {"psf", "psfu"};
constinit const Format kPsfFormat{
    .name = "psf",
    .extensions = kPsfExtensions,
    .listed = ".psf",
    .described = ".psf (PC Screen Font; version 1 and 2 read, version 2 written with a Unicode "
                 "table, 256 glyphs)",
    .magic = [](const std::vector<uint8_t>& b) {
      return StartsWith(b, std::string_view(reinterpret_cast<const char*>(kPsf2Magic), 4)) ||
             StartsWith(b, std::string_view(reinterpret_cast<const char*>(kPsf1Magic), 2));
    },
    // 65,536 glyphs of 64 x 64 pixels with a Unicode table.
    .max_input_bytes = 40 * kMiB,
    .read = [](const ReadRequest& in) {
      Decoded d;
      d.source = ReadPsf(in.bytes, in.path, &d.font, in.report);
      return d;
    },
    .write = [](const Font& f, const WriteRequest& out) { out.Put(WritePsf(f, out.encoding, out.report)); },
};

}  // namespace formats
