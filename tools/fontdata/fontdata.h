// Font data for the command-line tools: an in-memory font and the text form the bundled
// fonts are kept in.
//
// A Font holds the glyphs of the codes First..Last in code order, in the editor's glyph
// layout: Height rows, the top row first; each row RowBytes() = (Width + 7) / 8 bytes; bit 7
// (0x80) of a row's first byte is the leftmost pixel. Bits after the Width-th pixel of a row
// are padding.
//
// The text form (UTF-8, LF line ends):
//
//   # comment lines start with "# "
//   width 8
//   height 8
//   first 0
//   last 255
//
//   code 0x41  U+0041 A  latin capital letter a
//   ..##....
//   ...      (Height rows of Width characters: '#' set, '.' clear)
//
// The header lines appear once each, before the first glyph; "code 0xNN" (two upper-case hex
// digits) starts a glyph, the next Height lines are always its rows, and a blank line follows.
// Every code First..Last appears once, in increasing order. What follows the code after two
// spaces is a free label. The reader keeps the comments before the first glyph and the labels,
// and the writer puts them back, so a file read and written again is unchanged.
//
// Readers throw fontdata::Error naming the file, the line (text) or byte offset (binary) and
// what is wrong.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fontdata {

struct Error : std::runtime_error {
  // line_or_offset: a 1-based line number, or a byte offset when is_offset is set; -1: the
  // fault is the file as a whole.
  Error(std::string file, long line_or_offset, std::string what, bool is_offset = false);
  std::string file;
  long where = -1;
  bool is_offset = false;
  std::string what_wrong;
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

  // Kept from the text form for writing it back; may be empty.
  std::vector<std::string> Comments;  // whole lines, "# " included
  std::vector<std::string> Labels;    // one per glyph (UTF-8) or none at all

  int RowBytes() const { return (Width + 7) / 8; }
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
};

// An empty font of the size and range, every glyph blank.
Font MakeFont(int width, int height, int first, int last);

// Why the editor cannot hold the font (a cell wider or taller than 255, more than 255 bytes a
// glyph, a font file of more than 32,767 bytes, codes outside 0..255, no glyphs), or "" when it
// can.
std::string WhyNotHoldable(const Font& font);

// The text form. `name` is used in error messages only.
Font ReadText(std::string_view text, const std::string& name);
std::string WriteText(const Font& font);

// The editor's font file: 7-byte header (Size = 7 + glyph bytes, int16 little-endian; byte 2 =
// Last - First; First; Width; Height; BytesPerChar), the glyph data, zero padding to a
// multiple of 128 bytes. The reader checks that the header is consistent and the file whole.
Font ReadSet(const std::vector<uint8_t>& bytes, const std::string& name);
// Throws Error (without a place) when the font cannot be held.
std::vector<uint8_t> WriteSet(const Font& font);

// Whole files. Write is atomic: a temporary file in the same folder, then a rename.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileAtomic(const std::string& path, std::string_view bytes);

}  // namespace fontdata
