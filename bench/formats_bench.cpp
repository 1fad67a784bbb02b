// The formats library's readers on hostile inputs: how long a PSF2 Unicode table of millions of
// characters takes (linear in its bytes), per byte of the table.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/convert.h"
#include "formats/psf.h"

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

}  // namespace
