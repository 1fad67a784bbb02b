// The in-memory font, the editor's font file and whole-file input and output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/fontdata/fontdata.h"

namespace fontdata {

namespace {

// Three shapes of message: "a.set: what" for the whole file, "a.set: byte 4: what" for an offset,
// and "a.txt:12: what" for a line.
std::string Describe(const std::string& file, long where, bool is_offset, const std::string& what) {
  if (where < 0) return file + ": " + what;
  if (is_offset) return file + ": byte " + std::to_string(where) + ": " + what;
  return file + ":" + std::to_string(where) + ": " + what;
}

constexpr int kHeaderBytes = 7;
constexpr int kRecordBytes = 128;
constexpr int kMaxFileSize = 32767;  // Size is a signed 16-bit field

}  // namespace

// The base class is built first, so Describe reads both strings before the members below move them
// away.
Error::Error(std::string file_, long line_or_offset, std::string what, bool offset)
    : std::runtime_error(Describe(file_, line_or_offset, offset, what)),
      file(std::move(file_)),
      where(line_or_offset),
      is_offset(offset),
      what_wrong(std::move(what)) {}

// The code is not checked here: it must be one the font Holds. With First 32 and 8-byte glyphs,
// code 65 starts at byte 33 * 8 = 264.
uint8_t* Font::Glyph(int code) {
  return Glyphs.data() + std::size_t(code - First) * std::size_t(BytesPerChar());
}

const uint8_t* Font::Glyph(int code) const {
  return Glyphs.data() + std::size_t(code - First) * std::size_t(BytesPerChar());
}

bool Font::Pixel(int code, int x, int y) const {
  if (!Holds(code) || x < 0 || x >= Width || y < 0 || y >= Height) return false;
  // In a font 10 pixels wide a row takes 2 bytes, so x = 9, y = 2 is byte 2 * 2 + 1 = 5 of the
  // glyph, mask 0x80 >> 1 = 0x40.
  const uint8_t byte = Glyph(code)[y * RowBytes() + x / 8];
  return (byte & (0x80u >> (x % 8))) != 0;
}

void Font::SetPixel(int code, int x, int y, bool on) {
  // A pixel outside the font or the cell is ignored without an error, as Pixel reads it as clear.
  if (!Holds(code) || x < 0 || x >= Width || y < 0 || y >= Height) return;
  uint8_t& byte = Glyph(code)[y * RowBytes() + x / 8];
  const auto mask = uint8_t(0x80u >> (x % 8));
  byte = on ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
}

const std::string& Font::Label(int code) const {
  // Static because a reference to it is returned. Labels count only when there is one for each
  // glyph, otherwise the index below could miss.
  static const std::string none;
  if (!Holds(code) || Labels.size() != std::size_t(Count())) return none;
  return Labels[std::size_t(code - First)];
}

Font MakeFont(int width, int height, int first, int last) {
  Font f;
  f.Width = width;
  f.Height = height;
  f.First = first;
  f.Last = last;
  f.Glyphs.assign(std::size_t(f.Count()) * std::size_t(f.BytesPerChar()), 0);
  return f;
}

// Checks in turn and gives the first reason met. WriteSet relies on it: once it returns "", each
// header field fits its byte and the size its 16 bits.
std::string WhyNotHoldable(const Font& f) {
  if (f.Width < 1 || f.Height < 1)
    return "the cell " + std::to_string(f.Width) + "x" + std::to_string(f.Height) + " is empty";
  if (f.Width > 255) return "the cell is " + std::to_string(f.Width) + " pixels wide (at most 255)";
  if (f.Height > 255)
    return "the cell is " + std::to_string(f.Height) + " pixels high (at most 255)";
  if (f.Count() == 0) return "the font has no glyphs";
  if (f.First < 0 || f.Last > 255) return "codes reach outside 0..255";
  // Both sides can fit and the glyph still not: 16 x 128 takes 2 * 128 = 256 bytes.
  if (f.BytesPerChar() > 255)
    return "a glyph takes " + std::to_string(f.BytesPerChar()) + " bytes (at most 255)";
  // 256 glyphs of 127 bytes make 32,519 and fit; of 128 bytes they make 32,775 and do not.
  const long size = kHeaderBytes + long(f.Count()) * f.BytesPerChar();
  if (size > kMaxFileSize)
    return "the font takes " + std::to_string(size) + " bytes (at most " +
           std::to_string(kMaxFileSize) + ")";
  return "";
}

Font ReadSet(const std::vector<uint8_t>& bytes, const std::string& name) {
  if (bytes.size() < std::size_t(kHeaderBytes))
    throw Error(name, long(bytes.size()),
                "file ends inside the 7-byte header (" + std::to_string(bytes.size()) + " bytes)",
                true);
  // Read as signed: bytes 07 08 give 0x0807 = 2055, while a set top bit gives a negative size,
  // which cannot equal the positive total computed below.
  const int size = int(int16_t(uint16_t(bytes[0] | (bytes[1] << 8))));
  // The byte holds one less than the number of glyphs, so 255 stands for 256 and a file without
  // glyphs cannot be expressed.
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
  // Can reach 7 + 256 * 255 = 65,287, more than the signed field can say; such a header fails the
  // comparison.
  const int want = kHeaderBytes + count * bpc;
  if (size != want)
    throw Error(name, 0,
                "size field is " + std::to_string(size) + ", " + std::to_string(count) +
                    " glyphs of " + std::to_string(bpc) + " bytes make " + std::to_string(want),
                true);
  // Bytes beyond the size are accepted and ignored, since the writer pads its files. The size is
  // known to be positive here, so the cast is exact.
  if (bytes.size() < std::size_t(size))
    throw Error(name, long(bytes.size()),
                "file ends after " + std::to_string(bytes.size()) + " of " + std::to_string(size) +
                    " bytes",
                true);
  Font f = MakeFont(width, height, first, first + count - 1);
  // The checks above make this range exactly as long as the Glyphs that MakeFont allotted.
  std::copy(bytes.begin() + kHeaderBytes, bytes.begin() + size, f.Glyphs.begin());
  return f;
}

std::vector<uint8_t> WriteSet(const Font& f) {
  if (const std::string why = WhyNotHoldable(f); !why.empty())
    throw Error("font", -1, "the editor cannot hold this font: " + why);
  const int size = kHeaderBytes + f.Count() * f.BytesPerChar();
  // Rounds up to whole records: 2055 bytes become 17 * 128 = 2176, the last 121 of them zero.
  const int padded = (size + kRecordBytes - 1) / kRecordBytes * kRecordBytes;
  std::vector<uint8_t> out(std::size_t(padded), 0);
  out[0] = uint8_t(size & 0xFF);
  out[1] = uint8_t((size >> 8) & 0xFF);
  out[2] = uint8_t(f.Last - f.First);
  out[3] = uint8_t(f.First);
  out[4] = uint8_t(f.Width);
  out[5] = uint8_t(f.Height);
  out[6] = uint8_t(f.BytesPerChar());
  // Glyphs must be Count() * BytesPerChar() bytes long, because the room in out is reckoned from
  // those and not from the vector's length.
  std::copy(f.Glyphs.begin(), f.Glyphs.end(), out.begin() + kHeaderBytes);
  return out;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(path, -1, std::string("cannot open: ") + std::strerror(errno));
  try {
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) throw Error(path, -1, "read error");
    return bytes;
  } catch (const std::ios_base::failure&) {
    // A folder opens like a file and fails at the first read.
    throw Error(path, -1, std::string("cannot read: ") + std::strerror(errno));
  }
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  // As the editor saves: a new file beside the target, synced, with the target's permission
  // bits, renamed over it; on any failure the temporary file goes and the target is untouched.
  const auto slash = path.rfind('/');
  // "a.set" gives ".", "/a.set" gives "/". The temporary file has to be in the target's own folder
  // because rename cannot cross file systems.
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) throw Error(path, -1, "is not a file");
  std::string pattern = folder + "/.fontedit-font-XXXXXX";
  // mkstemp writes the chosen name over the X's, so it needs a writable, zero-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0)
    throw Error(path, -1,
                std::string("cannot create a file in ") + folder + ": " + std::strerror(errno));
  const std::string tmp = name.data();
  auto fail = [&](const std::string& what) {
    // The reason is put together first, since close and unlink may change errno.
    const std::string reason = what + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(tmp.c_str());
    throw Error(path, -1, reason);
  };
  // write may take less than it was offered, so the loop goes on from where it stopped. A signal
  // before anything was written is no failure; with no bytes the loop is skipped and an empty file
  // results.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write error");
    }
    done += std::size_t(n);
  }
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can be read only by setting it, so it is put straight back. It belongs to the whole
    // process. A mask of 022 gives a new file mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // mkstemp makes the file readable and writable by its owner alone, so the mode must be set even
  // for a new target.
  if (::fchmod(fd, mode) != 0) fail("cannot set the permissions");
  // Before the rename, so that a crash cannot leave the target's name on a file whose data had not
  // reached the disk.
  if (::fsync(fd) != 0) fail("cannot write the file to disk");
  // The descriptor must not be closed a second time, which is why this failure does not go through
  // fail.
  if (::close(fd) != 0) {
    const std::string reason = std::string("write error: ") + std::strerror(errno);
    ::unlink(tmp.c_str());
    throw Error(path, -1, reason);
  }
  // Until this succeeds the old target stands in full; readers see either the old file or the new
  // one.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const std::string reason = std::string("cannot replace the file: ") + std::strerror(errno);
    ::unlink(tmp.c_str());
    throw Error(path, -1, reason);
  }
}

}  // namespace fontdata
