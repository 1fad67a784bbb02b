// Our hot paths side by side with peers that users know, in one run: each pair is measured as
// interleaved batches (ours, peer, ours, peer, ...), and the medians of the batches are printed
// one line per pair:
//
//   NAME ours VALUE UNIT peer VALUE UNIT ratio R
//
// then the editor's time per key of a long headless session. Peers are written here from the
// public APIs of FreeType, Pillow (a Python worker on a pipe) and SDL2. Arguments: the BDF of
// the bundled 10 x 20 font, the Pillow worker script, the data folder with the bundled fonts and
// an empty scratch folder, which the caller removes (bench/compare does, on every exit).
#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "app/app.h"
#include "console/machine/headless/headless.h"
#include "console/machine/host/chargen.h"
#include "console/machine/host/frame.h"
#include "console/machine/snapshot.h"
#include "fontlib/fonts/fonts.h"
#include "fontlib/glyphs/glyphs.h"
#include "graphics/display/display.h"
#include "graphics/draw/graphics.h"
#include "runtime/heap.h"
#include "runtime/system.h"
#include "tests/support/system.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRepetitions = 11;
constexpr const char* kPython = "/usr/bin/python3";  // Debian's, beside python3-pil

// Keeps the compiler from dropping work whose result is not otherwise used.
inline void Touch(const void* p) {
  asm volatile("" : : "r"(p) : "memory");
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "compare: %s\n", what.c_str());
  std::exit(1);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One batch: runs the work and returns the number of items it did; timed from outside.
using Batch = std::function<double()>;

// Seconds per item of a batch; a batch may time itself and return a negative figure, the
// seconds per item it measured (the Pillow worker does).
double TimeBatch(const Batch& b) {
  const auto start = Clock::now();
  const double items = b();
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  return items < 0 ? -items : s / items;
}

struct Figure {
  double ours;
  double peer;
};

Figure Interleaved(const Batch& ours, const Batch& peer) {
  TimeBatch(ours);  // warm caches and lazy set-up
  TimeBatch(peer);
  std::vector<double> a, b;
  for (int i = 0; i < kRepetitions; ++i) {
    a.push_back(TimeBatch(ours));
    b.push_back(TimeBatch(peer));
  }
  return {Median(a), Median(b)};
}

void PrintPair(const char* name, Figure f, double scale, const char* unit) {
  std::printf("%s ours %.3g %s peer %.3g %s ratio %.3f\n", name, f.ours * scale, unit,
              f.peer * scale, unit, f.ours / f.peer);
  std::fflush(stdout);
}

void WriteFile(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  if (!out) Fail("cannot write " + p.string());
}

// A 256-glyph 16 x 16 font from code 0, as a .set file and as a BDF with the same bitmaps.
uint8_t Font16Byte(int i) {
  return uint8_t(i * 151 + 7);
}

std::vector<uint8_t> Font16Set() {
  const int size = 7 + 256 * 32;
  std::vector<uint8_t> b = {uint8_t(size & 0xFF), uint8_t(size >> 8), 255, 0, 16, 16, 32};
  for (int i = 0; i < 256 * 32; ++i) b.push_back(Font16Byte(i));
  while (b.size() % 128 != 0) b.push_back(0);
  return b;
}

std::string Font16Bdf() {
  std::string s =
      "STARTFONT 2.1\nFONT -bench-sixteen-medium-r-normal--16-160-75-75-c-160-iso8859-1\n"
      "SIZE 16 75 75\nFONTBOUNDINGBOX 16 16 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 16\n"
      "FONT_DESCENT 0\nENDPROPERTIES\nCHARS 256\n";
  char line[64];
  for (int c = 0; c < 256; ++c) {
    std::snprintf(line, sizeof line, "STARTCHAR c%d\nENCODING %d\n", c, c);
    s += line;
    s += "SWIDTH 1000 0\nDWIDTH 16 0\nBBX 16 16 0 0\nBITMAP\n";
    for (int r = 0; r < 16; ++r) {
      std::snprintf(line, sizeof line, "%02X%02X\n", Font16Byte(c * 32 + 2 * r),
                    Font16Byte(c * 32 + 2 * r + 1));
      s += line;
    }
    s += "ENDCHAR\n";
  }
  return s + "ENDFONT\n";
}

