// The editor's font files, read and written through the font library, so that what is
// written here is byte for byte what the editor writes.
#include "formats/set.h"

#include <algorithm>
#include <filesystem>

#include "fontlib/fonts/fonts.h"
#include "formats/files.h"
#include "runtime/cp865.h"
#include "runtime/system.h"

namespace formats {

namespace {

constexpr int16_t kLoadSlot = 1;
constexpr int16_t kSaveSlot = 2;
constexpr int kHeaderBytes = 7;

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

// A font library error ends the program through rt::Halt; here it becomes a message.
template <typename F>
void Guarded(const std::string& path, F&& f) {
  try {
    f();
  } catch (const rt::ProgramEnd& end) {
    throw Error(path, -1, "the font library stopped (code " +
                                        std::to_string(end.code) + ")");
  }
}

}  // namespace

Font ReadSet(const std::vector<uint8_t>& bytes, const std::string& name) {
  if (bytes.size() < std::size_t(kHeaderBytes))
    throw Error(name, long(bytes.size()),
                "file ends inside the 7-byte header (" + std::to_string(bytes.size()) + " bytes)",
                true);
  const int size = int(int16_t(uint16_t(bytes[0] | (bytes[1] << 8))));
  const int count = bytes[2] + 1;
  const int first = bytes[3];
  const int width = bytes[4];
  const int height = bytes[5];
  const int bpc = bytes[6];
  if (width == 0) throw Error(name, 4, "width is 0", true);
  if (height == 0) throw Error(name, 5, "height is 0", true);
  if (first + count - 1 > 255)
    throw Error(name, 2,
                "first code " + std::to_string(first) + " and " + std::to_string(count) +
                    " glyphs run past code 255",
                true);
  const int row_bytes = (width + 7) / 8;
  if (bpc != height * row_bytes)
    throw Error(name, 6,
                "bytes per glyph is " + std::to_string(bpc) + ", a " + std::to_string(width) + "x" +
                    std::to_string(height) + " glyph takes " + std::to_string(height * row_bytes),
                true);
  const int want = kHeaderBytes + count * bpc;
  if (size != want)
    throw Error(name, 0,
                "size field is " + std::to_string(size) + ", " + std::to_string(count) +
                    " glyphs of " + std::to_string(bpc) + " bytes make " + std::to_string(want),
                true);
  if (bytes.size() < std::size_t(size))
    throw Error(name, long(bytes.size()),
                "file ends after " + std::to_string(bytes.size()) + " of " + std::to_string(size) +
                    " bytes",
                true);
  Font f = MakeFont(width, height, first, first + count - 1);
  std::copy(bytes.begin() + kHeaderBytes, bytes.begin() + size, f.Glyphs.begin());
  return f;
}

std::vector<uint8_t> ReadSetBytes(const std::string& path) {
  if (path == "-") return ReadFileBytes(path, kMaxSetBytes);
  const LibraryPath in = ToLibraryPath(path);
  std::vector<uint8_t> bytes;
  Guarded(path, [&] {
    bool failed = false;
    font::OpenFontFile(in.name, /*forWrite=*/false, failed, in.folder);
    if (failed) {
      const std::string& why = font::Fonts().File.Error();
      const auto colon = why.find(": ");
      throw Error(path, -1,
                  "cannot open: " + (colon == std::string::npos ? why : why.substr(colon + 2)));
    }
    const long long length = font::Fonts().File.SizeBytes();
    if (length < 0 || length > static_cast<long long>(kMaxSetBytes)) {
      font::CloseFontFile(false);
      throw Error(path, -1,
                  length < 0 ? "cannot tell the file's length"
                             : "the file is larger than " + std::to_string(kMaxSetBytes) +
                                   " bytes, more than any font file");
    }
    bytes.resize(std::size_t(length));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const auto chunk = int16_t(std::min<std::size_t>(bytes.size() - done, 32767));
      font::ReadFontBytes(chunk, bytes.data() + done);
      done += std::size_t(chunk);
    }
    font::CloseFontFile(false);
  });
  return bytes;
}

Font LoadSet(const std::string& path) {
  // The library refuses a damaged file without saying why; its bytes tell what is wrong.
  const std::vector<uint8_t> bytes = ReadSetBytes(path);
  Font checked = ReadSet(bytes, path);
  // Standard input cannot be read twice: its bytes, checked as the library checks them, are
  // the font.
  if (path == "-") return checked;
  const LibraryPath in = ToLibraryPath(path);
  Font f;
  Guarded(path, [&] {
    font::ReleaseGlyphBlock(font::Slot(kLoadSlot));
    bool failed = false;
    font::LoadFont(kLoadSlot, in.name, failed, in.folder);
    if (failed) throw Error(path, -1, "the font library cannot load the file");
    font::FontEntry& e = font::Slot(kLoadSlot);
    f = MakeFont(e.Width, e.Height, e.FirstChar, e.LastChar);
    const std::size_t n = std::size_t(e.Size - kHeaderBytes);
    const bool agrees = n == f.Glyphs.size() && n <= e.BlockSize;
    if (agrees) std::copy(e.Glyphs, e.Glyphs + n, f.Glyphs.begin());
    // The library leaves the block to its caller; the copy is all this tool keeps.
    font::ReleaseGlyphBlock(e);
    e = font::FontEntry{};
    if (!agrees) throw Error(path, -1, "the font library's slot disagrees with the file");
  });
  return f;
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
                                            /*mayFail=*/true);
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
  std::vector<uint8_t> bytes;
  Guarded(path, [&] {
    const FontInSlot held(f, kSaveSlot, path);
    bool failed = false;
    font::SaveFontBytes(kSaveSlot, bytes, failed);
    if (failed) throw Error(path, -1, "the font library cannot write the font");
  });
  WriteFileBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace formats
