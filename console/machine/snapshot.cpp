#include "console/machine/snapshot.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace machine {
namespace {

bool Fail(std::string* error, const std::string& path, const std::string& why) {
  if (error) *error = "cannot write " + path + ": " + why;
  return false;
}

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode the finished file gets: that of the file it replaces, else what a plain create
// would give (0666 less the umask).
mode_t TargetMode(const struct stat* existing) {
  if (existing) return existing->st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Runs write(file, why) on a temporary file beside `path` and renames it over `path` when
// everything succeeded; on any failure the temporary file is removed and `path` is untouched.
template <class Write>
bool WriteAtomically(const std::string& path, Write&& write, std::string* error) {
  if (path.empty()) return Fail(error, path, "no file name");
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return Fail(error, path, "not a plain file");
  const mode_t mode = TargetMode(exists ? &st : nullptr);

  std::string pattern = FolderOf(path) + "/." + BaseName(path) + "-XXXXXX";
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return Fail(error, path, std::strerror(errno));
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    const int e = errno;
    ::close(fd);
    ::unlink(temp.data());
    return Fail(error, path, std::strerror(e));
  }

  std::string why;
  bool ok = write(file, why);
  if (ok && std::fflush(file) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (ok && ::fchmod(fd, mode) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  if (ok && ::rename(temp.data(), path.c_str()) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (!ok) {
    ::unlink(temp.data());
    return Fail(error, path, why.empty() ? "write failed" : why);
  }
  return true;
}

bool Put(std::FILE* file, std::string_view bytes, std::string& why) {
  if (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size())
    return true;
  why = std::strerror(errno);
  return false;
}

std::string LowerExtension(const std::string& path) {
  const std::string base = BaseName(path);
  auto dot = base.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = base.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

std::vector<uint8_t> GraphicsGreyPixels(const Machine& m) {
  const int w = m.WidthPx();
  const int h = m.HeightPx();
  std::vector<uint8_t> pixels(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
          m.Pixel(x, y) ? kLitGrey : kGroundGrey;
  return pixels;
}

bool WritePngGray(const std::string& path, int width, int height, std::span<const uint8_t> pixels,
                  std::string* error) {
  if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * std::size_t(height))
    return Fail(error, path, "the picture's size does not match its pixels");
  return WriteAtomically(
      path,
      [&](std::FILE* file, std::string& why) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = png_uint_32(width);
        image.height = png_uint_32(height);
        image.format = PNG_FORMAT_GRAY;
        const int ok =
            png_image_write_to_stdio(&image, file, 0, pixels.data(), png_int_32(width), nullptr);
        if (!ok) why = image.message;
        png_image_free(&image);
        return ok != 0;
      },
      error);
}

bool WritePbm(const Machine& m, const std::string& path, std::string* error) {
  const int w = m.WidthPx();
  const int h = m.HeightPx();
  return WriteAtomically(
      path,
      [&](std::FILE* file, std::string& why) {
        std::string data = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
        const std::size_t row_bytes = std::size_t(w + 7) / 8;
        for (int y = 0; y < h; ++y) {
          std::string row(row_bytes, '\0');
          for (int x = 0; x < w; ++x)
            if (m.Pixel(x, y))
              row[std::size_t(x / 8)] =
                  static_cast<char>(row[std::size_t(x / 8)] | (0x80 >> (x % 8)));
          data += row;
        }
        return Put(file, data, why);
      },
      error);
}

bool WritePng(const Machine& m, const std::string& path, std::string* error) {
  return WritePngGray(path, m.WidthPx(), m.HeightPx(), GraphicsGreyPixels(m), error);
}

bool WriteTextRows(const Machine& m, const std::string& path, std::string* error) {
  return WriteAtomically(
      path,
      [&](std::FILE* file, std::string& why) {
        std::string data;
        for (const std::string& row : m.TextRowsUtf8()) data += row + "\n";
        return Put(file, data, why);
      },
      error);
}

bool WriteSnapshot(const Machine& m, const std::string& path, std::string* error) {
  if (path.empty()) return Fail(error, path, "no file name");
  const std::string ext = LowerExtension(path);
  if (ext == ".pbm") return WritePbm(m, path, error);
  if (ext == ".png") return WritePng(m, path, error);
  if (ext == ".txt") return WriteTextRows(m, path, error);
  return Fail(error, path, "unknown picture type (use .pbm, .png or .txt)");
}

void PrintNonBlankRows(const Machine& m, std::FILE* out) {
  for (const std::string& row : m.TextRowsUtf8()) {
    if (row.empty()) continue;
    std::fputs(row.c_str(), out);
    std::fputc('\n', out);
  }
  std::fflush(out);
}

}  // namespace machine