// The Pillow worker: a Python process that answers "N\n" with the seconds per glyph of N
// ImageDraw.text calls.
class Pillow {
 public:
  Pillow(const std::string& script, const std::string& bdf, const std::string& text) {
    int to[2], from[2];
    if (pipe(to) != 0 || pipe(from) != 0) Fail("no pipe");
    pid_ = fork();
    if (pid_ < 0) Fail("no fork");
    if (pid_ == 0) {
      dup2(to[0], 0);
      dup2(from[1], 1);
      close(to[1]);
      close(from[0]);
      // The full path as argv[0] too: Python finds its prefix (and so Debian's Pillow) from
      // argv[0], and a bare name would be looked up on PATH, where another Python may come first.
      execl(kPython, kPython, script.c_str(), bdf.c_str(), text.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to[0]);
    close(from[1]);
    out_ = fdopen(to[1], "w");
    in_ = fdopen(from[0], "r");
    char ready[16] = {};
    if (!std::fgets(ready, sizeof ready, in_) || std::strncmp(ready, "ready", 5) != 0)
      Fail("the Pillow worker did not start (python3-pil installed?)");
  }
  ~Pillow() {
    std::fclose(out_);
    std::fclose(in_);
    waitpid(pid_, nullptr, 0);
  }
  double SecondsPerGlyph(int calls) {
    std::fprintf(out_, "%d\n", calls);
    std::fflush(out_);
    double s = 0;
    if (std::fscanf(in_, "%lf", &s) != 1) Fail("the Pillow worker stopped");
    return s;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
};

// The library started on a headless machine in graphics mode, with normal.set in slot 1.
struct World {
  machine::HeadlessMachine m;
  World() {
    ts::Boot(m);
    font::ResetFonts();
    gfx::InitGraphicsLibrary(0);
    gfx::EnterGraphics();
    font::InitFontTable();
    Load(1, "normal.set");
    font::SelectFont(1);
  }
  static void Load(int16_t slot, const char* name) {
    font::FontEntry before = font::Slot(slot);
    bool failed = true;
    font::LoadFont(slot, name, failed);
    if (failed) Fail(std::string("cannot load ") + name);
    font::ReleaseGlyphBlock(before);
  }
};

// Rows of 1 to 3 bytes, shifted by s, each merged into one big-endian 32-bit word of the frame.
template <int Bytes>
void CopyMonoRows(const uint8_t* src, int pitch, uint8_t* dst, int rowBytes, int rows, int s) {
  const uint32_t mask = (~uint32_t{0} << (32 - 8 * Bytes)) >> s;
  for (int r = 0; r < rows; ++r, src += pitch, dst += rowBytes) {
    uint32_t g = 0;
    for (int k = 0; k < Bytes; ++k) g |= uint32_t(src[k]) << (24 - 8 * k);
    uint32_t w;
    std::memcpy(&w, dst, 4);
    w = __builtin_bswap32((__builtin_bswap32(w) & ~mask) | (g >> s));
    std::memcpy(dst, &w, 4);
  }
}

// A 1-bit bitmap (FreeType's, rows of `pitch` bytes) into a top-down 1-bit frame with its top-left
// pixel at (x, y), clipped to the frame's rows: the bitmap's whole bytes replace the frame's
// pixels. Narrow rows go a word at a time; wider ones a byte at a time with a carry.
void CopyMonoBitmap(const FT_Bitmap& b, int x, int y, std::vector<uint8_t>& frame, int rowBytes) {
  const int rows = int(frame.size()) / rowBytes;
  const int bytes = int(b.width + 7) / 8;
  const int s = x & 7;
  if (x < 0 || bytes == 0 || x / 8 + std::max(bytes + 1, 4) > rowBytes) return;
  const int r0 = std::max(0, -y), r1 = std::min(int(b.rows), rows - y);
  if (r0 >= r1) return;
  const uint8_t* src = b.buffer + std::ptrdiff_t(r0) * b.pitch;
  uint8_t* dst = frame.data() + std::size_t(y + r0) * std::size_t(rowBytes) + std::size_t(x / 8);
  switch (bytes) {
    case 1:
      return CopyMonoRows<1>(src, b.pitch, dst, rowBytes, r1 - r0, s);
    case 2:
      return CopyMonoRows<2>(src, b.pitch, dst, rowBytes, r1 - r0, s);
    case 3:
      return CopyMonoRows<3>(src, b.pitch, dst, rowBytes, r1 - r0, s);
    default:
      break;
  }
  const auto keepLeft = uint8_t(0xFF00u >> s);
  for (int r = r0; r < r1; ++r, src += b.pitch, dst += rowBytes) {
    auto carry = uint8_t(dst[0] & keepLeft);
    for (int k = 0; k < bytes; ++k) {
      const auto v = uint16_t(src[k] << (8 - s));
      dst[k] = uint8_t((v >> 8) | carry);
      carry = uint8_t(v & 0xFF);
    }
    if (s != 0) dst[bytes] = uint8_t((dst[bytes] & ~keepLeft) | carry);
  }
}

void CompareGlyph(FT_Face face10) {
  font::SelectFont(1);
  gfx::SelectWindow(gfx::Windows().ScreenWindow);
  gfx::Drawing().DrawMode = 255;
  const uint16_t* offsets = font::CurrentFont().GlyphOffset;
  constexpr int kN = 200000;
  Batch ours = [&] {
    for (int i = 0; i < kN; ++i) font::DrawGlyph(19, 100, offsets[32 + i % 95]);
    Touch(gfx::Display().Bitmap);
    return double(kN);
  };
  Batch peer = [&] {
    for (int i = 0; i < kN / 4; ++i)
      if (FT_Load_Char(face10, FT_ULong(32 + i % 95), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
        Fail("FT_Load_Char failed");
    Touch(face10->glyph->bitmap.buffer);
    return double(kN / 4);
  };
  PrintPair("glyph_vs_freetype", Interleaved(ours, peer), 1e9, "ns");

  // The peer as a careful user would drive it: each glyph index looked up once, and the rendered
  // bitmap copied into a 1-bit frame of the display's size at the cell ours draws (top row
  // first, bit 7 the leftmost pixel, the cell's pixels replaced as ours does in store mode).
  std::vector<FT_UInt> index(95);
  for (int c = 0; c < 95; ++c) index[std::size_t(c)] = FT_Get_Char_Index(face10, FT_ULong(32 + c));
  const gfx::DisplayState& d = gfx::Display();
  const int frameRowBytes = (d.MaxX + 1) / 8;
  std::vector<uint8_t> frame(std::size_t(frameRowBytes) * std::size_t(d.MaxY + 1));
  // The baseline as far below the cell's top as the tallest glyph reaches above it.
  int ascender = 0;
  for (FT_UInt i : index) {
    if (FT_Load_Glyph(face10, i, FT_LOAD_RENDER | FT_LOAD_MONOCHROME) != 0) Fail("FT_Load_Glyph");
    ascender = std::max(ascender, int(face10->glyph->bitmap_top));
  }
  const int cellTop = d.MaxY - (100 + font::CurrentFont().Height - 1);  // from the top
  Batch cached = [&] {
    for (int i = 0; i < kN / 4; ++i) {
      if (FT_Load_Glyph(face10, index[std::size_t(i % 95)], FT_LOAD_RENDER | FT_LOAD_MONOCHROME) !=
          0)
        Fail("FT_Load_Glyph failed");
      const FT_GlyphSlot g = face10->glyph;
      CopyMonoBitmap(g->bitmap, 19 + g->bitmap_left, cellTop + ascender - g->bitmap_top, frame,
                     frameRowBytes);
    }
    Touch(frame.data());
    return double(kN / 4);
  };
  PrintPair("glyph_vs_freetype_cached", Interleaved(ours, cached), 1e9, "ns");
}

void CompareString(Pillow& pillow, const std::string& text) {
  font::SelectFont(1);
  gfx::SelectWindow(gfx::Windows().ScreenWindow);
  gfx::Drawing().DrawMode = 255;
  const int width = font::CurrentFont().Width;
  const int drawn = std::min<int>(int(text.size()), (gfx::Drawing().W - 3) / width);
  constexpr int kN = 4000;
  Batch ours = [&] {
    for (int i = 0; i < kN; ++i) {
      rt::PString<255> s(text);  // the mapping works in place
      font::DrawFontString(3, 50, s);
    }
    Touch(gfx::Display().Bitmap);
    return double(kN) * drawn;
  };
  Batch peer = [&] { return -pillow.SecondsPerGlyph(400); };
  PrintPair("string_vs_pillow", Interleaved(ours, peer), 1e9, "ns");
}

void CompareWindow() {
  const gfx::DisplayState& d = gfx::Display();
  gfx::WindowPtr w = nullptr;
  gfx::DefineWindow(w, 0, d.MaxCol, 0, d.MaxRow);
  gfx::SetWindowOptions(w, gfx::kOptionDropImage);
  constexpr int kN = 2000;
  Batch ours = [&] {
    for (int i = 0; i < kN; ++i) {
      gfx::OpenWindow(w);
      gfx::CloseWindow(w);
    }
    return double(kN);
  };
  const int bytes = machine::TheMachine().GraphicsBytes();
  std::vector<uint8_t> saved(std::size_t(bytes), 0);
  uint8_t* screen = gfx::Display().Bitmap;
  Batch peer = [&] {
    for (int i = 0; i < kN * 10; ++i) {
      std::memcpy(saved.data(), screen, std::size_t(bytes));
      Touch(saved.data());
      std::memcpy(screen, saved.data(), std::size_t(bytes));
      Touch(screen);
    }
    return double(kN * 10);
  };
  PrintPair("window_vs_memcpy", Interleaved(ours, peer), 1e6, "us");

  // The same three passes of an open and a close (save the frame, erase it, lay it back) as
  // plain row copies of a frame kept top-down, one row of whole bytes after the other.
  const int rowBytes = (d.MaxX + 1) / 8;
  const int rows = d.MaxY + 1;
  std::vector<uint8_t> linear(std::size_t(rowBytes) * std::size_t(rows), 0x5A);
  Batch passes = [&] {
    for (int i = 0; i < kN * 4; ++i) {
      for (int r = 0; r < rows; ++r)
        std::memcpy(saved.data() + std::size_t(r * rowBytes),
                    linear.data() + std::size_t(r * rowBytes), std::size_t(rowBytes));
      Touch(saved.data());
      for (int r = 0; r < rows; ++r)
        std::memset(linear.data() + std::size_t(r * rowBytes), 0, std::size_t(rowBytes));
      Touch(linear.data());
      for (int r = 0; r < rows; ++r)
        std::memcpy(linear.data() + std::size_t(r * rowBytes),
                    saved.data() + std::size_t(r * rowBytes), std::size_t(rowBytes));
      Touch(linear.data());
    }
    return double(kN * 4);
  };
  PrintPair("window_vs_passes", Interleaved(ours, passes), 1e6, "us");
  gfx::DisposeWindow(w);
}

// A display full of text, so the decodes see a realistic mix of bytes.
void FillDisplay() {
  font::SelectFont(1);
  gfx::SelectWindow(gfx::Windows().ScreenWindow);
  gfx::Drawing().DrawMode = 255;
  for (int y = 0; y + 20 <= gfx::Display().MaxY; y += 21) {
    rt::PString<255> s(std::string("The quick brown fox jumps over the lazy dog 0123456789 ") +
                       "{|}[\\] ~!@#$%^&*()_+ ABCDEFGHIJ");
    font::DrawFontString(int16_t(y % 7), int16_t(y), s);
  }
}

void CompareDecode() {
  FillDisplay();
  const machine::Machine& m = machine::TheMachine();
  const int w = m.WidthPx(), h = m.HeightPx();
  std::vector<uint32_t> argb(std::size_t(w) * std::size_t(h));
  const int pitch = w * 4;
  constexpr int kN = 200;
  machine::Frame text;
  Batch ours = [&] {
    for (int i = 0; i < kN; ++i) {
      machine::DecodeDisplayArgb(m, machine::kCharGenerator, {}, argb.data(), pitch, 0, h - 1,
                                 text);
      Touch(argb.data());
    }
    return double(kN);
  };

  // The same picture as a plain top-down 1-bit bitmap, expanded through a 256-entry table.
  const int rowBytes = w / 8;
  std::vector<uint8_t> linear(std::size_t(rowBytes) * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (m.Pixel(x, y)) linear[std::size_t(y * rowBytes + x / 8)] |= uint8_t(0x80 >> (x % 8));
  static uint32_t table[256][8];
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i)
      table[b][i] = ((b >> (7 - i)) & 1) ? 0xFFE8E8E8u : 0xFF181818u;
  Batch tablePeer = [&] {
    for (int i = 0; i < kN; ++i) {
      for (int y = 0; y < h; ++y) {
        const uint8_t* src = linear.data() + std::size_t(y) * std::size_t(rowBytes);
        uint32_t* dst = argb.data() + std::size_t(y) * std::size_t(w);
        for (int k = 0; k < rowBytes; ++k) std::memcpy(dst + 8 * k, table[src[k]], 32);
      }
      Touch(argb.data());
    }
    return double(kN);
  };
  PrintPair("decode_vs_table", Interleaved(ours, tablePeer), 1e6, "us");

  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, w, h, 1, SDL_PIXELFORMAT_INDEX1MSB);
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!src || !dst) Fail(std::string("SDL surfaces: ") + SDL_GetError());
  SDL_Color colours[2] = {{0x18, 0x18, 0x18, 0xFF}, {0xE8, 0xE8, 0xE8, 0xFF}};
  SDL_SetPaletteColors(src->format->palette, colours, 0, 2);
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(src->pixels) + std::ptrdiff_t(y) * src->pitch,
                linear.data() + std::size_t(y) * std::size_t(rowBytes), std::size_t(rowBytes));
  Batch sdlPeer = [&] {
    for (int i = 0; i < kN; ++i) {
      if (SDL_BlitSurface(src, nullptr, dst, nullptr) != 0) Fail(SDL_GetError());
      Touch(dst->pixels);
    }
    return double(kN);
  };
  PrintPair("decode_vs_sdl", Interleaved(ours, sdlPeer), 1e6, "us");

  // The floor: writing the same ARGB bytes with nothing to decode.
  Batch memsetPeer = [&] {
    for (int i = 0; i < kN; ++i) {
      std::memset(argb.data(), 0x18, argb.size() * sizeof argb[0]);
      Touch(argb.data());
    }
    return double(kN);
  };
  PrintPair("decode_vs_memset", Interleaved(ours, memsetPeer), 1e6, "us");
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
}

void CompareLoadFont(FT_Library lib) {
  constexpr int kN = 2000;
  Batch ours = [&] {
    for (int i = 0; i < kN; ++i) World::Load(6, "f16.set");
    return double(kN);
  };
  Batch peer = [&] {
    for (int i = 0; i < kN / 4; ++i) {
      FT_Face face = nullptr;
      if (FT_New_Face(lib, "f16.bdf", 0, &face) != 0) Fail("FT_New_Face of f16.bdf failed");
      FT_Done_Face(face);
    }
    return double(kN / 4);
  };
  PrintPair("loadfont_vs_freetype", Interleaved(ours, peer), 1e6, "us");

  // The same glyphs as a binary PCF (bdftopcf's), the form FreeType reads fastest.
  Batch pcf = [&] {
    for (int i = 0; i < kN / 4; ++i) {
      FT_Face face = nullptr;
      if (FT_New_Face(lib, "f16.pcf", 0, &face) != 0) Fail("FT_New_Face of f16.pcf failed");
      FT_Done_Face(face);
    }
    return double(kN / 4);
  };
  PrintPair("loadfont_vs_freetype_pcf", Interleaved(ours, pcf), 1e6, "us");
}

// ---- The floors (bench/compare --floors) ----

// Medians of interleaved batches of several ways, each given as seconds per item of a batch.
std::vector<double> InterleavedAll(const std::vector<Batch>& ways) {
  std::vector<std::vector<double>> t(ways.size());
  for (const Batch& b : ways) TimeBatch(b);
  for (int i = 0; i < 2 * kRepetitions - 1; ++i)
    for (std::size_t j = 0; j < ways.size(); ++j) t[j].push_back(TimeBatch(ways[j]));
  std::vector<double> out;
  for (auto& v : t) out.push_back(Median(v));
  return out;
}

#if defined(__x86_64__)
// 64-byte stores of one value, and 64-byte lines each chosen from two colours by a 16-bit mask
// already made: what any decode that stores its pixels does at the least, without and with the
// choice.
[[gnu::target("avx512f")]] void StoreLines(uint8_t* p, std::size_t lines) {
  const __m512i v = _mm512_set1_epi32(0x18181818);
  for (std::size_t i = 0; i < lines; ++i) _mm512_storeu_si512(p + 64 * i, v);
}
[[gnu::target("avx512f")]] void BlendLines(uint8_t* p, const uint16_t* masks, std::size_t lines) {
  const __m512i lit = _mm512_set1_epi32(int(machine::ArgbOfGrey(machine::kLitGrey)));
  const __m512i ground = _mm512_set1_epi32(int(machine::ArgbOfGrey(machine::kGroundGrey)));
  for (std::size_t i = 0; i + 4 <= lines; i += 4) {
    uint64_t q;
    std::memcpy(&q, masks + i, sizeof q);
    for (int k = 0; k < 4; ++k)
      _mm512_storeu_si512(p + 64 * (i + k),
                          _mm512_mask_blend_epi32(__mmask16(q >> (16 * k)), ground, lit));
  }
}
#endif

void DecodeFloor() {
  const machine::Machine& m = machine::TheMachine();
  const int w = m.WidthPx(), h = m.HeightPx();
  std::vector<uint32_t> argb(std::size_t(w) * std::size_t(h));
  const std::size_t bytes = argb.size() * sizeof argb[0];
  constexpr int kN = 200;
  machine::Frame text;
  auto frames = [](auto&& f) {
    return [f]() {
      for (int i = 0; i < kN; ++i) f();
      return double(kN);
    };
  };
  std::vector<Batch> ways = {
      frames([&] {
        std::memset(argb.data(), 0x18, bytes);
        Touch(argb.data());
      }),
      frames([&] {
        machine::DecodeDisplayArgb(m, machine::kCharGenerator, {}, argb.data(), w * 4, 0, h - 1,
                                   text);
        Touch(argb.data());
      })};
#if defined(__x86_64__)
  __builtin_cpu_init();
  const bool wide = __builtin_cpu_supports("avx512f");
  // Whole lines from the frame's first line boundary on, as the decode stores them.
  auto* lines = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(argb.data()) + 63) & ~uintptr_t(63));
  const std::size_t count = (bytes - std::size_t(lines - reinterpret_cast<uint8_t*>(argb.data()))) / 64 / 4 * 4;
  std::vector<uint16_t> masks(count);
  for (std::size_t i = 0; i < count; ++i) masks[i] = uint16_t(i * 40503u);
  if (wide) {
    ways.push_back(frames([&] {
      StoreLines(lines, count);
      Touch(lines);
    }));
    ways.push_back(frames([&] {
      BlendLines(lines, masks.data(), count);
      Touch(lines);
    }));
  }
