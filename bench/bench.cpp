// Timings of the drawing and font paths the editor leans on: glyphs and strings, the edit
// grid, windows over windows, font selection, and a font file's load and save.
//
// Runs on the headless machine in a scratch folder of its own, with fonts it makes itself, so
// the figures do not depend on the bundled data.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fontlib/fonts/fonts.h"
#include "fontlib/glyphs/glyphs.h"
#include "graphics/display/display.h"
#include "graphics/draw/graphics.h"
#include "tests/support/system.h"
#include "console/machine/bitrows.h"

namespace {

namespace fs = std::filesystem;

// The cell font of the editor's grid: empty, set, and the two cursor shapes.
const uint8_t kCellFont[16] = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
                               0x18, 0xFF, 0xFF, 0x18, 0xE7, 0x00, 0x00, 0xE7};

std::vector<uint8_t> FontFileBytes(int first, int count, int width, int height) {
  const int bpc = height * machine::RowBytesFor(width);
  const int size = 7 + (count + 1) * bpc;
  std::vector<uint8_t> b = {uint8_t(size & 0xFF), uint8_t(size >> 8), uint8_t(count),
                            uint8_t(first),       uint8_t(width),     uint8_t(height),
                            uint8_t(bpc)};
  for (int i = 0; i < size - 7; ++i) b.push_back(uint8_t(i * 151 + 7));
  while (b.size() % 128 != 0) b.push_back(0);
  return b;
}

void WriteFile(const std::string& name, const std::vector<uint8_t>& b) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// One started library on a headless machine, in graphics mode, with its fonts in the scratch
// folder: the system font, a 10 x 20 text font, a 7 x 12 font, an 8 x 8 and a 36 x 36 glyph
// font, and a 256-glyph 16 x 16 font file.
struct World {
  std::unique_ptr<machine::Machine> m;
  fs::path dir;

  World() {
    char pattern[] = "/tmp/fontedit-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    dir = pattern;
    fs::current_path(dir);
    WriteFile("8x8font.SET", FontFileBytes(0, 255, 8, 8));
    WriteFile("text.set", FontFileBytes(32, 94, 10, 20));
    WriteFile("small.set", FontFileBytes(32, 126, 7, 12));
    WriteFile("g8.set", FontFileBytes(0, 0, 8, 8));
    WriteFile("g36.set", FontFileBytes(0, 0, 36, 36));
    WriteFile("f16.set", FontFileBytes(0, 255, 16, 16));

    m = std::make_unique<machine::Machine>(machine::Config{});
    ts::Boot(*m);
    font::ResetFonts();
    gfx::InitGraphicsLibrary(0);
    gfx::EnterGraphics();
    font::InitFontTable();
    Load(1, "text.set");
    Load(2, "small.set");
    Load(4, "g8.set");
    Load(5, "g36.set");
    font::FontEntry& cell = font::Slot(3);
    cell = font::FontEntry{0, 3, 0, 8, 4, 4, const_cast<uint8_t*>(kCellFont), 0};
  }
  ~World() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Loads into a slot and gives back the block it held, as the editor does.
  static void Load(int16_t slot, const char* name) {
    font::FontEntry before = font::Slot(slot);
    bool failed = true;
    font::LoadFont(slot, name, failed);
    if (failed) std::abort();
    font::ReleaseGlyphBlock(before);
  }
};

World& TheWorld() {
  static World w;
  return w;
}

void ScreenWindowCurrent() {
  gfx::SelectWindow(gfx::Windows().ScreenWindow);
}

// DrawGlyph of one glyph: args are the glyph size (8 or 36), x (16 aligned, 19 not) and the
// draw mode.
void BM_DrawGlyph(benchmark::State& state) {
  TheWorld();
  ScreenWindowCurrent();
  font::SelectFont(state.range(0) == 8 ? 4 : 5);
  gfx::Drawing().DrawMode = int16_t(state.range(2));
  const auto x = int16_t(state.range(1));
  for (auto _ : state) {
    font::DrawGlyph(x, 100, 0);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(0)) +
                 (x % 8 == 0 ? " aligned" : " unaligned") + " mode " +
                 std::to_string(state.range(2)));
}
BENCHMARK(BM_DrawGlyph)->ArgsProduct({{8, 36}, {16, 19}, {255, 0, 1}});

