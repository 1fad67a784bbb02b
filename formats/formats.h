// The font formats of the editor and of the rest of the world, by name: a whole file of any
// of them read into a Font, or a Font written as one.
//
// Each format is one row of the table (formats/table.h): its descriptor (format.h), declared in
// its own file pair beside its reader and writer (set.h, text.h, bdf.h, psf.h, yaff.h, sheet.h,
// pcf.h, otb.h, hex.h, raw.h, winfnt.h). This entry point picks one by the format's name, a
// file's extension or its first bytes. Adding a format is its file pair with its descriptor,
// one line in the table, its fixture (the fuzz seeds of fuzz/corpus/format_NAME) and its tests
// (tests/formats/): the help, the detection, the caps on reads, the fuzz target and the web
// page's picker follow from the table.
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
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/convert.h"
#include "formats/font.h"
#include "formats/format.h"

namespace formats {

// The table's formats, in its order.
std::span<const Format* const> Formats();

// None (nullptr) for a name or an extension no format has.
const Format* FormatFromName(std::string_view name);
const Format* FormatFromPath(const std::string& path);  // by the extension
// The format of a file whose name does not say it, from its first bytes (gunzipped): the
// formats' magic numbers. None for standard input, which cannot be read twice, and for formats
// with no signature.
const Format* FormatFromContent(const std::string& path);
// Whether the format can be written (some are read only).
bool Writable(const Format& f);

// The whole input file ("-": standard input), uncompressed when it is gzipped, at most the
// format's max_input_bytes.
std::vector<uint8_t> ReadInput(const std::string& path, const Format& format);

// Whole files of each format ("-": standard input or output). The font read is one the editor
// can hold, restricted to the options' range when one is given; report.encoding says which
// encoding it stands in.
Font ReadFont(const std::string& path, const Format& format, const Options& opt, Report& report);
void WriteFont(const Font& f, const std::string& path, const Format& format, const Options& opt,
               Report& report);

// The editor's font file bytes `set_bytes` written as `format` (a name or extension of the
// table) to `out`, as `fontedit-font convert FONT.set OUT` writes them: the font file's glyphs in
// the default encoding of its codes. "" on success, else the reason.
std::string WriteSetBytesAs(const std::vector<uint8_t>& set_bytes, const std::string& format,
                            const std::string& out);

}  // namespace formats
