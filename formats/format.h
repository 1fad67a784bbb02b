// One font format as one row: its descriptor.
//
// Each format declares its descriptor in its own file pair (kBdfFormat in bdf.h, defined in
// bdf.cpp beside its reader and writer), and formats/table.h lists the descriptors. Everything
// that needs to know the formats asks the table: formats.h picks a reader or a writer by a name,
// an extension or a file's first bytes and caps each read by its format; fontedit-font's --help
// and info name the formats from it; the fuzz build makes one target a row; the web page's
// picker offers the extensions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/convert.h"
#include "formats/font.h"

namespace formats {

// What a reader is given.
struct ReadRequest {
  const std::string& path;            // the file ("-": standard input), for messages
  std::vector<uint8_t>& bytes;  // its whole content, gunzipped (a text reader may take them)
  bool gzipped;                       // the file was gzipped
  const Options& opt;
  Report& report;
};

// What a reader gives: a font of codes (font), or else a font of glyphs by character or by the
// codes of its own encoding (source), which is assembled into one the editor holds.
struct Decoded {
  std::optional<Font> font;
  SourceFont source;

  static Decoded Of(Font f) { return {std::move(f), {}}; }
  static Decoded Of(SourceFont s) { return {std::nullopt, std::move(s)}; }
};

// What a writer is given besides the font.
struct WriteRequest {
  const std::string& path;  // the file ("-": standard output)
  Encoding encoding;        // the characters of the font's codes
  Report& report;

  // Whether the name asks for a gzipped file (it ends in ".gz").
  bool Gzipped() const;
  // The bytes as the whole new file, gzipped when the name asks for it.
  void Put(std::string_view bytes) const;
  void Put(const std::vector<uint8_t>& bytes) const;
  // A name for the font from the file's: its name without folder and extensions ("font" for
  // standard output).
  std::string Stem() const;
};

struct Format {
  // The format's name: --from and --to, messages, the fuzz target format_NAME.
  std::string_view name;
  // The file name extensions that say the format (lower case, without the dot); each is also
  // taken as a name, as the name is.
  std::span<const std::string_view> extensions;
  // The format in the usage's short list (".psf", "raw .fnt .f08 .f14 .f16"), and in convert's
  // help, with what it is (".bdf (BDF 2.1)").
  std::string_view listed;
  std::string_view described;
  // Whether a file's first bytes (gunzipped) are this format's signature; none for a format
  // without one.
  bool (*magic)(const std::vector<uint8_t>& bytes) = nullptr;
  // The most bytes an input may have, gunzipped; a longer one (a runaway stream on standard
  // input, say) is refused once it passes them.
  std::size_t max_input_bytes = 0;
  // The file's bytes, when they are not read as a host file (at most max_input_bytes).
  std::vector<uint8_t> (*load)(const std::string& path) = nullptr;
  Decoded (*read)(const ReadRequest& in) = nullptr;
  // None for a format that is read only.
  void (*write)(const Font& f, const WriteRequest& out) = nullptr;
  // Whether info says which encoding the font was read in: not for the formats that keep their
  // codes without a word about characters (the text form, PNG sheets).
  bool names_encoding = true;
  // Whether the writer keeps each glyph's box and advance and the font's properties; the
  // others write one cell, and a font with metrics is said to be reduced to it.
  bool keeps_metrics = false;
};

constexpr std::size_t kMiB = std::size_t(1) << 20;

// The bytes as text, for the readers of text formats.
inline std::string AsText(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }
// The input's bytes as text for a text format's reader, given back once copied: a large input
// is held once while it is read.
inline std::string TakeText(std::vector<uint8_t>& b) {
  std::string text(b.begin(), b.end());
  std::vector<uint8_t>().swap(b);
  return text;
}
// Whether the bytes begin with `magic`.
bool StartsWith(const std::vector<uint8_t>& bytes, std::string_view magic);

}  // namespace formats
