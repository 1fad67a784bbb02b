// The editor's font files, parsed and written by the font library's own parser and writer of
// the format, so that what is read and written here is byte for byte what the editor does.
#include "formats/set.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "console/machine/bitrows.h"
#include "fontlib/fonts/fonts.h"
#include "formats/files.h"
#include "runtime/cp865.h"
#include "runtime/hostfile.h"

namespace formats {

namespace {

constexpr int kHeaderBytes = font::kFontHeaderBytes;

// The most bytes a font file has: the largest Size, 32,767, in whole 128-byte records.
constexpr std::size_t kMaxSetBytes = 32768;

// A path as the font library takes it: a file name of at most 100 code page 865 characters in
// a folder (a host path, given to the library as it is).
struct LibraryPath {
  std::string folder;  // empty: the current folder
  std::string name;    // cp865
};

LibraryPath ToLibraryPath(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string base = p.filename().string();
  if (base.empty() || base == "." || base == "..")
    throw Error(path, -1, "names a folder, not a file");
  int lost = 0;
  const std::string cp = rt::Utf8ToCp865(base, &lost);
  // The library turns the name back into UTF-8 with codes below 32 as they are, so a display
  // symbol such as U+263A would name another file.
  if (lost > 0 || rt::Cp865ToUtf8(cp, /*symbols=*/false) != base)
    throw Error(path, -1, "the file name has characters outside code page 865");
  if (cp.size() > std::size_t(font::kMaxNameLength))
    throw Error(path, -1, "the file name is longer than 100 characters");
  return {p.parent_path().string(), cp};
}

}  // namespace

Font ReadSet(const std::vector<uint8_t>& bytes, const std::string& name) {
  const font::ParsedFontFile p = font::ParseFontFile(bytes);
  const font::FontFileHeader& h = p.Header;
  const int count = h.Count + 1, bpc = h.BytesPerChar;
  const std::string n = std::to_string(bytes.size());
  switch (p.Fault) {
    case font::FontFileFault::None: break;
    case font::FontFileFault::ShortHeader:
      throw Error(name, long(bytes.size()), "file ends inside the 7-byte header (" + n + " bytes)",
                  true);
    case font::FontFileFault::ZeroWidth: throw Error(name, 4, "width is 0", true);
    case font::FontFileFault::ZeroHeight: throw Error(name, 5, "height is 0", true);
    case font::FontFileFault::PastCode255:
      throw Error(name, 2,
                  "first code " + std::to_string(h.FirstChar) + " and " + std::to_string(count) +
                      " glyphs run past code 255",
                  true);
    case font::FontFileFault::BytesPerChar:
      throw Error(name, 6,
                  "bytes per glyph is " + std::to_string(bpc) + ", a " + std::to_string(h.Width) +
                      "x" + std::to_string(h.Height) + " glyph takes " +
                      std::to_string(h.Height * machine::RowBytesFor(h.Width)),
                  true);
    case font::FontFileFault::Size:
      throw Error(name, 0,
                  "size field is " + std::to_string(h.Size) + ", " + std::to_string(count) +
                      " glyphs of " + std::to_string(bpc) + " bytes make " +
                      std::to_string(kHeaderBytes + count * bpc),
                  true);
    case font::FontFileFault::ShortData:
      throw Error(name, long(bytes.size()),
                  "file ends after " + n + " of " + std::to_string(h.Size) + " bytes", true);
  }
  Font f = MakeFont(h.Width, h.Height, h.FirstChar, h.FirstChar + h.Count);
  std::copy(p.Glyphs.begin(), p.Glyphs.end(), f.Glyphs.begin());
  return f;
}

std::vector<uint8_t> ReadSetBytes(const std::string& path) {
  if (path == "-") return ReadFileBytes(path, kMaxSetBytes);
  // A name the editor could not open is refused, so that the tool reads what the editor reads.
  ToLibraryPath(path);
  std::vector<uint8_t> bytes;
  const rt::HostReadResult r = rt::ReadHostFile(path, kMaxSetBytes, bytes);
  if (r.ok) return bytes;
  if (r.error == EFBIG)
    throw Error(path, -1, "the file is larger than " + std::to_string(kMaxSetBytes) +
                              " bytes, more than any font file");
  throw Error(path, -1, "cannot open: " + r.reason);
}

Font LoadSet(const std::string& path) {
  // One read: the bytes, checked and parsed as the editor's LoadFont parses them, are the font.
  return ReadSet(ReadSetBytes(path), path);
}

FontInSlot::FontInSlot(const Font& f, int16_t slot, const std::string& path)
    : slot_(slot) {
  if (const std::string why = WhyNotHoldable(f); !why.empty())
    throw Error(path, -1, "the editor cannot hold this font: " + why);
  font::FontEntry& e = font::Slot(slot);
  font::ReleaseGlyphBlock(e);
  const auto size = int16_t(kHeaderBytes + f.Glyphs.size());
  uint16_t block_size = 0;
  uint8_t* block = font::AllocateGlyphBlock(size, uint8_t(f.BytesPerChar()), block_size,
                                            /*may_fail=*/true);
  if (block == nullptr) throw Error(path, -1, "no memory for the font");
  std::copy(f.Glyphs.begin(), f.Glyphs.end(), block);
  e.Size = size;
  e.FirstChar = uint8_t(f.First);
  e.LastChar = uint8_t(f.Last);
  e.Width = uint8_t(f.Width);
  e.Height = uint8_t(f.Height);
  e.BytesPerChar = uint8_t(f.BytesPerChar());
  e.Glyphs = block;
  e.BlockSize = block_size;
}

FontInSlot::~FontInSlot() {
  font::FontEntry& e = font::Slot(slot_);
  font::ReleaseGlyphBlock(e);
  e = font::FontEntry{};
}

bool IsSystemFont(const Font& f) {
  if (!WhyNotHoldable(f).empty()) return false;
  // The entry the font would have in a slot; its glyphs are looked at, never written.
  font::FontEntry e;
  e.Size = int16_t(kHeaderBytes + int(f.Glyphs.size()));
  e.FirstChar = uint8_t(f.First);
  e.LastChar = uint8_t(f.Last);
  e.Width = uint8_t(f.Width);
  e.Height = uint8_t(f.Height);
  e.BytesPerChar = uint8_t(f.BytesPerChar());
  e.Glyphs = const_cast<uint8_t*>(f.Glyphs.data());
  return font::IsSystemFontShape(e);
}

void SaveSet(const Font& f, const std::string& path) {
  if (const std::string why = WhyNotHoldable(f); !why.empty())
    throw Error(path, -1, "the editor cannot hold this font: " + why);
  // Every start of the editor in that folder would stop on another font.
  if (path != "-" && font::IsSystemFontFile(path) && !IsSystemFont(f))
    throw Error(path, -1, std::string("this is the system font's file, which the editor reads at every start: it ") +
                              "takes only an 8 x 8 font of the 256 codes 0..255, not a " +
                              std::to_string(f.Width) + " x " + std::to_string(f.Height) +
                              " font of codes " + std::to_string(f.First) + ".." + std::to_string(f.Last));
  // A name the library cannot spell would be written but never read back.
  if (path != "-") ToLibraryPath(path);
  font::FontFileHeader h;
  h.Size = int16_t(kHeaderBytes + f.Glyphs.size());
  h.Count = uint8_t(f.Last - f.First);
  h.FirstChar = uint8_t(f.First);
  h.Width = uint8_t(f.Width);
  h.Height = uint8_t(f.Height);
  h.BytesPerChar = uint8_t(f.BytesPerChar());
  const std::vector<uint8_t> bytes = font::SerialiseFontFile(h, f.Glyphs);
  WriteFileBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

constexpr std::string_view kSetExtensions[] = {"set"};
constinit const Format kSetFormat{
    .name = "set",
    .extensions = kSetExtensions,
    .listed = ".set",
    .described = ".set (the editor's font file)",
    .max_input_bytes = kMaxSetBytes,
    // A file name the editor could not open is refused (ReadSetBytes).
    .load = ReadSetBytes,
    // Parsed by the font library's own parser, as the editor loads it.
    .read = [](const ReadRequest& in) { return Decoded::Of(ReadSet(in.bytes, in.path)); },
    .write = [](const Font& f, const WriteRequest& out) {
      if (out.Gzipped()) throw Error(out.path, -1, "the editor's font file is not written gzipped");
      SaveSet(f, out.path);
    },
};

}  // namespace formats