// DrawFontString of 100 characters, all of which fit the screen (7 pixels apart).
void BM_DrawFontString100(benchmark::State& state) {
  TheWorld();
  ScreenWindowCurrent();
  font::SelectFont(2);
  gfx::Drawing().DrawMode = 255;
  std::string text;
  for (int i = 0; i < 100; ++i) text += char(33 + i % 90);
  for (auto _ : state) {
    rt::PString<255> s(text);  // the mapping works in place, so each call gets a copy
    font::DrawFontString(3, 50, s);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_DrawFontString100);

// The editor's whole 36 x 36 grid, every cell drawn with the 8 x 4 cell font.
void BM_EditGridRedraw(benchmark::State& state) {
  TheWorld();
  ScreenWindowCurrent();
  font::SelectFont(3);
  gfx::Drawing().DrawMode = 255;
  const int16_t x0 = 8, y0 = 8;
  const auto& offsets = font::CurrentFont().GlyphOffset;
  for (auto _ : state) {
    for (int col = 1; col <= 36; ++col)
      for (int row = 1; row <= 36; ++row)
        font::DrawGlyph(int16_t(9 * col + x0), int16_t(5 * row + y0), offsets[(col + row) & 1]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 36 * 36);
}
BENCHMARK(BM_EditGridRedraw);

// Opening and closing a full-screen window that drops its image on close, as a fresh window.
void BM_OpenCloseFullScreen(benchmark::State& state) {
  TheWorld();
  const gfx::DisplayState& d = gfx::Display();
  gfx::WindowPtr w = nullptr;
  gfx::DefineWindow(w, 0, d.MaxCol, 0, d.MaxRow);
  gfx::SetWindowOptions(w, gfx::kOptionDropImage);
  for (auto _ : state) {
    gfx::OpenWindow(w);
    gfx::CloseWindow(w);
  }
  gfx::DisposeWindow(w);
}
BENCHMARK(BM_OpenCloseFullScreen);

// The three passes of that open and close one by one: the save of the whole screen into a
// block, the erase, and the block laid back.
void BM_FullScreenPass(benchmark::State& state) {
  TheWorld();
  const gfx::DisplayState& d = gfx::Display();
  const int n = (d.MaxX + 1) / 8;
  std::vector<uint8_t> block(std::size_t(n) * std::size_t(d.MaxY + 1) + 4);
  gfx::SaveGraphicsBlock(block.data(), 0, 0, d.MaxX, d.MaxY);
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        gfx::SaveGraphicsBlock(block.data(), 0, 0, d.MaxX, d.MaxY);
        break;
      case 1:
        gfx::FillRows(0, 0, d.MaxX, d.MaxY, 0);
        break;
      default:
        gfx::RestoreGraphicsBlock(block.data(), 0, 0, d.MaxX, d.MaxY);
        break;
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FullScreenPass)->Arg(0)->Arg(1)->Arg(2);

// A 20 x 10-cell framed window opened over two shown windows that overlap it and each other,
// then closed again.
void BM_OpenCloseOverTwo(benchmark::State& state) {
  TheWorld();
  gfx::WindowPtr a = nullptr, b = nullptr, c = nullptr;
  gfx::DefineWindow(a, 5, 40, 3, 20);
  gfx::DefineWindow(b, 25, 60, 10, 30);
  gfx::DefineWindow(c, 20, 39, 8, 17);
  gfx::SetWindowOptions(c, gfx::kOptionDropImage | gfx::kOptionLineFrame);
  gfx::OpenWindow(a);
  gfx::OpenWindow(b);
  for (auto _ : state) {
    gfx::OpenWindow(c);
    gfx::CloseWindow(c);
  }
  gfx::DisposeWindow(c);
  gfx::DisposeWindow(b);
  gfx::DisposeWindow(a);
}
BENCHMARK(BM_OpenCloseOverTwo);

void BM_SelectFont(benchmark::State& state) {
  TheWorld();
  int16_t slot = 1;
  for (auto _ : state) {
    font::SelectFont(slot);
    slot = slot == 1 ? 3 : 1;  // the editor switches between its font and the cell font
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SelectFont);

// LoadFont and SaveFont of a 256-glyph 16 x 16 font (8,199 bytes); the save is made safe on
// disk before it replaces the old file, which is most of its cost.
void BM_LoadSaveFont16(benchmark::State& state) {
  TheWorld();
  for (auto _ : state) {
    World::Load(6, "f16.set");
    bool failed = true;
    font::SaveFont(6, "out16.set", failed);
    if (failed) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_LoadSaveFont16)->Unit(benchmark::kMicrosecond);

void BM_LoadFont16(benchmark::State& state) {
  TheWorld();
  for (auto _ : state) World::Load(6, "f16.set");
}
BENCHMARK(BM_LoadFont16)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
