// Whole files of each format, through the table of formats.
#include "formats/formats.h"

#include <algorithm>
#include <filesystem>

#include "fontlib/fonts/fonts.h"
#include "formats/files.h"
#include "formats/gzip.h"
#include "formats/unpack.h"
#include "runtime/ascii.h"

namespace formats {

#define FONTEDIT_FORMAT(name, descriptor) extern const Format descriptor;
#include "formats/table.h"
#undef FONTEDIT_FORMAT

namespace {

// The order of the rows matters: lookups by name and by signature go through them from the top and
// return the first match.
constexpr const Format* kTable[] = {
#define FONTEDIT_FORMAT(name, descriptor) &descriptor,
#include "formats/table.h"
#undef FONTEDIT_FORMAT
};

using rt::Lower;

bool EndsWithGz(const std::string& path) {
  return path.size() > 3 && Lower(path.substr(path.size() - 3)) == ".gz";
}

// The extension of a compressed file (".gz", and ".bz2" and ".xz", which are only read), or "".
std::string Compressed(const std::string& path) {
  // Returns the extension as spelled here, in lower case, so callers can compare it with ".gz"
  // even for a file named FONT.GZ. A name that is nothing but the extension does not count as
  // compressed.
  for (const char* ext : {".gz", ".bz2", ".xz"}) {
    const std::size_t n = std::string_view(ext).size();
    if (path.size() > n && Lower(path.substr(path.size() - n)) == ext) return ext;
  }
  return "";
}

// Takes off any of the three extensions despite its name, and only one of them: "a.bdf.xz" becomes
// "a.bdf".
std::string WithoutGz(const std::string& path) {
  return path.substr(0, path.size() - Compressed(path).size());
}

// The bytes uncompressed, when gzip, bzip2 or xz says they are compressed; the cap holds for
// both.
std::vector<uint8_t> Unpacked(std::vector<uint8_t> bytes, std::size_t cap, const std::string& path,
                              bool& gzipped) {
  // The content decides, not the file's name. The flag is set on every path and stays false for
  // bzip2 and xz. One layer is unpacked.
  gzipped = IsGzip(bytes);
  if (gzipped) return Gunzip(bytes, cap, path);
  if (IsBzip2(bytes)) return Bunzip2(bytes, cap, path);
  if (IsXz(bytes)) return Unxz(bytes, cap, path);
  return bytes;
}

// The cap is handed on twice, for the bytes as stored and again for the unpacked ones, since a
// small compressed file can grow far beyond its size. A format's own load takes the place of the
// host file.
std::vector<uint8_t> Input(const std::string& path, const Format& format, bool& gzipped) {
  std::vector<uint8_t> bytes =
      format.load ? format.load(path) : ReadFileBytes(path, format.max_input_bytes);
  return Unpacked(std::move(bytes), format.max_input_bytes, path, gzipped);
}

// What telling a file's format by its content may read: the largest input of a format with a
// signature.
std::size_t MaxSniffBytes() {
  std::size_t most = 0;
  for (const Format* f : kTable)
    if (f->magic) most = std::max(most, f->max_input_bytes);
  return most;
}

}  // namespace

// The length is tested first because std::equal would read past the end of a short file. The cast
// matters where char is signed: a signature byte 0xFF would be -1 there and never equal 255.
bool StartsWith(const std::vector<uint8_t>& b, std::string_view magic) {
  return b.size() >= magic.size() && std::equal(magic.begin(), magic.end(), b.begin(),
                                                [](char m, uint8_t c) { return uint8_t(m) == c; });
}

bool WriteRequest::Gzipped() const { return EndsWithGz(path); }

void WriteRequest::Put(std::string_view bytes) const {
  // Whether to compress hangs on the path alone, so a format's writer passes plain bytes and need
  // not know.
  if (!Gzipped()) return WriteFileBytes(path, bytes);
  const std::vector<uint8_t> z =
      Gzip(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  WriteFileBytes(path, std::string_view(reinterpret_cast<const char*>(z.data()), z.size()));
}

void WriteRequest::Put(const std::vector<uint8_t>& bytes) const {
  Put(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string WriteRequest::Stem() const {
  if (path == "-") return "font";  // standard output has no name to give
  // Two extensions can go: "dir/a.bdf.gz" loses ".gz" first, then the folder and ".bdf", leaving
  // "a". A path ending in a slash leaves nothing and falls back to "font".
  const std::string s = std::filesystem::path(WithoutGz(path)).stem().string();
  return s.empty() ? "font" : s;
}

std::span<const Format* const> Formats() { return kTable; }

// Only the argument is lowered, so names and extensions in the table must be lower case. A row's
// name and extensions are both tried before the next row, so an earlier row's extension wins over
// a later row's name.
const Format* FormatFromName(std::string_view name) {
  const std::string n = Lower(name);
  for (const Format* f : kTable) {
    if (f->name == n) return f;
    for (std::string_view e : f->extensions)
      if (e == n) return f;
  }
  return nullptr;
}

const Format* FormatFromPath(const std::string& full_path) {
  const std::string path = WithoutGz(full_path);
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "v1.2/font" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  return FormatFromName(std::string_view(path).substr(dot + 1));
}

const Format* FormatFromContent(const std::string& path) {
  // Standard input can be read only once, and looking at it here would leave nothing for the
  // reader.
  if (path == "-") return nullptr;
  std::vector<uint8_t> b;
  try {
    bool gzipped = false;
    b = Unpacked(ReadFileBytes(path, MaxSniffBytes()), MaxSniffBytes(), path, gzipped);
  } catch (const Error&) {
    return nullptr;  // the reader of the format given says what is wrong
  }
  for (const Format* f : kTable)
    if (f->magic && f->magic(b)) return f;
  return nullptr;
}

bool Writable(const Format& f) { return f.write != nullptr; }

std::vector<uint8_t> ReadInput(const std::string& path, const Format& format) {
  bool gzipped = false;
  return Input(path, format, gzipped);
}

// A reader gives either a font of codes, which is checked and cut to the range here, or a source
// of glyphs, which Assemble turns into a font.
Font ReadFont(const std::string& path, const Format& format, const Options& opt, Report& report) {
  bool gzipped = false;
  std::vector<uint8_t> bytes = Input(path, format, gzipped);
  // The changed copy goes to the reader alone; ImportEncoding and Assemble get the caller's own
  // options.
  Options read_opt = opt;
  read_opt.skip_dropped = true;
  Decoded d = format.read(ReadRequest{path, bytes, gzipped, read_opt, report});
  if (!d.font) {
    report.encoding = ImportEncoding(d.source, opt);
    return Assemble(d.source, opt, report);
  }
  Font& direct = *d.font;
  // Chosen from the whole font, before the range cuts it: a font of 0..255 asked for 65..90 is
  // still read as cp865.
  report.encoding = opt.encoding ? *opt.encoding : DefaultEncodingFor(direct.First, direct.Last);
  // Only a range that misses the font altogether is an error. For a font of 32..126, 100..200 goes
  // on to Restrict, while 200..255 is refused.
  if (opt.range && (opt.range->last < direct.First || opt.range->first > direct.Last))
    throw Error(path, -1, "the font holds no code within the range asked for (it holds " +
                              std::to_string(direct.First) + ".." + std::to_string(direct.Last) + ")");
  // The range comes first: a font too large as a whole may be held in the part asked for.
  Font f = opt.range ? Restrict(direct, *opt.range) : std::move(direct);
  if (const std::string why = WhyNotHoldable(f); !why.empty())
    throw Error(path, -1, "the editor cannot hold this font: " + why);
  return f;
}

// Every refusal here comes before format.write, so a font or path turned down by these checks
// leaves the target file untouched.
void WriteFont(const Font& font, const std::string& path, const Format& format, const Options& opt,
               Report& report) {
  Font with_baseline;
  if (opt.baseline) {
    // A baseline equal to the height is accepted: in a cell of 16 rows, 16 passes and 17 is
    // refused.
    if (*opt.baseline > font.Height)
      throw Error(path, -1, "--baseline " + std::to_string(*opt.baseline) + " lies outside the cell of " +
                                std::to_string(font.Height) + " rows");
    with_baseline = font;
    with_baseline.Descent = *opt.baseline;
  }
  // The font is copied only when a baseline must be set, as the caller's is const; otherwise f
  // refers to the caller's font directly.
  const Font& f = opt.baseline ? with_baseline : font;
  if (const std::string why = WhyNotHoldable(f); !why.empty())
    throw Error(path, -1, "the editor cannot hold this font: " + why);
  const Encoding e = ExportEncoding(f, opt);
  if (!Writable(format))
    throw Error(path, -1, "the tool reads " + std::string(format.name) + " but does not write it");
  if (const std::string ext = Compressed(path); !ext.empty() && ext != ".gz")
    throw Error(path, -1, "the tool reads " + ext + " files but writes only gzip (.gz)");
  // Formats are told apart by the address of their descriptor, which works because the table
  // points at the one object of each.
  if (&format != &kSetFormat && path != "-" && font::IsSystemFontFile(path))
    throw Error(path, -1, "this is the system font's file, which the editor reads at every start: it takes only "
                          "the editor's own font format");
  // Losing the metrics is a warning and not an error, and none is added when CellReduction has
  // nothing to say.
  if (!format.keeps_metrics && f.HasMetrics()) {
    if (const std::string how = CellReduction(f); !how.empty()) report.warnings.push_back(how);
  }
  format.write(f, WriteRequest{path, e, report});
}


// Returns an empty string on success and otherwise the message: errors thrown by the reader or
// writer are caught and handed back as text.
std::string WriteSetBytesAs(const std::vector<uint8_t>& set_bytes, const std::string& format,
                            const std::string& out) {
  try {
    const Format* to = FormatFromName(format);
    if (to == nullptr || !Writable(*to)) return "no format " + format + " to write";
    // A copy, because a reader may empty the bytes it is given, as TakeText does.
    std::vector<uint8_t> bytes = set_bytes;
    Report report;
    const Options read_opt;
    Decoded d = kSetFormat.read(ReadRequest{out, bytes, false, read_opt, report});
    if (!d.font) return "the font in memory cannot be read back";
    Options write_opt;
    // Set from the font's range, so that the encoding is the one ReadFont would choose with no
    // option given.
    write_opt.encoding = DefaultEncodingFor(d.font->First, d.font->Last);
    WriteFont(*d.font, out, *to, write_opt, report);
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace formats
