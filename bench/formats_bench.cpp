// The formats library's readers on hostile inputs: how long a PSF2 Unicode table of millions of
// characters takes (linear in its bytes), per byte of the table. And a font opened whole written
// back: one glyph spliced into a BDF the size of GNU Unifont, the file read back to check it.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/convert.h"
#include "formats/psf.h"
#include "formats/splice.h"
#include "formats/bdf.h"

namespace {

// A PSF2 of `glyphs` glyphs of 8 x 8 whose Unicode table lists `entry` for each glyph.
std::vector<uint8_t> Psf2WithTable(uint32_t glyphs, const std::string& entry) {
  std::vector<uint8_t> b = {0x72, 0xB5, 0x4A, 0x86};
  for (uint32_t v : {0u, 32u, 1u, glyphs, 8u, 8u, 8u})
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  b.resize(b.size() + std::size_t(glyphs) * 8, 0);
  for (uint32_t g = 0; g < glyphs; ++g) {
    b.insert(b.end(), entry.begin(), entry.end());
    b.push_back(0xFF);
  }
  return b;
}

void Read(benchmark::State& state, const std::vector<uint8_t>& file, std::size_t table_bytes) {
  for (auto _ : state) {
    std::optional<formats::Font> direct;
    formats::Report report;
    formats::SourceFont src = formats::ReadPsf(file, "bench.psf", &direct, report);
    benchmark::DoNotOptimize(src.glyphs.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(table_bytes));
}

// One glyph listed as 'A' state.range(0) times (the 23 KB .psf.gz that once took 34 s holds
// some 12 million).
void BM_PsfTableOneGlyph(benchmark::State& state) {
  const std::size_t n = std::size_t(state.range(0));
  Read(state, Psf2WithTable(1, std::string(n, 'A')), n + 1);
}
BENCHMARK(BM_PsfTableOneGlyph)->Arg(1 << 20)->Arg(12 << 20)->Unit(benchmark::kMillisecond);

// state.range(0) glyphs, each listed as the 95 printable characters and a CJK one: every character
// looked up, few kept twice.
void BM_PsfTableManyGlyphs(benchmark::State& state) {
  std::string entry;
  for (char c = ' '; c <= '~'; ++c) entry += c;
  entry += "\xE4\xB8\x80";
  const uint32_t glyphs = uint32_t(state.range(0));
  Read(state, Psf2WithTable(glyphs, entry), glyphs * (entry.size() + 1));
}
BENCHMARK(BM_PsfTableManyGlyphs)->Arg(4096)->Arg(32768)->Unit(benchmark::kMillisecond);

// A BDF of state.range(0) glyphs of 8 x 16 from U+0020, one glyph edited (a pixel toggled)
// and written back, as "write-back" does.
void BM_SpliceBdfOneGlyph(benchmark::State& state) {
  const int glyphs = int(state.range(0));
  std::string bdf =
      "STARTFONT 2.1\nFONTBOUNDINGBOX 8 16 0 -2\nSTARTPROPERTIES 2\nCHARSET_REGISTRY \"ISO10646\"\n"
      "CHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS " + std::to_string(glyphs) + "\n";
  for (int i = 0; i < glyphs; ++i) {
    bdf += "STARTCHAR g\nENCODING " + std::to_string(0x20 + i) +
           "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 16 0 -2\nBITMAP\n";
    for (int r = 0; r < 16; ++r) bdf += r % 2 ? "55\n" : "AA\n";
    bdf += "ENDCHAR\n";
  }
  bdf += "ENDFONT\n";
  const std::vector<uint8_t> file(bdf.begin(), bdf.end());
  formats::SourceGlyph g;
  g.width = 8;
  g.height = 16;
  g.bottom = -2;
  g.advance = 8;
  g.bits.assign(16, 0xAA);
  const std::vector<formats::GlyphEdit> edits = {{std::size_t(glyphs / 2), g}};
  for (auto _ : state) {
    std::vector<uint8_t> out = formats::SpliceGlyphs(formats::kBdfFormat, file, edits);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_SpliceBdfOneGlyph)->Arg(1000)->Arg(57000)->Unit(benchmark::kMillisecond);

}  // namespace