#endif
  const std::vector<double> t = InterleavedAll(ways);
  std::printf("decode_floor memset %.3g us", t[0] * 1e6);
  if (t.size() > 2)
    std::printf(" stores %.3g us (%.3f) blend %.3g us (%.3f)", t[2] * 1e6, t[2] / t[0],
                t[3] * 1e6, t[3] / t[0]);
  std::printf(" ours %.3g us (%.3f)\n", t[1] * 1e6, t[1] / t[0]);
  std::fflush(stdout);
}

// The system calls of a load of f16.set, in loops of their own, each line adding one: the
// least any load from a file makes (open, fstat, read, close), the shared lock, the look for a
// killed save's backup beside the file, the return to blocking reads, the look at the user's
// folder of backups (the eight calls of LoadFont); against FreeType's open of the PCF.
void LoadFloor(FT_Library lib) {
  constexpr int kN = 2000;
  static uint8_t buffer[32768];
  auto load = [](int calls) {
    return [calls]() {
      for (int i = 0; i < kN; ++i) {
        const int fd = open("f16.set", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) Fail("cannot open f16.set");
        struct stat st {};
        fstat(fd, &st);
        if (calls >= 5) flock(fd, LOCK_SH | LOCK_NB);
        if (calls >= 6) lstat("./.fontedit-floor-backup", &st);
        if (calls >= 7) fcntl(fd, F_SETFL, O_RDONLY);
        if (calls >= 8) stat("/nonexistent/fontedit/backups", &st);
        if (read(fd, buffer, sizeof buffer) <= 0) Fail("cannot read f16.set");
        close(fd);
      }
      return double(kN);
    };
  };
  Batch ours = [] {
    for (int i = 0; i < kN; ++i) World::Load(6, "f16.set");
    return double(kN);
  };
  Batch pcf = [&] {
    for (int i = 0; i < kN / 4; ++i) {
      FT_Face face = nullptr;
      if (FT_New_Face(lib, "f16.pcf", 0, &face) != 0) Fail("FT_New_Face of f16.pcf failed");
      FT_Done_Face(face);
    }
    return double(kN / 4);
  };
  const std::vector<double> t = InterleavedAll({pcf, load(4), load(5), load(6), load(7), load(8), ours});
  const char* names[] = {"open+fstat+read+close", "+flock", "+lstat", "+fcntl", "+stat", "ours"};
  std::printf("load_floor freetype_pcf %.3g us", t[0] * 1e6);
  for (std::size_t j = 1; j < t.size(); ++j)
    std::printf(" %s %.3g us (%.3f)", names[j - 1], t[j] * 1e6, t[j] / t[0]);
  std::printf("\n");
  std::fflush(stdout);
}

