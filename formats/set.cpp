// The editor's font files, read and written through the font library, so that what is
// written here is byte for byte what the editor writes.
#include "formats/set.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "fontlib/fonts/fonts.h"
#include "runtime/cp865.h"
#include "runtime/system.h"

namespace formats {

namespace {

constexpr int16_t kLoadSlot = 1;
constexpr int16_t kSaveSlot = 2;
constexpr int kHeaderBytes = 7;

// The font library takes names of at most 100 code page 865 characters, relative to the
// current folder; a path is reached by working in its folder for the length of the call.
class InFolderOf {
 public:
  explicit InFolderOf(const std::string& path) {
    const std::filesystem::path p(path);
    base_ = p.filename().string();
    if (base_.empty() || base_ == "." || base_ == "..")
      throw Error(path, -1, "names a folder, not a file");
    const std::filesystem::path dir = p.parent_path();
    if (dir.empty()) return;
    saved_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (saved_ < 0 || ::chdir(dir.c_str()) != 0) {
      const std::string why = std::strerror(errno);
      Restore();
      throw Error(path, -1, "cannot reach its folder: " + why);
    }
  }
  ~InFolderOf() { Restore(); }
  InFolderOf(const InFolderOf&) = delete;
  InFolderOf& operator=(const InFolderOf&) = delete;

  // The file's name as the font library takes it.
  std::string LibraryName(const std::string& path) const { return ToLibraryName(base_, path); }
  const std::string& Base() const { return base_; }

  static std::string ToLibraryName(const std::string& utf8, const std::string& path) {
    int lost = 0;
    const std::string cp = rt::Utf8ToCp865(utf8, &lost);
    // The library turns the name back into UTF-8 with codes below 32 as they are, so a
    // display symbol such as U+263A would name another file.
    if (lost > 0 || rt::Cp865ToUtf8(cp, /*symbols=*/false) != utf8)
      throw Error(path, -1, "the file name has characters outside code page 865");
    if (cp.size() > std::size_t(font::kMaxNameLength))
      throw Error(path, -1, "the file name is longer than 100 characters");
    return cp;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    if (::fchdir(saved_) != 0) std::perror("fontedit-font: cannot return to the working folder");
    ::close(saved_);
    saved_ = -1;
  }
  std::string base_;
  int saved_ = -1;
};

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
  InFolderOf in(path);
  const std::string name = in.LibraryName(path);
  std::vector<uint8_t> bytes;
  Guarded(path, [&] {
    bool failed = false;
    font::OpenFontFile(name, /*forWrite=*/false, failed);
    if (failed) throw Error(path, -1, "cannot open the file");
    const long long length = font::Fonts().File.SizeBytes();
    // No font file is near this; a larger file is not one.
    constexpr long long kMaxBytes = 1 << 20;
    if (length < 0 || length > kMaxBytes) {
      font::CloseFontFile(false);
      throw Error(path, -1, length < 0 ? "cannot tell the file's length"
                                                 : "the file is larger than any font file");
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
  ReadSet(ReadSetBytes(path), path);
  InFolderOf in(path);
  const std::string name = in.LibraryName(path);
  Font f;
  Guarded(path, [&] {
    font::ReleaseGlyphBlock(font::Slot(kLoadSlot));
    bool failed = false;
    font::LoadFont(kLoadSlot, name, failed);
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

void SaveSet(const Font& f, const std::string& path) {
  if (const std::string why = WhyNotHoldable(f); !why.empty())
    throw Error(path, -1, "the editor cannot hold this font: " + why);
  InFolderOf in(path);
  // The library adds ".set" to a name without a '.' and cuts names at 100 characters, so it
  // writes a short temporary name that is then renamed to the one asked for.
  const std::string temp = ".fontedit-font-" + std::to_string(::getpid()) + ".tmp";
  Guarded(path, [&] {
    const FontInSlot held(f, kSaveSlot, path);
    bool failed = false;
    font::SaveFont(kSaveSlot, temp, failed);
    if (failed) throw Error(path, -1, "cannot write the file");
  });
  std::error_code ec;
  std::filesystem::rename(temp, in.Base(), ec);
  if (ec) {
    std::error_code ignored;  // the rename's error is the one to tell
    std::filesystem::remove(temp, ignored);
    throw Error(path, -1, "cannot replace the file: " + ec.message());
  }
}

}  // namespace formats
