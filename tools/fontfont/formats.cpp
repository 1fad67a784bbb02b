// Whole files of each format.
#include <filesystem>

#include "tools/fontfont/convert.h"
#include "tools/fontfont/setio.h"

namespace fontconv {

namespace {

// Reads and writes a whole font file in any of six formats by handing it to that format's own
// coder. Reading takes one of two paths: a format may give a finished font, or a source font that
// is assembled under the options. Both paths leave the encoding used in the report, which a caller
// can pass on when writing. A finished font is checked against what the editor can hold after
// reading, and every font is checked before writing.
std::string AsText(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The file name without folder and last extension, as "fonts/normal.set" gives "normal". A path
// ending in a slash has no file name and gives "font".
std::string Stem(const std::string& path) {
  const std::string s = std::filesystem::path(path).stem().string();
  return s.empty() ? "font" : s;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  fontdata::WriteFileAtomic(path, bytes);
}

}  // namespace

fontdata::Font ReadFont(const std::string& path, Format format, const Options& opt,
                        Report& report) {
  // If this stays empty after the switch, src holds what was read. PSF is handed both and may fill
  // this one instead.
  std::optional<fontdata::Font> direct;
  SourceFont src;
  switch (format) {
    case Format::Set: direct = LoadSet(path); break;
    case Format::Txt: {
      const std::vector<uint8_t> b = fontdata::ReadFileBytes(path);
      direct = fontdata::ReadText(AsText(b), path);
      break;
    }
    case Format::Png: direct = ReadSheet(fontdata::ReadFileBytes(path), path, opt, report); break;
    case Format::Bdf: src = ReadBdf(AsText(fontdata::ReadFileBytes(path)), path); break;
    case Format::Yaff: src = ReadYaff(AsText(fontdata::ReadFileBytes(path)), path); break;
    case Format::Psf: src = ReadPsf(fontdata::ReadFileBytes(path), path, &direct, report); break;
  }
  if (!direct) {
    report.encoding = ImportEncoding(src, opt);
    return Assemble(src, opt, report);
  }
  // An encoding asked for wins; otherwise it follows from the code range of the font as read,
  // before any restriction.
  report.encoding = opt.encoding ? *opt.encoding : DefaultEncodingFor(direct->First, direct->Last);
  // The range comes first: a font too large as a whole may be held in the part asked for.
  fontdata::Font f = opt.range ? Restrict(*direct, *opt.range) : std::move(*direct);
  if (const std::string why = fontdata::WhyNotHoldable(f); !why.empty())
    throw fontdata::Error(path, -1, "the editor cannot hold this font: " + why);
  return f;
}

std::string WriteTxt(const fontdata::Font& f, Encoding e) {
  // One label for each code is taken as complete and kept. Any other number of labels is dropped
  // and rebuilt from the encoding.
  if (f.Labels.size() == std::size_t(f.Count())) return fontdata::WriteText(f);
  fontdata::Font labelled = f;
  labelled.Labels.clear();
  for (int code = f.First; code <= f.Last; ++code) {
    // A code with no Unicode value still gets an empty label, so that label i keeps belonging to
    // code First + i.
    const auto cp = ToUnicode(e, code);
    labelled.Labels.push_back(cp ? UnicodeLabel(*cp) : "");
  }
  return fontdata::WriteText(labelled);
}

void WriteFont(const fontdata::Font& f, const std::string& path, Format format,
               const Options& opt, Report& report) {
  // Checked before any output, so a refused font leaves an existing file as it was.
  if (const std::string why = fontdata::WhyNotHoldable(f); !why.empty())
    throw fontdata::Error(path, -1, "the editor cannot hold this font: " + why);
  const Encoding e = ExportEncoding(f, opt);
  switch (format) {
    case Format::Set: SaveSet(f, path); return;
    case Format::Txt: WriteBytes(path, WriteTxt(f, e)); return;
    case Format::Bdf: WriteBytes(path, WriteBdf(f, e, Stem(path), report)); return;
    case Format::Yaff: WriteBytes(path, WriteYaff(f, e, Stem(path))); return;
    case Format::Psf: {
      const std::vector<uint8_t> b = WritePsf(f, e, report);
      WriteBytes(path, AsText(b));
      return;
    }
    case Format::Png: {
      const std::vector<uint8_t> b = WriteSheet(f);
      WriteBytes(path, AsText(b));
      return;
    }
  }
}

}  // namespace fontconv
