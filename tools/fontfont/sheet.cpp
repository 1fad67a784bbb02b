// PNG glyph sheets: 16 cells a row with a one-pixel grid between and around them, written
// and read back; and the PNG coding both sheets and rendered text use.
#include <png.h>

#include <array>
#include <cstring>
#include <sstream>

#include "tools/fontfont/convert.h"

namespace fontconv {

namespace {

// Turns a font into a grayscale PNG of glyph cells and back. The writer paints the cells over a
// grid and stores cell size and code range in a text chunk, which the encoder splices into the
// finished PNG. The reader decodes the picture, looks for that chunk and works out the grid from
// the image size. Without the chunk the caller must give the cell size, and codes count from 0.
// Both directions start a row at a multiple of 16, so a code's column is its remainder by 16.
constexpr int kColumns = 16;
constexpr uint8_t kInk = 0;
constexpr uint8_t kPaper = 255;
constexpr uint8_t kGrid = 160;
constexpr uint8_t kNoGlyph = 224;  // cells of codes outside the font
// The grid (160) and missing-glyph (224) shades lie above this limit, so neither can be read as
// ink.
constexpr uint8_t kInkBelow = 128;  // a darker pixel is ink when reading
constexpr const char* kSheetKey = "fontedit-sheet";

// The checksum PNG chunks carry, worked a byte at a time through a table. Passing an earlier
// result as crc continues it over more data, because the inversion at the end is undone at the
// start.
uint32_t Crc32(const uint8_t* data, std::size_t n, uint32_t crc = 0) {
  // Built on the first call and kept for later ones.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t((v >> (8 * i)) & 0xFF));
}

// The caller makes sure that four bytes are there from at on.
uint32_t Be32(const std::vector<uint8_t>& b, std::size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
         uint32_t(b[at + 3]);
}

// The value of a tEXt chunk with the keyword, or "" (libpng's simplified reader skips them).
std::string FindText(const std::vector<uint8_t>& png, const std::string& key) {
  // The first chunk follows the 8-byte signature.
  std::size_t at = 8;
  // A chunk takes 12 bytes besides its data: length, type and checksum, four each.
  while (at + 12 <= png.size()) {
    const uint32_t length = Be32(png, at);
    // Written as a subtraction, which the loop condition keeps from going below zero, so a huge
    // length cannot wrap round. A chunk running past the end stops the search.
    if (length > png.size() - at - 12) break;
    const std::string type(png.begin() + std::ptrdiff_t(at + 4), png.begin() + std::ptrdiff_t(at + 8));
    if (type == "tEXt") {
      const auto data = png.begin() + std::ptrdiff_t(at + 8);
      const std::string chunk(data, data + std::ptrdiff_t(length));
      // Keyword and value are parted by a zero byte; a chunk without one is passed over.
      const std::size_t nul = chunk.find('\0');
      if (nul != std::string::npos && chunk.substr(0, nul) == key) return chunk.substr(nul + 1);
    }
    if (type == "IEND") break;
    at += 12 + length;
  }
  return "";
}

}  // namespace

GrayImage DecodePng(const std::vector<uint8_t>& bytes, const std::string& name) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    throw fontdata::Error(name, -1, std::string("not a readable PNG: ") + image.message);
  // Tested before the pixel buffer is sized from these numbers. libpng still holds its read state
  // here, so it is freed before the throw.
  if (image.width > 8192 || image.height > 8192) {
    png_image_free(&image);
    throw fontdata::Error(name, -1, "the image is larger than 8192 pixels a side");
  }
  image.format = PNG_FORMAT_GRAY;
  GrayImage g;
  g.width = int(image.width);
  g.height = int(image.height);
  g.pixels.assign(std::size_t(PNG_IMAGE_SIZE(image)), 0);
  png_color white{255, 255, 255};  // a transparent pixel counts as paper
  if (!png_image_finish_read(&image, &white, g.pixels.data(), 0, nullptr))
    throw fontdata::Error(name, -1, std::string("PNG data damaged: ") + image.message);
  return g;
}

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& gray,
                               const std::string& text_key, const std::string& text_value) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  // With no buffer given, this call just works out the size needed; the next one writes the PNG.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, gray.data(), 0, nullptr))
    throw fontdata::Error("png", -1, std::string("cannot make the PNG: ") + image.message);
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, gray.data(), 0, nullptr))
    throw fontdata::Error("png", -1, std::string("cannot make the PNG: ") + image.message);
  out.resize(size);
  if (text_key.empty()) return out;
  // A tEXt chunk right after IHDR (8-byte signature, then IHDR's 25 bytes).
  std::vector<uint8_t> chunk;
  const std::string data = text_key + '\0' + text_value;
  PutBe32(chunk, uint32_t(data.size()));
  chunk.insert(chunk.end(), {'t', 'E', 'X', 't'});
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The checksum covers type and data but not the length, hence the 4 bytes skipped.
  PutBe32(chunk, Crc32(chunk.data() + 4, chunk.size() - 4));
  out.insert(out.begin() + 33, chunk.begin(), chunk.end());
  return out;
}

