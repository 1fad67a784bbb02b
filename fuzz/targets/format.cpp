// format_NAME: the input as a file of one format of the formats library (FUZZ_FORMAT, its
// name: "bdf", "psf", ...) through ReadFont. Bad input must be refused with formats::Error and
// nothing else; a font that reads must be one the editor can hold, and, when the format can be
// written, written in the same format (in the encoding it was read in) and read back it must be
// the same font: size, codes and every pixel.
#include <string>

#include "formats/formats.h"
#include "formats/raw.h"
#include "fuzz/support.h"

namespace {

// The format's name, for the file names: ReadFont takes the format itself, but a reader may
// name the file in what it says.
const formats::Format& kFormat = [] () -> const formats::Format& {
  const formats::Format* f = formats::FormatFromName(FUZZ_FORMAT);
  if (!f) fz::Fail("the formats library has no format " FUZZ_FORMAT, __FILE__, __LINE__);
  return *f;
}();

bool SameGlyphs(const formats::Font& a, const formats::Font& b) {
  if (a.Width != b.Width || a.Height != b.Height || a.First != b.First || a.Last != b.Last)
    return false;
  for (int code = a.First; code <= a.Last; ++code)
    for (int y = 0; y < a.Height; ++y)
      for (int x = 0; x < a.Width; ++x)
        if (a.Pixel(code, x, y) != b.Pixel(code, x, y)) {
          std::fprintf(stderr, "code %d differs at x %d, y %d\n", code, x, y);
          return false;
        }
  return true;
}

// AGAIN holds FONT's glyphs at their codes, and blank glyphs at the codes FONT does not have.
bool SameGlyphsAmongBlanks(const formats::Font& font, const formats::Font& again) {
  if (font.Width != again.Width || font.Height != again.Height || again.First > font.First ||
      again.Last < font.Last)
    return false;
  for (int code = again.First; code <= again.Last; ++code)
    for (int y = 0; y < again.Height; ++y)
      for (int x = 0; x < again.Width; ++x) {
        const bool want = font.Holds(code) && font.Pixel(code, x, y);
        if (again.Pixel(code, x, y) != want) {
          std::fprintf(stderr, "code %d differs at x %d, y %d\n", code, x, y);
          return false;
        }
      }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static fz::Scratch scratch;
  static const std::string kIn = scratch.File("in." FUZZ_FORMAT);
  static const std::string kOut = scratch.File("out." FUZZ_FORMAT);
  static machine::Machine m{machine::Config{}};
  if (!fz::WriteFile(kIn, data, size)) return 0;
  ts::Boot(m);
  const fz::HeapGivenBack heap_back;

  formats::Options opt;
  formats::Report report;
  formats::Font font;
  try {
    font = formats::ReadFont(kIn, kFormat, opt, report);
  } catch (const formats::Error&) {
    return 0;
  }
  FUZZ_CHECK(formats::WhyNotHoldable(font).empty());
  FUZZ_CHECK(font.Glyphs.size() == std::size_t(font.Count() * font.BytesPerChar()));
  if (!formats::Writable(kFormat)) return 0;

  opt.encoding = report.encoding;
  // A raw font keeps neither its width nor its range: it is read back with the cell its
  // writer names, as a user would, and holds all 256 codes from 0.
  // A font of fewer codes whose cell is too large for 256 of them cannot come back that way.
  const bool raw = &kFormat == &formats::kRawFormat;
  if (raw && !formats::WhyNotHoldable(formats::MakeFont(font.Width, font.Height, 0, 255)).empty())
    return 0;
  if (raw) opt.cell = std::pair{font.Width, font.Height};
  formats::Report again_report;
  formats::Font again;
  try {
    formats::WriteFont(font, kOut, kFormat, opt, report);
    again = formats::ReadFont(kOut, kFormat, opt, again_report);
  } catch (const formats::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    fz::Fail("a font that was read cannot be written and read back", __FILE__, __LINE__);
  }
  FUZZ_CHECK(raw ? SameGlyphsAmongBlanks(font, again) : SameGlyphs(font, again));
  return 0;
}
