/*
 * Turns the machine's display into PBM, PNG or plain text and sends it to a file or an open
 * stream. WriteSnapshot picks the writer from the file's extension; each writer builds its
 * complete output in memory and passes it to WriteBytes, so a fault found while encoding leaves
 * the file untouched. The grey pictures share one path: a pixel buffer is made first, then
 * WritePngGray encodes it. Failures found here get their message from Fail, while those of the
 * host-file module keep its own wording. Nothing is kept between calls.
 */
#include "console/machine/snapshot.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "console/machine/bitrows.h"
#include "runtime/ascii.h"
#include "runtime/hostfile.h"

namespace machine {
namespace {

// Returns false in every case, so a caller can report and leave with one `return Fail(...)`; a
// null `error` drops the message.
bool Fail(std::string* error, const std::string& path, const std::string& why) {
  if (error) *error = "cannot write " + path + ": " + why;
  return false;
}

std::string BaseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every picture is made in memory and written by the host-file module, which replaces the file
// only when the whole picture is written.
bool WriteBytes(const std::string& path, std::string_view bytes, std::string* error) {
  const rt::HostWriteResult r = rt::WriteHostFile(path, bytes);
  if (!r.ok && error) *error = r.message;
  return r.ok;
}

// The result keeps its dot, and is empty when the name has none. Cutting the folders off first
// matters: "shots.d/screen" has no extension, although its path contains a dot. "a.b.PNG" gives
// ".png".
std::string LowerExtension(const std::string& path) {
  const std::string base = BaseName(path);
  auto dot = base.rfind('.');
  if (dot == std::string::npos) return {};
  return rt::Lower(base.substr(dot));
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
  std::vector<uint8_t> bytes;
  std::string why;
  if (!EncodePngGray(width, height, pixels, bytes, &why)) return Fail(error, path, why);
  return WriteBytes(path,
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    error);
}

bool WritePbm(const Machine& m, const std::string& path, std::string* error) {
  const int w = m.WidthPx();
  const int h = m.HeightPx();
  std::string data = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
  // P4 starts each row on a new byte. The zero fill leaves clear pixels and the padding bits at 0,
  // so the loop touches only set pixels; x = 10 lands in byte 1 of its row.
  const std::size_t row_bytes = std::size_t(RowBytesFor(w));
  for (int y = 0; y < h; ++y) {
    std::string row(row_bytes, '\0');
    for (int x = 0; x < w; ++x)
      if (m.Pixel(x, y))
        row[std::size_t(x / 8)] = static_cast<char>(row[std::size_t(x / 8)] | PixelBit(x));
    data += row;
  }
  return WriteBytes(path, data, error);
}

bool WritePng(const Machine& m, const std::string& path, std::string* error) {
  return WritePngGray(path, m.WidthPx(), m.HeightPx(), GraphicsGreyPixels(m), error);
}

// Sets `width` and `height` as well as returning the pixels. A 640x200 display with a 100x300
// panel gives 740x300, and the 640x100 area below the display stays 0, darker than kGroundGrey.
std::vector<uint8_t> WindowPictureGrey(const Machine& m, int& width, int& height) {
  const PanelPicture& panel = m.Panel();
  const int w = m.WidthPx();
  const int h = m.HeightPx();
  width = w + panel.width_px;
  height = std::max(h, panel.height_px);
  std::vector<uint8_t> out(std::size_t(width) * std::size_t(height), 0);
  const std::vector<uint8_t> display = GraphicsGreyPixels(m);
  // Source rows are `w` apart but destination rows `width` apart: with the sizes 640 and 740, row
  // 2 is copied from offset 1280 to 1480.
  for (int y = 0; y < h; ++y)
    std::copy_n(display.begin() + std::ptrdiff_t(y) * w, w, out.begin() + std::ptrdiff_t(y) * width);
  for (int y = 0; y < panel.height_px; ++y)
    std::copy_n(panel.grey.begin() + std::ptrdiff_t(y) * panel.width_px, panel.width_px,
                out.begin() + std::ptrdiff_t(y) * width + w);
  return out;
}

bool WriteWindowPicture(const Machine& m, const std::string& path, std::string* error) {
  int width = 0, height = 0;
  // This call has to come before the write, as it fills in the two sizes passed on below.
  const std::vector<uint8_t> pixels = WindowPictureGrey(m, width, height);
  return WritePngGray(path, width, height, pixels, error);
}

bool WriteTextRows(const Machine& m, const std::string& path, std::string* error) {
  std::string data;
  // Blank rows get their newline too, so a line's number in the file is its row on the screen,
  // unlike in PrintNonBlankRows.
  for (const std::string& row : m.TextRowsUtf8()) data += row + "\n";
  return WriteBytes(path, data, error);
}

bool CheckSnapshotTarget(const std::string& path, std::string* error) {
  if (path.empty()) return Fail(error, path, "no file name");
  const std::string ext = LowerExtension(path);
  // The same three extensions are tested in WriteSnapshot; a new type has to be added in both
  // places.
  if (ext != ".pbm" && ext != ".png" && ext != ".txt")
    return Fail(error, path, "unknown picture type (use .pbm, .png or .txt)");
  const rt::HostWriteResult r = rt::CheckHostFileWritable(path);
  if (!r.ok && error) *error = r.message;
  return r.ok;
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
    // A blank row arrives as an empty string because trailing blanks are already cut.
    if (row.empty()) continue;
    std::fputs(row.c_str(), out);
    std::fputc('\n', out);
  }
  std::fflush(out);
}

}  // namespace machine
