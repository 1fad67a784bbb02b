// Whole files of each format.
#include "formats/formats.h"

#include <cctype>
#include <filesystem>

#include "formats/bdf.h"
#include "formats/files.h"
#include "formats/psf.h"
#include "formats/set.h"
#include "formats/sheet.h"
#include "formats/text.h"
#include "formats/yaff.h"

namespace formats {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string AsText(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

std::string Stem(const std::string& path) {
  if (path == "-") return "font";  // standard output has no name to give
  const std::string s = std::filesystem::path(path).stem().string();
  return s.empty() ? "font" : s;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  WriteFileBytes(path, bytes);
}

std::vector<uint8_t> Input(const std::string& path, Format format) {
  return ReadFileBytes(path, MaxInputBytes(format));
}

constexpr std::size_t kMiB = 1024 * 1024;

}  // namespace

std::optional<Format> FormatFromName(std::string_view name) {
  const std::string n = Lower(name);
  if (n == "set") return Format::Set;
  if (n == "bdf") return Format::Bdf;
  if (n == "psf" || n == "psfu") return Format::Psf;
  if (n == "yaff") return Format::Yaff;
  if (n == "txt") return Format::Txt;
  if (n == "png") return Format::Png;
  return std::nullopt;
}

std::optional<Format> FormatFromPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  return FormatFromName(std::string_view(path).substr(dot + 1));
}

const char* FormatName(Format f) {
  switch (f) {
    case Format::Set: return "set";
    case Format::Bdf: return "bdf";
    case Format::Psf: return "psf";
    case Format::Yaff: return "yaff";
    case Format::Txt: return "txt";
    case Format::Png: return "png";
  }
  return "?";
}

std::size_t MaxInputBytes(Format f) {
  switch (f) {
    // The largest Size, 32,767 bytes, in whole 128-byte records.
    case Format::Set: return 32768;
    // The text form of the largest font the editor holds (262,080 pixels, a character each,
    // with its row ends, code lines and labels) is under 1 MiB.
    case Format::Txt: return 4 * kMiB;
    // Sources from elsewhere may cover all of Unicode, of which the editor takes 256 codes:
    // the largest such fonts in use (GNU Unifont as BDF or yaff, about 10 MB) fit.
    case Format::Bdf: return 64 * kMiB;
    case Format::Yaff: return 64 * kMiB;
    // 65,536 glyphs of 64 x 64 pixels with a Unicode table.
    case Format::Psf: return 40 * kMiB;
    // A sheet of 256 cells of 255 x 255 pixels, stored without compression, RGBA.
    case Format::Png: return 80 * kMiB;
  }
  return 0;
}

Font ReadFont(const std::string& path, Format format, const Options& opt, Report& report) {
  std::optional<Font> direct;
  SourceFont src;
  switch (format) {
    case Format::Set: direct = LoadSet(path); break;
    case Format::Txt: direct = ReadText(AsText(Input(path, Format::Txt)), path); break;
    case Format::Png: direct = ReadSheet(Input(path, Format::Png), path, opt, report); break;
    case Format::Bdf: src = ReadBdf(AsText(Input(path, Format::Bdf)), path); break;
    case Format::Yaff: src = ReadYaff(AsText(Input(path, Format::Yaff)), path); break;
    case Format::Psf: src = ReadPsf(Input(path, Format::Psf), path, &direct, report); break;
  }
  if (!direct) {
    report.encoding = ImportEncoding(src, opt);
    return Assemble(src, opt, report);
  }
  report.encoding = opt.encoding ? *opt.encoding : DefaultEncodingFor(direct->First, direct->Last);
  // The range comes first: a font too large as a whole may be held in the part asked for.
  Font f = opt.range ? Restrict(*direct, *opt.range) : std::move(*direct);
  if (const std::string why = WhyNotHoldable(f); !why.empty())
    throw Error(path, -1, "the editor cannot hold this font: " + why);
  return f;
}

void WriteFont(const Font& f, const std::string& path, Format format, const Options& opt,
               Report& report) {
  if (const std::string why = WhyNotHoldable(f); !why.empty())
    throw Error(path, -1, "the editor cannot hold this font: " + why);
  const Encoding e = ExportEncoding(f, opt);
  switch (format) {
    case Format::Set: SaveSet(f, path); return;
    case Format::Txt: WriteBytes(path, WriteTxt(f, e)); return;
    case Format::Bdf: WriteBytes(path, WriteBdf(f, e, Stem(path), report)); return;
    case Format::Yaff: WriteBytes(path, WriteYaff(f, e, Stem(path))); return;
    case Format::Psf: WriteBytes(path, AsText(WritePsf(f, e, report))); return;
    case Format::Png: WriteBytes(path, AsText(WriteSheet(f))); return;
  }
}

}  // namespace formats
