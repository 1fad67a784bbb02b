// The font formats of the editor and of the rest of the world, by name: a whole file of any
// of them read into a Font, or a Font written as one.
//
// Each format has its own reader and writer (set.h, text.h, bdf.h, psf.h, yaff.h, sheet.h);
// this entry point picks one by the format's name or a file's extension. A new format is a
// new pair of files, a value of Format, its names below and a case in ReadFont/WriteFont.
//
// Every reader gives a Font: the glyphs of codes First..Last in the editor's layout. Bad
// input throws Error with the file and the line or byte offset.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "formats/convert.h"
#include "formats/font.h"

namespace formats {

enum class Format { Set, Bdf, Psf, Yaff, Txt, Png };

std::optional<Format> FormatFromName(std::string_view name);
std::optional<Format> FormatFromPath(const std::string& path);  // by the extension
const char* FormatName(Format f);

// The most bytes an input of the format may have; a longer one (a runaway stream on standard
// input, say) is refused once it passes them.
std::size_t MaxInputBytes(Format f);

// Whole files of each format ("-": standard input or output). The font read is one the editor can hold, restricted to the
// options' range when one is given; report.encoding says which encoding it stands in.
Font ReadFont(const std::string& path, Format format, const Options& opt, Report& report);
void WriteFont(const Font& f, const std::string& path, Format format, const Options& opt,
               Report& report);

}  // namespace formats