std::vector<uint8_t> WriteSheet(const fontdata::Font& f) {
  // Rounded down to the start of a row. For codes 33 to 126 the base is 32 and there are (126 -
  // 32) / 16 + 1 = 6 rows.
  const int base = f.First / kColumns * kColumns;
  const int rows = (f.Last - base) / kColumns + 1;
  const int w = kColumns * (f.Width + 1) + 1;
  const int h = rows * (f.Height + 1) + 1;
  // Filled with the grid shade first, so painting the cells leaves the lines between and around
  // them.
  std::vector<uint8_t> px(std::size_t(w) * std::size_t(h), kGrid);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const int code = base + r * kColumns + c;
      const int x0 = 1 + c * (f.Width + 1);
      const int y0 = 1 + r * (f.Height + 1);
      for (int y = 0; y < f.Height; ++y)
        for (int x = 0; x < f.Width; ++x)
          px[std::size_t(y0 + y) * std::size_t(w) + std::size_t(x0 + x)] =
              !f.Holds(code) ? kNoGlyph : f.Pixel(code, x, y) ? kInk : kPaper;
    }
  const std::string meta = "width " + std::to_string(f.Width) + " height " +
                           std::to_string(f.Height) + " first " + std::to_string(f.First) +
                           " last " + std::to_string(f.Last);
  return EncodePng(w, h, px, kSheetKey, meta);
}

fontdata::Font ReadSheet(const std::vector<uint8_t>& png, const std::string& name,
                         const Options& opt, Report& report) {
  const GrayImage img = DecodePng(png, name);
  int cw = 0, ch = 0, first = 0, last = -1;
  const std::string meta = FindText(png, kSheetKey);
  // The sheet's own text settles cell size and codes. A cell size in the options may repeat it but
  // not differ.
  if (!meta.empty()) {
    std::istringstream in(meta);
    std::string k1, k2, k3, k4;
    if (!(in >> k1 >> cw >> k2 >> ch >> k3 >> first >> k4 >> last) || k1 != "width" ||
        k2 != "height" || k3 != "first" || k4 != "last" || cw < 1 || ch < 1 || cw > 255 ||
        ch > 255 || first < 0 || last > 255 || last < first)
      throw fontdata::Error(name, -1, "the sheet's " + std::string(kSheetKey) +
                                          " text is damaged: \"" + meta + "\"");
    if (opt.cell && (opt.cell->first != cw || opt.cell->second != ch))
      throw fontdata::Error(name, -1, "--cell " + std::to_string(opt.cell->first) + "x" +
                                          std::to_string(opt.cell->second) +
                                          " contradicts the sheet's cells of " +
                                          std::to_string(cw) + "x" + std::to_string(ch));
  } else if (opt.cell) {
    cw = opt.cell->first;
    ch = opt.cell->second;
  } else {
    throw fontdata::Error(name, -1,
                          "not a sheet this tool wrote; give its cell size with --cell WxH");
  }
  // A sheet of another tool may have the grid between cells only, or none.
  int grid = 1, border = 1;
  // The width tells the grid. For cells 8 wide, 128 means no grid, 143 lines between the cells,
  // and 145 lines around them as well.
  if (img.width == kColumns * cw) grid = 0, border = 0;
  else if (img.width == kColumns * (cw + 1) - 1) border = 0;
  else if (img.width != kColumns * (cw + 1) + 1)
    throw fontdata::Error(name, -1, "the sheet is " + std::to_string(img.width) +
                                        " pixels wide; 16 cells of " + std::to_string(cw) +
                                        " with a one-pixel grid make " +
                                        std::to_string(kColumns * (cw + 1) + 1));
  // Borders are taken off and one grid line is added, so that each row counts as ch + grid. Two
  // rows of height 8 with a full grid are 19 high: 19 - 2 + 1 = 18, which is 2 times 9.
  const int inner = img.height - 2 * border + grid;
  if (inner <= 0 || inner % (ch + grid) != 0)
    throw fontdata::Error(name, -1, "the sheet's height " + std::to_string(img.height) +
                                        " is no whole number of rows of " +
                                        std::to_string(ch) + "-pixel cells");
  const int rows = inner / (ch + grid);
  const int base = meta.empty() ? 0 : first / kColumns * kColumns;
  if (meta.empty()) {
    // Without the text every cell is a code, up to 255. A sheet of 17 rows has 272 cells, so the
    // last 16 are left out with a warning.
    last = std::min(255, rows * kColumns - 1);
    if (rows * kColumns > 256)
      report.warnings.push_back(name + ": " + std::to_string(rows * kColumns - 256) +
                                " cells after code 255 were left out");
  } else if ((last - base) / kColumns + 1 != rows) {
    throw fontdata::Error(name, -1, "the sheet has " + std::to_string(rows) +
                                        " rows, its codes need " +
                                        std::to_string((last - base) / kColumns + 1));
  }
  fontdata::Font f = fontdata::MakeFont(cw, ch, first, last);
  // Cells before first or after last in their rows are not looked at.
  for (int code = first; code <= last; ++code) {
    const int r = (code - base) / kColumns, c = (code - base) % kColumns;
    const int x0 = border + c * (cw + grid);
    const int y0 = border + r * (ch + grid);
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x)
        if (img.At(x0 + x, y0 + y) < kInkBelow) f.SetPixel(code, x, y, true);
  }
  return f;
}

}  // namespace fontconv