// The editor on a headless machine typing `groups` times a step right, a toggle, a step left
// and a toggle in the character editor; seconds for the whole run.
double EditorRun(int groups) {
  std::string keys = "rt";
  for (int i = 0; i < groups; ++i) keys += "<Right><Enter><Left><Enter>";
  keys += "<Esc>fa";
  machine::HeadlessMachine m;
  if (!m.SetKeys(keys)) Fail("bad key script");
  machine::Install(&m);
  rt::ResetHeap();
  font::ResetFonts();
  const auto start = Clock::now();
  const int code = rt::RunProgram(app::FontEditorBody);
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  machine::Install(nullptr);
  if (code != 0) Fail("the editor ended with " + std::to_string(code));
  return s;
}

void EditorKey() {
  constexpr int kShort = 100, kLong = 5100;
  std::vector<double> perKey;
  EditorRun(kShort);
  for (int i = 0; i < kRepetitions; ++i) {
    const double a = EditorRun(kShort);
    const double b = EditorRun(kLong);
    perKey.push_back((b - a) / (4.0 * (kLong - kShort)));
  }
  std::printf("editor_key ours %.3g us\n", Median(perKey) * 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  const bool floors = argc == 6 && std::string(argv[5]) == "--floors";
  if (argc != 5 && !floors) {
    std::fprintf(stderr, "usage: fontedit_compare BDF PILLOW_WORKER DATA_DIR SCRATCH_DIR [--floors]\n");
    return 2;
  }
  const fs::path bdf = fs::absolute(argv[1]);
  const fs::path worker = fs::absolute(argv[2]);
  const fs::path data = fs::absolute(argv[3]);
  const fs::path dir = fs::absolute(argv[4]);
  for (const char* name : {"8x8font.SET", "normal.set"}) fs::copy_file(data / name, dir / name);
  WriteFile(dir / "f16.set", Font16Set());
  {
    std::ofstream out(dir / "f16.bdf");
    out << Font16Bdf();
  }
  fs::current_path(dir);
  if (std::system("bdftopcf -o f16.pcf f16.bdf") != 0) Fail("bdftopcf cannot convert f16.bdf");

  FT_Library lib = nullptr;
  FT_Face face10 = nullptr;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, bdf.c_str(), 0, &face10) != 0)
    Fail("FreeType cannot open " + bdf.string());

  std::string text;
  for (int i = 0; i < 100; ++i) text += char(33 + i % 90);
  {
    Pillow pillow(worker.string(), bdf.string(), text);
    World world;
    CompareGlyph(face10);
    CompareString(pillow, text);
    CompareWindow();
    CompareDecode();
    CompareLoadFont(lib);
    if (floors) {
      DecodeFloor();
      LoadFloor(lib);
    }
    font::ResetFonts();
  }
  EditorKey();

  FT_Done_Face(face10);
  FT_Done_FreeType(lib);
  return 0;
}
