// The font file layer: one file at a time, moved in 128-byte records through FontFileBuffer.
#include <algorithm>
#include <string>

#include "fontlib/fonts/fonts.h"
#include "runtime/cp865.h"
#include "runtime/hostfile.h"

namespace font {
namespace {

// BufferPos outside 0..127 means "the buffer is used up"; a value below 0 can only come from
// outside the layer and is treated the same, so no index ever leaves the buffer.
bool BufferUsedUp(int16_t pos) {
  return pos < 0 || pos >= rt::kRecordSize;
}

}  // namespace

std::string FontFilePath(std::string_view name, std::string_view folder) {
  // Names are cp865 like every text of the system; the host's file names are UTF-8.
  std::string path = rt::Cp865ToUtf8(name.substr(0, kMaxNameLength), /*symbols=*/false);
  if (folder.empty() || (!path.empty() && path[0] == '/')) return path;
  std::string in(folder);
  if (in.back() != '/') in += '/';
  return in + path;
}

bool IsSystemFontFile(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string own_folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  return rt::SameHostFile(path, kSystemFontName) ||
         rt::SameHostFile(path, own_folder + kSystemFontName);
}

void OpenFontFile(std::string_view name, bool for_write, bool& failed, std::string_view folder) {
  FontState& f = Fonts();
  if (f.File.IsOpen()) f.File.Close(false);
  f.FileMode = FileState::Closed;
  const std::string path = FontFilePath(name, folder);
  // A written file changes only at the close, and only when the whole font could be written
  // (rt::WriteHostFile), so a failed save never leaves a half-written font behind.
  bool ok = for_write ? f.File.Create(path) : f.File.OpenRead(path);
  failed = !ok;
  if (!ok) return;
  f.FileMode = for_write ? FileState::Writing : FileState::Reading;
  f.BufferPos = for_write ? 0 : rt::kRecordSize;
}

void ReadFontBytes(int16_t count, uint8_t* dest) {
  FontState& f = Fonts();
  for (int16_t i = 0; i < count; ++i) {
    if (BufferUsedUp(f.BufferPos)) {
      // A record that cannot be read leaves the buffer as it was.
      f.File.ReadRecord(f.FontFileBuffer);
      f.BufferPos = 0;
    }
    dest[i] = f.FontFileBuffer[f.BufferPos];
    ++f.BufferPos;
  }
}

void WriteFontBytes(int16_t count, const uint8_t* src) {
  FontState& f = Fonts();
  for (int16_t i = 0; i < count; ++i) {
    // The buffer goes out only when a 129th byte arrives; the close writes the last one.
    if (BufferUsedUp(f.BufferPos)) {
      f.File.WriteRecord(f.FontFileBuffer);
      f.BufferPos = 0;
    }
    f.FontFileBuffer[f.BufferPos] = src[i];
    ++f.BufferPos;
  }
}

bool CloseFontFile(bool flush) {
  FontState& f = Fonts();
  FileState mode = f.FileMode;
  f.FileMode = FileState::Closed;
  if (!f.File.IsOpen()) return true;
  if (mode != FileState::Writing) return f.File.Close(false);
  if (flush) {
    // The padding after the data is zeros, never bytes of a file handled earlier.
    int16_t used = std::clamp<int16_t>(f.BufferPos, 0, rt::kRecordSize);
    std::fill(f.FontFileBuffer + used, f.FontFileBuffer + rt::kRecordSize, uint8_t{0});
    f.File.WriteRecord(f.FontFileBuffer);
  }
  return f.File.Close(/*commit=*/true);
}

}  // namespace font
