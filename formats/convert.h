// What the readers and writers share: the options of a conversion, its report, and the
// source font that formats knowing their glyphs by character are read into.
//
// Formats that know their glyphs by Unicode (BDF, PSF with a Unicode table, yaff) are read
// into a SourceFont first: each glyph at its own size with its place against the baseline,
// then Assemble() puts each glyph whose character has a code in the chosen encoding into one
// cell: the union of the glyphs kept (their rasters, their advance and the origin), so that
// the baseline stays where the source has it. Writers take a Font and the encoding that gives
// each code its character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/machine/bitrows.h"
#include "formats/encoding.h"
#include "formats/font.h"

namespace formats {

struct Range {
  int first = 0;
  int last = 255;
};
// "A-B" or "A", each decimal or 0x hex, 0 <= A <= B <= 255.
std::optional<Range> ParseRange(std::string_view text);

struct Options {
  std::optional<Encoding> encoding;  // given on the command line
  std::optional<Range> range;
  std::optional<std::pair<int, int>> cell;  // width, height of a glyph sheet's or raw font's cells
  std::optional<int> first;     // the code of a glyph sheet's first cell, top left
  std::optional<int> size;      // the strike (pixels per em) of a font of several sizes
  std::optional<int> baseline;  // rows of the cell below the baseline, for writers that keep one
  // The read is a conversion's (ReadFont's): a reader may pass over the bitmaps of the glyphs
  // the conversion cannot keep (MayKeep). Not for a reader of the whole file.
  bool skip_dropped = false;
};

// What a conversion has to say besides the font: warnings for the user.
struct Report {
  std::vector<std::string> warnings;
  // The encoding the font read stands in: the one given, or the one its source implies (the
  // default for its range before --range cut it, or the encoding it was imported with).
  // Writing it again in another format uses the same one.
  std::optional<Encoding> encoding;
};

struct SourceGlyph {
  std::vector<char32_t> chars;  // the characters the glyph stands for
  int code = -1;                // its code in the source's own 8-bit code page, if given
  std::vector<int> more_codes;  // further codes of that page the same glyph stands at
  int width = 0;                // raster, pixels
  int height = 0;
  int left = 0;    // the raster's left edge, right of the origin
  int bottom = 0;  // the raster's bottom edge, above the baseline
  int advance = 0;  // pixels to the next glyph's origin; 0: not given
  std::vector<uint8_t> bits;  // rows top first, RowBytes() each (console/machine/bitrows.h)
  int RowBytes() const { return machine::RowBytesFor(width); }
  bool Pixel(int x, int y) const;  // y from the top; false outside the raster or the bits
  void SetPixel(int x, int y, bool on);  // nothing outside them
  bool Blank() const;
  // Rows of the raster that the bits hold: a damaged source may give a size without them.
  int RowsHeld() const;
};

// The most memory the glyphs of one font read may take: their bits and the characters and codes
// they stand for. Glyphs of PCF, OpenType and Windows fonts point at their bitmaps, and many may
// point at the same bytes, so a small damaged file can state gigabytes of glyphs; the largest
// real ones (all of Unicode in GNU Unifont, 16 x 16) take about 2 MB.
inline constexpr std::size_t kMaxGlyphMemory = std::size_t(16) << 20;

struct SourceFont {
  // Each glyph with its own raster and place: the cell of the font assembled is the union of
  // the glyphs it keeps, not any bounding box the source states. Readers add them with Add.
  std::vector<SourceGlyph> glyphs;
  // The glyphs' codes are those of this encoding (a yaff file's "encoding" property); with no
  // --encoding given, they are used as they are.
  std::optional<Encoding> declared;
  std::string name;  // file name, for messages
  std::vector<std::string> warnings;  // the reader's, handed on to the report
  // Whether the glyphs' boxes and advances are the source's own (BDF, PCF, OpenType, yaff,
  // Windows): the font assembled keeps them for the writers that hold them.
  bool metrics = false;
  FontProperties properties;

  // Adds g with the bits it has and returns it; a font whose glyphs pass kMaxGlyphMemory is
  // refused (Error at where, a line, or with is_offset a byte offset).
  SourceGlyph& Add(SourceGlyph g, long where, bool is_offset = false);
  // The same for a glyph whose bits are allocated here, blank, RowBytes() a row, for
  // the reader to fill: counted before they are allocated.
  SourceGlyph& AddBlank(SourceGlyph g, long where, bool is_offset = false);
  // Refuses as Add would a font whose header states `count` more glyphs of `bits_each` bytes,
  // for a reader that allocates for all of them at once.
  void Expect(std::size_t count, std::size_t bits_each, long where, bool is_offset = false) const;

 private:
  SourceGlyph& Count(SourceGlyph g, std::size_t bits, long where, bool is_offset);
  std::size_t memory_ = 0;  // bytes of the glyphs added
};

// The encoding an import uses: the one given, else the source's own, else danish7 when the
// range asked for lies within 32..127 or when every character of the source has a danish7
// code, else cp865.
Encoding ImportEncoding(const SourceFont& src, const Options& opt);
Font Assemble(const SourceFont& src, const Options& opt, Report& report);
// Whether Assemble may keep the glyph, as far as its characters and codes say (the encoding of
// a font without one given is settled only by all its glyphs): a reader need not decode the
// bits of one it will not.
bool MayKeep(const SourceFont& src, const SourceGlyph& g, const Options& opt);

// The codes of a font restricted to --range: codes outside the font become blank glyphs.
Font Restrict(const Font& f, const Range& r);

// Export helpers.
Encoding ExportEncoding(const Font& f, const Options& opt);
// Rows below the baseline: the font's own, else found from the capitals H E I L T (the lowest
// row they ink is the last row above the baseline), else 0.
int GuessDescent(const Font& f, Encoding e);
// How a font with glyph metrics is reduced to one cell by the formats that keep none (which
// glyphs now advance by the cell's width, how far the glyphs were moved right); "" when it is
// not. fontedit-font's info says it, and writing such a format warns with it.
std::string CellReduction(const Font& f);
// The glyph's bytes with the padding bits after each row's Width-th pixel cleared.
std::vector<uint8_t> CleanGlyph(const Font& f, int code);

}  // namespace formats
