// The font every reader gives and every writer takes.
//
// A Font holds the glyphs of the codes First..Last in code order, in the editor's glyph
// layout: Height rows, the top row first, each row RowBytes() bytes of one-bit pixels
// (console/machine/bitrows.h: bit 7 of a row's first byte is the leftmost pixel; the bits after
// the Width-th pixel of a row are padding).
//
// Readers throw Error naming the file, the line (text) or byte offset (binary) and what is
// wrong.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/machine/bitrows.h"

namespace formats {

struct Error : std::runtime_error {
  // line_or_offset: a 1-based line number, or a byte offset when is_offset is set; -1: the
  // fault is the file as a whole.
  Error(std::string file, long line_or_offset, std::string what, bool is_offset = false);
  std::string file;
  long where = -1;
  bool is_offset = false;
  std::string what_wrong;
};

// A glyph's box and advance, for the formats that keep them: the box is where its raster lies in
// the cell (x from the cell's left, y from its top), the advance the pixels from its origin to
// the next glyph's. A code the source gave no glyph is not present: the formats that keep
// metrics leave it out.
struct GlyphMetrics {
  int x = 0, y = 0, width = 0, height = 0;
  int advance = 0;
  bool present = true;
};

// What a source says of the font besides its glyphs; empty: not said.
struct FontProperties {
  std::string family, weight, slant, foundry, copyright, notice;
  std::string spacing;  // "C", "M" or "P", as XLFD has it
  int pixel_size = 0;
};

struct Font {
  int Width = 0;   // pixels
  int Height = 0;  // pixels
  int First = 0;   // first code held
  int Last = -1;   // last code held; Last < First: no glyphs
  std::vector<uint8_t> Glyphs;  // Count() * BytesPerChar() bytes
  // Rows of the cell below the baseline, when a source said so; -1: not known (the editor's
  // font file has no baseline).
  int Descent = -1;
  // Columns of the cell left of the glyphs' origin (a glyph reaching left of its origin).
  int Origin = 0;
  // One per glyph, from a source that has them (BDF, PCF, OpenType, yaff, Windows), or none:
  // every glyph is then the whole cell and advances by its width.
  std::vector<GlyphMetrics> Metrics;
  FontProperties Properties;
  // One per glyph or none: the further characters a glyph stands for besides its code's, which
  // no code of the encoding has (a PSF table's Greek and Cyrillic letters at the Latin ones).
  std::vector<std::vector<char32_t>> Aliases;

  // Kept from the text form for writing it back; may be empty.
  std::vector<std::string> Comments;  // whole lines, "# " included
  std::vector<std::string> Labels;    // one per glyph (UTF-8) or none at all

  int RowBytes() const { return machine::RowBytesFor(Width); }
  int BytesPerChar() const { return Height * RowBytes(); }
  int Count() const { return Last >= First ? Last - First + 1 : 0; }
  bool Holds(int code) const { return code >= First && code <= Last; }

  // The glyph bytes of a code the font holds.
  uint8_t* Glyph(int code);
  const uint8_t* Glyph(int code) const;
  // Pixel x (from the left) of row y (from the top); false outside the font or the cell.
  bool Pixel(int code, int x, int y) const;
  void SetPixel(int code, int x, int y, bool on);
  const std::string& Label(int code) const;  // "" when none was kept
  bool HasMetrics() const { return Metrics.size() == std::size_t(Count()); }
  // The glyph's metrics: its own, or the whole cell.
  GlyphMetrics MetricsOf(int code) const;
};

// The largest cell the editor edits (its grid, app/state.h's kGridSize): the font library holds
// cells up to 255 x 255, the editor's character editor shows at most 36 x 36.
inline constexpr int kEditorGrid = 36;

// An empty font of the size and range, every glyph blank.
Font MakeFont(int width, int height, int first, int last);

// Why the editor cannot hold the font (a cell wider or taller than 255, more than 255 bytes a
// glyph, a font file of more than 32,767 bytes, codes outside 0..255, no glyphs), or "" when it
// can.
std::string WhyNotHoldable(const Font& font);

}  // namespace formats
