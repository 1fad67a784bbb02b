// Whole files of each format.
#include "formats/formats.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "fontlib/fonts/fonts.h"
#include "formats/bdf.h"
#include "formats/files.h"
#include "formats/gzip.h"
#include "formats/hex.h"
#include "formats/otb.h"
#include "formats/pcf.h"
#include "formats/psf.h"
#include "formats/raw.h"
#include "formats/set.h"
#include "formats/sheet.h"
#include "formats/text.h"
#include "formats/winfnt.h"
#include "formats/yaff.h"

namespace formats {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string AsText(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The input's bytes as text for a text format's reader, given back once copied: a large input
// is held once while it is read.
std::string TakeText(std::vector<uint8_t>& b) {
  std::string text(b.begin(), b.end());
  std::vector<uint8_t>().swap(b);
  return text;
}

bool EndsWithGz(const std::string& path) {
  return path.size() > 3 && Lower(path.substr(path.size() - 3)) == ".gz";
}

std::string WithoutGz(const std::string& path) {
  return EndsWithGz(path) ? path.substr(0, path.size() - 3) : path;
}

std::string Stem(const std::string& path) {
  if (path == "-") return "font";  // standard output has no name to give
  const std::string s = std::filesystem::path(WithoutGz(path)).stem().string();
  return s.empty() ? "font" : s;
}

// A name ending in .gz gets the bytes gzipped.
void WriteBytes(const std::string& path, const std::string& bytes) {
  if (!EndsWithGz(path)) return WriteFileBytes(path, bytes);
  const std::vector<uint8_t> z =
      Gzip(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  WriteFileBytes(path, std::string_view(reinterpret_cast<const char*>(z.data()), z.size()));
}

// The file, uncompressed when it is gzipped; the cap holds for both.
std::vector<uint8_t> Input(const std::string& path, Format format, bool& gzipped) {
  // The editor's file is read through the font library's file layer, as the editor reads it.
  std::vector<uint8_t> bytes =
      format == Format::Set ? ReadSetBytes(path) : ReadFileBytes(path, MaxInputBytes(format));
  gzipped = IsGzip(bytes);
  if (gzipped) return Gunzip(bytes, MaxInputBytes(format), path);
  return bytes;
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
  if (n == "pcf") return Format::Pcf;
  if (n == "otb") return Format::Otb;
  if (n == "hex") return Format::Hex;
  if (n == "fon" || n == "win") return Format::Win;
  if (n == "raw" || n == "fnt" || n == "f08" || n == "f14" || n == "f16") return Format::Raw;
  return std::nullopt;
}

std::optional<Format> FormatFromPath(const std::string& full_path) {
  const std::string path = WithoutGz(full_path);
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
    case Format::Pcf: return "pcf";
    case Format::Otb: return "otb";
    case Format::Hex: return "hex";
    case Format::Raw: return "raw";
    case Format::Win: return "win";
  }
  return "?";
}

std::optional<Format> FormatFromContent(const std::string& path) {
  if (path == "-") return std::nullopt;
  std::vector<uint8_t> b;
  try {
    b = ReadFileBytes(path, 64 * kMiB);
    if (IsGzip(b)) b = Gunzip(b, 64 * kMiB, path);
  } catch (const Error&) {
    return std::nullopt;  // the reader of the format given says what is wrong
  }
  auto starts = [&](std::string_view magic) {
    return b.size() >= magic.size() && std::equal(magic.begin(), magic.end(), b.begin(),
                                                  [](char m, uint8_t c) { return uint8_t(m) == c; });
  };
  if (starts("\x72\xB5\x4A\x86") || starts("\x36\x04")) return Format::Psf;
  if (starts("\x01" "fcp")) return Format::Pcf;
  if (starts("\x89PNG")) return Format::Png;
  if (starts(std::string_view("\x00\x01\x00\x00", 4)) || starts("true")) return Format::Otb;
  if (starts("MZ")) return Format::Win;
  if (starts("STARTFONT")) return Format::Bdf;
  if (LooksLikeWinFnt(b)) return Format::Win;
  return std::nullopt;
}

bool Writable(Format f) { return f != Format::Pcf && f != Format::Win; }

std::vector<uint8_t> ReadInput(const std::string& path, Format format) {
  bool gzipped = false;
  return Input(path, format, gzipped);
}

std::size_t MaxInputBytes(Format f) {
  switch (f) {
    // The largest Size, 32,767 bytes, in whole 128-byte records.
    case Format::Set: return 32768;
    // The text form of the largest font the editor holds (262,080 pixels, a character each,
    // with its row ends, code lines and labels) is under 1 MiB.
    case Format::Txt: return 4 * kMiB;
    // Sources from elsewhere may cover all of Unicode, of which the editor takes 256 codes:
    // the largest such fonts in use (GNU Unifont as BDF or yaff, about 10 MB) fit. The caps
    // also bound memory: an input is held while its glyphs are read (at most
    // kMaxGlyphMemory), and no input may take the program past 128 MB.
    case Format::Bdf: return 32 * kMiB;
    case Format::Yaff: return 32 * kMiB;
    // 65,536 glyphs of 64 x 64 pixels with a Unicode table.
    case Format::Psf: return 40 * kMiB;
    // A sheet of 256 cells of 255 x 255 pixels, stored without compression, RGBA.
    case Format::Png: return 80 * kMiB;
    // GNU Unifont's 57,000 glyphs of 16 x 16 take about 4 MB as PCF.
    case Format::Pcf: return 32 * kMiB;
    // GNU Unifont as an OpenType bitmap font is about 3 MB.
    case Format::Otb: return 32 * kMiB;
    // All of Unicode in Unifont's .hex is about 9 MB.
    case Format::Hex: return 32 * kMiB;
    // 65,536 glyphs of 32 x 32 would be 8 MiB; console fonts are 256 of at most 32 rows.
    case Format::Raw: return 16 * kMiB;
    // A .fon of many sizes is a few hundred KB; offsets in a .fnt are at most 32 bits.
    case Format::Win: return 16 * kMiB;
  }
  return 0;
}

Font ReadFont(const std::string& path, Format format, const Options& opt, Report& report) {
  std::optional<Font> direct;
  SourceFont src;
  bool gzipped = false;
  std::vector<uint8_t> bytes = Input(path, format, gzipped);
  switch (format) {
    // A plain .set file goes through the font library as the editor loads it; a gzipped one,
    // or standard input, is checked from its bytes by the same rules.
    case Format::Set: direct = gzipped || path == "-" ? ReadSet(bytes, path) : LoadSet(path); break;
    case Format::Txt: direct = ReadText(TakeText(bytes), path); break;
    case Format::Png: direct = ReadSheet(bytes, path, opt, report); break;
    case Format::Bdf: src = ReadBdf(TakeText(bytes), path); break;
    case Format::Yaff: src = ReadYaff(TakeText(bytes), path); break;
    case Format::Psf: src = ReadPsf(bytes, path, &direct, report); break;
    case Format::Pcf: src = ReadPcf(bytes, path); break;
    case Format::Otb: src = ReadOtb(bytes, path, opt.size); break;
    case Format::Hex: src = ReadHex(TakeText(bytes), path); break;
    // A .fnt with the header of a Windows font is one; without, a raw console font.
    case Format::Raw:
      if (LooksLikeWinFnt(bytes) && !opt.cell) src = ReadWinFont(bytes, path, opt.size);
      else direct = ReadRaw(bytes, path, opt.cell, report);
      break;
    case Format::Win: src = ReadWinFont(bytes, path, opt.size); break;
  }
  if (!direct) {
    report.encoding = ImportEncoding(src, opt);
    return Assemble(src, opt, report);
  }
  report.encoding = opt.encoding ? *opt.encoding : DefaultEncodingFor(direct->First, direct->Last);
  if (opt.range && (opt.range->last < direct->First || opt.range->first > direct->Last))
    throw Error(path, -1, "the font holds no code within the range asked for (it holds " +
                              std::to_string(direct->First) + ".." + std::to_string(direct->Last) + ")");
  // The range comes first: a font too large as a whole may be held in the part asked for.
  Font f = opt.range ? Restrict(*direct, *opt.range) : std::move(*direct);
  if (const std::string why = WhyNotHoldable(f); !why.empty())
    throw Error(path, -1, "the editor cannot hold this font: " + why);
  return f;
}

void WriteFont(const Font& font, const std::string& path, Format format, const Options& opt,
               Report& report) {
  Font with_baseline;
  if (opt.baseline) {
    if (*opt.baseline > font.Height)
      throw Error(path, -1, "--baseline " + std::to_string(*opt.baseline) + " lies outside the cell of " +
                                std::to_string(font.Height) + " rows");
    with_baseline = font;
    with_baseline.Descent = *opt.baseline;
  }
  const Font& f = opt.baseline ? with_baseline : font;
  if (const std::string why = WhyNotHoldable(f); !why.empty())
    throw Error(path, -1, "the editor cannot hold this font: " + why);
  const Encoding e = ExportEncoding(f, opt);
  if (!Writable(format))
    throw Error(path, -1, std::string("the tool reads ") + FormatName(format) + " but does not write it");
  if (format != Format::Set && path != "-" && font::IsSystemFontFile(path))
    throw Error(path, -1, "this is the system font's file, which the editor reads at every start: it takes only "
                          "the editor's own font format");
  switch (format) {
    case Format::Set:
      if (EndsWithGz(path)) throw Error(path, -1, "the editor's font file is not written gzipped");
      SaveSet(f, path);
      return;
    case Format::Txt: WriteBytes(path, WriteTxt(f, e)); return;
    case Format::Bdf:
      WriteBytes(path, WriteBdf(f, e, GuessDescent(f, e), Stem(path), report));
      return;
    case Format::Yaff: WriteBytes(path, WriteYaff(f, e, Stem(path))); return;
    case Format::Psf: WriteBytes(path, AsText(WritePsf(f, e, report))); return;
    case Format::Png: WriteBytes(path, AsText(WriteSheet(f))); return;
    case Format::Otb:
      WriteBytes(path, AsText(WriteOtb(f, e, GuessDescent(f, e), Stem(path), report)));
      return;
    case Format::Hex: WriteBytes(path, WriteHex(f, e, report)); return;
    case Format::Raw: WriteBytes(path, AsText(WriteRaw(f, report))); return;
    case Format::Pcf:
    case Format::Win: return;
  }
}

}  // namespace formats
