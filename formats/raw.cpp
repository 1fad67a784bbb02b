// Raw console fonts.
#include "formats/raw.h"

#include <algorithm>

#include "console/machine/bitrows.h"
#include "formats/winfnt.h"

namespace formats {

namespace {

// Codes are one byte, so this is both the most glyphs ReadRaw keeps and the exact number WriteRaw
// puts out.
constexpr int kGlyphs = 256;
constexpr int kConsoleWidth = 8;

}  // namespace

Font ReadRaw(const std::vector<uint8_t>& b, const std::string& name,
             const std::optional<std::pair<int, int>>& cell, Report& report) {
  int width = kConsoleWidth, height = 0;
  if (cell) {
    width = cell->first;
    height = cell->second;
  } else {
    // With no cell the size alone gives the height: 4096 bytes make 4096 / 256 = 16 rows. An empty
    // file needs its own test, since 0 divides evenly and would give height 0, and then a division
    // by zero below.
    if (b.empty() || b.size() % kGlyphs != 0 || b.size() / kGlyphs > 255)
      throw Error(name, -1,
                  "a raw font of " + std::to_string(b.size()) +
                      " bytes is not 256 glyphs of 8 pixels by up to 255 rows; give its cell "
                      "with --cell WxH");
    height = int(b.size() / kGlyphs);
  }
  const std::size_t glyph_bytes = std::size_t(height) * std::size_t(machine::RowBytesFor(width));
  // Matters when a cell was given, as the file may then hold fewer or more than 256 glyphs. The
  // first test catches an empty file, which the remainder alone would let through as a font of no
  // glyphs.
  if (b.size() < glyph_bytes || b.size() % glyph_bytes != 0)
    throw Error(name, -1,
                std::to_string(b.size()) + " bytes are no whole number of " + std::to_string(width) +
                    " x " + std::to_string(height) + " glyphs of " + std::to_string(glyph_bytes) +
                    " bytes");
  const std::size_t count = b.size() / glyph_bytes;
  // Surplus glyphs cost a warning, not the font: of 300 glyphs, codes 0..255 are kept and 44 are
  // reported.
  if (count > std::size_t(kGlyphs))
    report.warnings.push_back(name + ": " + std::to_string(count - kGlyphs) +
                              " glyphs after code 255 were left out");
  const int n = int(std::min<std::size_t>(count, kGlyphs));
  Font f = MakeFont(width, height, 0, n - 1);
  std::copy_n(b.begin(), std::size_t(n) * glyph_bytes, f.Glyphs.begin());
  return f;
}

std::vector<uint8_t> WriteRaw(const Font& f, Report& report) {
  // Only a warning: the font is still written, but with no header the file cannot tell ReadRaw its
  // width.
  if (f.Width != kConsoleWidth)
    report.warnings.push_back("the glyphs are " + std::to_string(f.Width) +
                              " pixels wide; console programs take raw fonts of 8, and reading "
                              "this one back needs --cell " + std::to_string(f.Width) + "x" +
                              std::to_string(f.Height));
  std::vector<uint8_t> out;
  const std::size_t bpc = std::size_t(f.BytesPerChar());
  out.reserve(bpc * kGlyphs);
  for (int code = 0; code < kGlyphs; ++code) {
    if (f.Holds(code)) {
      const std::vector<uint8_t> g = CleanGlyph(f, code);
      out.insert(out.end(), g.begin(), g.end());
    } else {
      // Blank filler keeps every later glyph at code x bpc. In a 16-byte font that starts at code
      // 32, code 65 still lands at byte 1040.
      out.insert(out.end(), bpc, 0);
    }
  }
  return out;
}

constexpr std::string_view kRawExtensions[] = {"fnt", "f08", "f14", "f16", "raw"};
constinit const Format kRawFormat{
    .name = "raw",
    .extensions = kRawExtensions,
    .listed = "raw .fnt .f08 .f14 .f16",
    .described = ".fnt .f08 .f14 .f16 (raw console fonts, 256 glyphs; a .fnt with a Windows "
                 "header is one)",
    // 65,536 glyphs of 32 x 32 would be 8 MiB; console fonts are 256 of at most 32 rows.
    .max_input_bytes = 16 * kMiB,
    // A .fnt with the header of a Windows font is one; without, a raw console font.
    .read = [](const ReadRequest& in) {
      // A cell given by the user wins over the header: the whole file, header bytes included, is
      // then read as raw glyphs.
      if (LooksLikeWinFnt(in.bytes) && !in.opt.cell)
        return Decoded::Of(ReadWinFont(in.bytes, in.path, in.opt.size));
      return Decoded::Of(ReadRaw(in.bytes, in.path, in.opt.cell, in.report));
    },
    .write = [](const Font& f, const WriteRequest& out) { out.Put(WriteRaw(f, out.report)); },
};

}  // namespace formats
