// The font formats of the editor and of the rest of the world, by name: a whole file of any
// of them read into a Font, or a Font written as one.
//
// Each format has its own reader and writer (set.h, text.h, bdf.h, psf.h, yaff.h, sheet.h,
// pcf.h, otb.h, hex.h, raw.h, winfnt.h); this entry point picks one by the format's name or a file's extension. A new format
// is a new pair of files, a value of Format, its names below and a case in ReadFont/WriteFont.
//
// Any input may be gzipped (the gzip magic number says so, whatever the name); a name ending in
// ".gz" names the format by the extension before it ("font.pcf.gz" is PCF), and an output so
// named is written gzipped.
//
// Every reader gives a Font: the glyphs of codes First..Last in the editor's layout. Bad
// input throws Error with the file and the line or byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/convert.h"
#include "formats/font.h"

namespace formats {

enum class Format { Set, Bdf, Psf, Yaff, Txt, Png, Pcf, Otb, Hex, Raw, Win };

std::optional<Format> FormatFromName(std::string_view name);
std::optional<Format> FormatFromPath(const std::string& path);  // by the extension
const char* FormatName(Format f);
// The format of a file whose name does not say it, from its first bytes (gunzipped): the
// magic numbers of PSF, PCF, PNG, OpenType and Windows .fon, BDF's STARTFONT. None for
// standard input, which cannot be read twice, and for formats with no signature.
std::optional<Format> FormatFromContent(const std::string& path);
// Whether the format can be written (some are read only).
bool Writable(Format f);

// The most bytes an input of the format may have; a longer one (a runaway stream on standard
// input, say) is refused once it passes them.
std::size_t MaxInputBytes(Format f);

// The whole input file ("-": standard input), uncompressed when it is gzipped.
std::vector<uint8_t> ReadInput(const std::string& path, Format format);

// Whole files of each format ("-": standard input or output). The font read is one the editor can hold, restricted to the
// options' range when one is given; report.encoding says which encoding it stands in.
Font ReadFont(const std::string& path, Format format, const Options& opt, Report& report);
void WriteFont(const Font& f, const std::string& path, Format format, const Options& opt,
               Report& report);

}  // namespace formats
