// PNG glyph sheets: 16 cells a row with a one-pixel grid between and around them, written
// and read back.
#include "formats/sheet.h"

#include <algorithm>

#include <sstream>

#include "formats/png.h"

namespace formats {

namespace {

// Lays a font out as a greyscale image and turns such an image back into a font. WriteSheet
// records the cell size and code range as text under kSheetKey; ReadSheet takes its geometry from
// that text, or from the options when there is none, and then checks it against the image's width
// and height before reading a glyph. kSheetFormat hands both functions to the table of formats.
constexpr int kColumns = kSheetColumns;
constexpr uint8_t kInk = 0;
constexpr uint8_t kPaper = 255;
constexpr uint8_t kGrid = 160;
constexpr uint8_t kNoGlyph = 224;  // cells of codes outside the font
constexpr uint8_t kInkBelow = 128;  // a darker pixel is ink when reading
constexpr const char* kSheetKey = "fontedit-sheet";

}  // namespace

std::vector<uint8_t> WriteSheet(const Font& f) {
  // Integer division rounds the first code down to a multiple of 16, so a code's low four bits
  // give its column. Codes 33 to 126 start at base 32 and need (126 - 32) / 16 + 1 = 6 rows.
  const int base = f.First / kColumns * kColumns;
  const int rows = (f.Last - base) / kColumns + 1;
  // Each cell counts with the grid line before it, and the last + 1 closes the far side: width 8
  // makes 16 * 9 + 1 = 145.
  const int w = kColumns * (f.Width + 1) + 1;
  const int h = rows * (f.Height + 1) + 1;
  // Filled with grid grey first, so the loops write only the insides of cells.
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
  // ReadSheet checks these four words in this order, so both must change together.
  const std::string meta = "width " + std::to_string(f.Width) + " height " +
                           std::to_string(f.Height) + " first " + std::to_string(f.First) +
                           " last " + std::to_string(f.Last);
  return EncodePng(w, h, px, kSheetKey, meta);
}

bool IsOwnSheetHead(const std::vector<uint8_t>& head) {
  // The closing NUL ends the keyword in the chunk and keeps a longer keyword with the same
  // beginning from matching.
  const std::string chunk = std::string("tEXt") + kSheetKey + '\0';
  return std::search(head.begin(), head.end(), chunk.begin(), chunk.end()) != head.end();
}

Font ReadSheet(const std::vector<uint8_t>& png, const std::string& name,
                         const Options& opt, Report& report) {
  const GrayImage img = DecodePng(png, name, kLargestSheetSide);
  int cw = 0, ch = 0, first = 0, last = -1;
  const std::string meta = FindPngText(png, kSheetKey);
  if (!meta.empty()) {
    std::istringstream in(meta);
    std::string k1, k2, k3, k4;
    // These limits keep the sizes and codes small enough for the arithmetic below and guarantee at
    // least one code.
    if (!(in >> k1 >> cw >> k2 >> ch >> k3 >> first >> k4 >> last) || k1 != "width" ||
        k2 != "height" || k3 != "first" || k4 != "last" || cw < 1 || ch < 1 ||
        cw > kLargestCell || ch > kLargestCell || first < 0 || last > 255 || last < first)
      throw Error(name, -1, "the sheet's " + std::string(kSheetKey) +
                                          " text is damaged: \"" + meta + "\"");
    // Compared with the code of the first cell, not of the first glyph: for a font starting at 33,
    // --first 32 agrees and 33 is refused.
    if (opt.first && *opt.first != first / kColumns * kColumns)
      throw Error(name, -1, "--first " + std::to_string(*opt.first) +
                                " contradicts the sheet's first cell, code " +
                                std::to_string(first / kColumns * kColumns));
    if (opt.cell && (opt.cell->first != cw || opt.cell->second != ch))
      throw Error(name, -1, "--cell " + std::to_string(opt.cell->first) + "x" +
                                          std::to_string(opt.cell->second) +
                                          " contradicts the sheet's cells of " +
                                          std::to_string(cw) + "x" + std::to_string(ch));
  } else if (opt.cell) {
    cw = opt.cell->first;
    ch = opt.cell->second;
  } else {
    throw Error(name, -1,
                          "not a sheet this tool wrote; give its cell size with --cell WxH");
  }
  // A sheet of another tool may have the grid between cells only, or none.
  int grid = 1, border = 1;
  // For cells 8 wide, 128 means no grid, 143 a grid between cells only, and 145 a grid around them
  // too.
  if (img.width == kColumns * cw) grid = 0, border = 0;
  else if (img.width == kColumns * (cw + 1) - 1) border = 0;
  else if (img.width != kColumns * (cw + 1) + 1)
    throw Error(name, -1, "the sheet is " + std::to_string(img.width) +
                                        " pixels wide; 16 cells of " + std::to_string(cw) +
                                        " with a one-pixel grid make " +
                                        std::to_string(kColumns * (cw + 1) + 1));
  // Adding one grid line back makes each row count ch + grid: six rows of 8 with a full grid are
  // 55 high, and 55 - 2 + 1 = 54 = 6 * 9.
  const int inner = img.height - 2 * border + grid;
  if (inner <= 0 || inner % (ch + grid) != 0)
    throw Error(name, -1, "the sheet's height " + std::to_string(img.height) +
                                        " is no whole number of rows of " +
                                        std::to_string(ch) + "-pixel cells");
  const int rows = inner / (ch + grid);
  // Without the text, --first is taken unrounded, so the top left cell may hold any code.
  const int base = meta.empty() ? opt.first.value_or(0) : first / kColumns * kColumns;
  auto cell_at = [&](int code, int& x0, int& y0) {
    x0 = border + (code - base) % kColumns * (cw + grid);
    y0 = border + (code - base) / kColumns * (ch + grid);
  };
  if (meta.empty()) {
    // The range starts as the whole sheet and is trimmed from its two ends only. Grey cells
    // between glyphs stay as blank glyphs, and a wholly grey sheet still keeps one code.
    first = base;
    // With base 240 and two rows the cells run to 271, so last becomes 255 and 16 cells are
    // dropped.
    last = std::min(255, base + rows * kColumns - 1);
    if (base + rows * kColumns > 256)
      report.warnings.push_back(name + ": " + std::to_string(base + rows * kColumns - 256) +
                                " cells after code 255 were left out");
    // The cells this tool fills grey for codes outside the font (neither ink nor paper) are
    // no glyphs: a sheet it wrote keeps its codes when only its text was lost.
    auto no_glyph = [&](int code) {
      int x0, y0;
      cell_at(code, x0, y0);
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
          const uint8_t v = img.At(x0 + x, y0 + y);
          // Accepts 192 to 240, which leaves out ink, paper and grid; a single pixel outside that
          // band makes the cell a glyph.
          if (v < kNoGlyph - 32 || v > kNoGlyph + 16) return false;
        }
      return true;
    };
    while (first < last && no_glyph(first)) ++first;
    while (last > first && no_glyph(last)) --last;
  } else if ((last - base) / kColumns + 1 != rows) {
    // Were there fewer rows than the codes need, cell_at would point below the image.
    throw Error(name, -1, "the sheet has " + std::to_string(rows) +
                                        " rows, its codes need " +
                                        std::to_string((last - base) / kColumns + 1));
  }
  Font f = MakeFont(cw, ch, first, last);
  for (int code = first; code <= last; ++code) {
    int x0, y0;
    cell_at(code, x0, y0);
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x)
        if (img.At(x0 + x, y0 + y) < kInkBelow) f.SetPixel(code, x, y, true);
  }
  return f;
}

constexpr std::string_view kSheetExtensions[] = {"png"};
// Constant initialisation makes the entry usable by code that runs during static start-up
// elsewhere.
constinit const Format kSheetFormat{
    .name = "png",
    .extensions = kSheetExtensions,
    .listed = ".png",
    .described = ".png (a sheet of 16 glyphs a row)",
    .magic = [](const std::vector<uint8_t>& b) { return StartsWith(b, "\x89PNG"); },
    // A sheet of 256 cells of 255 x 255 pixels, stored without compression, RGBA.
    .max_input_bytes = 80 * kMiB,
    .read = [](const ReadRequest& in) {
      return Decoded::Of(ReadSheet(in.bytes, in.path, in.opt, in.report));
    },
    .write = [](const Font& f, const WriteRequest& out) { out.Put(WriteSheet(f)); },
    .names_encoding = false,
};

}  // namespace formats
