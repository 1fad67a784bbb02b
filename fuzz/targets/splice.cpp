// splice_NAME: the input as a file of one format that fonts opened whole are written back in by
// splicing (FUZZ_FORMAT: "bdf", "pcf", ...), read whole as the editor reads such a font. When it
// reads, the first, middle and last glyphs are edited, by the input's last byte: a pixel toggled
// inside the glyph's box, or one set beyond its top right corner, which grows the box. The
// splice must be refused with SpliceError, or give a file that the format's reader reads, every
// glyph in it as before but the edited ones, which are as edited: the same pixels against the
// origin, the same advance.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/formats.h"
#include "formats/splice.h"
#include "fuzz/support.h"

namespace {

const formats::Format& kFormat = [] () -> const formats::Format& {
  const formats::Format* f = formats::FormatFromName(FUZZ_FORMAT);
  if (!f || !formats::CanSplice(*f))
    fz::Fail("the formats library splices no format " FUZZ_FORMAT, __FILE__, __LINE__);
  return *f;
}();

// The glyphs of a file as read whole: the reader's own, or a font of codes as glyphs of its cell.
FUZZ_MODEL std::vector<formats::SourceGlyph> ReadWhole(const std::vector<uint8_t>& bytes, bool& ok) {
  std::vector<uint8_t> copy = bytes;
  const std::string name = "in." FUZZ_FORMAT;
  formats::Options opt;
  formats::Report report;
  ok = false;
  formats::Decoded d;
  try {
    d = kFormat.read(formats::ReadRequest{name, copy, false, opt, report});
  } catch (const formats::Error&) {
    return {};
  }
  ok = true;
  if (!d.font) return std::move(d.source.glyphs);
  std::vector<formats::SourceGlyph> glyphs;
  const formats::Font& f = *d.font;
  for (int c = f.First; c <= f.Last; ++c) {
    formats::SourceGlyph g;
    g.code = c;
    g.width = f.Width;
    g.height = f.Height;
    g.bottom = f.Descent > 0 ? -f.Descent : 0;
    g.advance = f.Width;
    g.bits = formats::CleanGlyph(f, c);
    glyphs.push_back(std::move(g));
  }
  return glyphs;
}

// A glyph's set pixels against its origin (x right, y up).
FUZZ_MODEL std::set<std::pair<int, int>> Ink(const formats::SourceGlyph& g) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < g.RowsHeld(); ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.Pixel(x, y)) out.insert({g.left + x, g.bottom + g.height - 1 - y});
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0 || size > kFormat.max_input_bytes) return 0;
  const std::vector<uint8_t> file(data, data + size);
  bool ok = false;
  const std::vector<formats::SourceGlyph> was = ReadWhole(file, ok);
  if (!ok || was.empty()) return 0;
  const bool grow = (data[size - 1] & 1) != 0;
  std::vector<formats::GlyphEdit> edits;
  for (std::size_t i : {std::size_t(0), was.size() / 2, was.size() - 1}) {
    if (!edits.empty() && edits.back().index == i) continue;
    const formats::SourceGlyph& g = was[i];
    formats::GlyphEdit e{i, {}};
    if (grow || g.width == 0 || g.height == 0) {
      // A pixel right of the box and above it: the box grown by one each way.
      formats::Reframe(g, g.left, g.bottom, g.width + 1, g.height + 1, e.glyph);
      e.glyph.SetPixel(g.width, 0, true);
    } else {
      formats::Reframe(g, g.left, g.bottom, g.width, g.height, e.glyph);
      e.glyph.SetPixel(0, 0, !g.Pixel(0, 0));
    }
    edits.push_back(std::move(e));
  }
  std::vector<uint8_t> out;
  try {
    out = formats::SpliceGlyphs(kFormat, file, edits);
  } catch (const formats::SpliceError&) {
    return 0;
  }
  const std::vector<formats::SourceGlyph> is = ReadWhole(out, ok);
  FUZZ_CHECK(ok);
  FUZZ_CHECK(is.size() == was.size());
  std::vector<const formats::SourceGlyph*> want(was.size());
  for (std::size_t i = 0; i < was.size(); ++i) want[i] = &was[i];
  for (const formats::GlyphEdit& e : edits) want[e.index] = &e.glyph;
  for (std::size_t i = 0; i < was.size(); ++i) {
    FUZZ_CHECK(Ink(is[i]) == Ink(*want[i]));
    FUZZ_CHECK(is[i].advance == was[i].advance);
    FUZZ_CHECK(is[i].chars == was[i].chars && is[i].code == was[i].code);
  }
  return 0;
}
