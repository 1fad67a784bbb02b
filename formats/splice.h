// Glyphs written back into the file they were read from: the file's own bytes kept, and only
// the bitmap records of the glyphs edited replaced. For the formats whose files this can do
// (BDF, Unifont .hex, PSF, yaff, PCF, OpenType bitmaps, Windows .fnt/.fon) nothing else of the
// file changes while each glyph keeps its box: properties, comments, metrics, the order of the
// glyphs, a PSF's Unicode table, its line ends. A glyph whose pixels leave its box keeps its
// origin and advance and gets a box grown to take them in where the format holds one box a
// glyph: a BDF's BBX line, a yaff glyph's rows and bearings, a PCF's metrics (the tables after
// them moving, the accelerators' bounds following), an OpenType glyph's own image and index
// subtable. A PSF glyph is the font's cell, a .hex glyph 16 rows, a Windows glyph its advance
// wide: pixels outside those are refused. Every file spliced is read back by the format's reader
// and refused (Damaged) unless it gives the glyphs as the source did but for the edits.
//
// Glyphs are named by their index in the SourceFont the format's reader gives for the file (the
// order the file holds them in: a BDF's STARTCHAR records, a .hex file's lines, a PSF's or a
// yaff file's glyphs, an OpenType strike's glyphs with a character, a Windows font's codes; PCF
// glyphs are found by their code in its encodings table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/convert.h"
#include "formats/format.h"

namespace formats {

struct GlyphEdit {
  std::size_t index = 0;  // among the source font's glyphs
  SourceGlyph glyph;      // its new raster and place (width, height, left, bottom, bits)
};

// Why a splice was refused.
struct SpliceError : std::runtime_error {
  enum class Kind {
    NotSpliceable,  // the format's files are not written this way
    NoSuchGlyph,    // the file holds fewer glyphs than an edit's index
    OutsideCell,    // a glyph's pixels reach outside what the format can hold for it
    Damaged,        // the bytes are not the file the glyphs were read from
  };
  SpliceError(Kind k, std::size_t index, std::string what);
  Kind kind;
  std::size_t index;  // the glyph concerned
};

// Whether the format's files can be written back by splicing.
bool CanSplice(const Format& f);

// The source file's bytes (gunzipped) with the edited glyphs replaced. Throws SpliceError.
std::vector<uint8_t> SpliceGlyphs(const Format& f, std::span<const uint8_t> source,
                                  std::span<const GlyphEdit> edits);

// The glyph moved into the box (left, bottom, width, height): its pixels at the same places
// against the origin. False when one of its set pixels lies outside the box.
bool Reframe(const SourceGlyph& g, int left, int bottom, int width, int height, SourceGlyph& out);

}  // namespace formats
