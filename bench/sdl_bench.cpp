// The window's figures, taken on the editor itself in a window: the CPU time it uses while it
// sits idle in its menu for 10 s, the time from a key event to the frame that shows the key's
// effect (median and worst, over a few hundred keys typed into the character editor), and the
// cost of building one frame (decode of display memory and texture upload). Between the keys
// the window is asked to paint again (an expose) while nothing changed, so the same run also
// gives the platform's bare cost of showing a frame:
//
//   present_vs_bare key MEDIAN ms bare MEDIAN ms ratio R
//
// Options: --present texture|software|surface (default: the window's own choice), --keys-only
// (no idle period). Needs a display (run it under xvfb-run where there is none). Runs in a
// scratch folder of its own with the bundled fonts; keys are sent by SDL's timer thread as a
// fast typist would.
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "console/machine/sdl/sdl_machine.h"
#include "runtime/heap.h"
#include "runtime/system.h"

namespace {

namespace fs = std::filesystem;

constexpr Uint32 kSettleMs = 2000;  // the editor's start, before the idle time is taken
constexpr Uint32 kIdleMs = 10000;
constexpr Uint32 kKeyEveryMs = 20;
constexpr int kEditKeys = 300;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct TypedKey {
  SDL_Keycode sym;
  SDL_Scancode scancode;
  const char* text;  // what the key types, or null
};

// rediger Tegn; then the cursor stepped right and left with a toggle after each step, so that
// every key changes the display; then Esc and Filer > Afslut.
std::vector<TypedKey> Script() {
  std::vector<TypedKey> keys = {{SDLK_r, SDL_SCANCODE_R, "r"}, {SDLK_t, SDL_SCANCODE_T, "t"}};
  for (int i = 0; i < kEditKeys; ++i) {
    if (i % 2 == 1)
      keys.push_back({SDLK_RETURN, SDL_SCANCODE_RETURN, nullptr});
    else if (i % 4 == 0)
      keys.push_back({SDLK_RIGHT, SDL_SCANCODE_RIGHT, nullptr});
    else
      keys.push_back({SDLK_LEFT, SDL_SCANCODE_LEFT, nullptr});
  }
  keys.push_back({SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, nullptr});
  keys.push_back({SDLK_f, SDL_SCANCODE_F, "f"});
  keys.push_back({SDLK_a, SDL_SCANCODE_A, "a"});
  return keys;
}

struct Typist {
  std::vector<TypedKey> keys = Script();
  std::atomic<std::size_t> next{0};
  std::atomic<double> idle_cpu_start{0};
  std::atomic<double> idle_cpu_end{-1};
  Uint32 idle_ms = kIdleMs;
  int phase = 0;        // timer thread only
  bool expose = false;  // timer thread only: the next tick asks for a repaint, not a key
};

// A repaint of the window, as the desktop asks for one when it uncovers the window.
void PushExpose() {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  e.window.windowID = 1;
  SDL_PushEvent(&e);
}

void Push(const TypedKey& k) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = k.sym;
  e.key.keysym.scancode = k.scancode;
  SDL_PushEvent(&e);
  if (k.text) {
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    SDL_strlcpy(t.text.text, k.text, sizeof t.text.text);
    SDL_PushEvent(&t);
  }
}

// SDL's timer thread: the idle window first, then a key every kKeyEveryMs with a repaint half
// way between two keys (none after the last two, which end the program).
Uint32 Tick(Uint32, void* param) {
  Typist& t = *static_cast<Typist*>(param);
  if (t.phase == 0) {
    t.phase = 1;
    t.idle_cpu_start = CpuSeconds();
    if (t.idle_ms > 0) return t.idle_ms;
  }
  if (t.phase == 1) {
    t.phase = 2;
    t.idle_cpu_end = CpuSeconds();
  }
  if (t.expose) {
    t.expose = false;
    PushExpose();
    return kKeyEveryMs / 2;
  }
  std::size_t i = t.next++;
  if (i >= t.keys.size()) return 0;
  Push(t.keys[i]);
  t.expose = i + 2 < t.keys.size();
  return t.expose ? kKeyEveryMs / 2 : kKeyEveryMs;
}

struct Summary {
  double median = 0;
  double p90 = 0;
  double p99 = 0;
  double worst = 0;
  std::size_t count = 0;
};

Summary Summarize(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[v.size() * 9 / 10], v[v.size() * 99 / 100], v.back(), v.size()};
}

template <class Field>
Summary SummarizePart(const std::vector<machine::KeyParts>& parts, Field field) {
  std::vector<double> v;
  for (const machine::KeyParts& p : parts) v.push_back(p.*field);
  return Summarize(v);
}

bool CopyFonts(const fs::path& to) {
  std::error_code ec;
  for (const char* name : {"8x8font.SET", "normal.set"})
    if (!fs::copy_file(fs::path(FONTEDIT_DATA_DIR) / name, to / name,
                       fs::copy_options::overwrite_existing, ec))
      return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool keys_only = false;
  bool has_way = false;
  machine::PresentWay way = machine::PresentWay::Texture;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--keys-only") {
      keys_only = true;
    } else if (a == "--present" && i + 1 < argc) {
      const std::string name = argv[++i];
      has_way = true;
      if (name == "texture") way = machine::PresentWay::Texture;
      else if (name == "software") way = machine::PresentWay::Software;
      else if (name == "surface") way = machine::PresentWay::Surface;
      else has_way = false;
      if (!has_way) {
        std::fprintf(stderr, "sdl_bench: no way to present called %s\n", name.c_str());
        return 2;
      }
    } else {
      std::fprintf(stderr, "usage: sdl_bench [--present texture|software|surface] [--keys-only]\n");
      return 2;
    }
  }
  const fs::path scratch = fs::temp_directory_path() / "fontedit_sdl_bench";
  std::error_code ec;
  fs::remove_all(scratch, ec);
  fs::create_directories(scratch, ec);
  if (ec || !CopyFonts(scratch)) {
    std::fprintf(stderr, "sdl_bench: cannot prepare %s\n", scratch.c_str());
    return 1;
  }
  fs::current_path(scratch);

  machine::SdlMachine m;
  if (has_way) m.RequestPresentWay(way);
  std::string error;
  if (!m.Open(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (SDL_InitSubSystem(SDL_INIT_TIMER) != 0) {
    std::fprintf(stderr, "sdl_bench: no timer: %s\n", SDL_GetError());
    return 1;
  }
  Typist typist;
  if (keys_only) typist.idle_ms = 0;
  const machine::PresentWay used = m.Way();
  SDL_TimerID timer = SDL_AddTimer(kSettleMs, Tick, &typist);
  machine::Install(&m);
  const int code = rt::RunProgram(app::FontEditorBody);
  SDL_RemoveTimer(timer);
  const machine::WindowStats stats = m.Stats();
  m.Close();
  machine::Install(nullptr);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(scratch, ec);

  if (code != 0 || typist.idle_cpu_end < 0) {
    std::fprintf(stderr, "sdl_bench: the editor ended with %d before the script did\n", code);
    return 1;
  }
  const double idle_ms = (typist.idle_cpu_end - typist.idle_cpu_start) * 1000.0;
  const Summary keys = Summarize(stats.key_to_frame_ms);
  const Summary frames = Summarize(stats.frame_build_ms);
  const Summary bare = Summarize(stats.bare_present_ms);
  std::printf("present: %s%s\n", machine::PresentWayName(used),
              has_way ? (used == way ? " (asked for)" : " (fallback)") : " (the window's choice)");
  if (!keys_only)
    std::printf("idle in the menu for %u s: %.1f ms CPU (%.2f %% of one core)\n", kIdleMs / 1000,
                idle_ms, idle_ms / double(kIdleMs) * 100.0);
  std::printf(
      "key event to presented frame, %zu keys: median %.2f ms, 90 %% %.2f ms, 99 %% %.2f ms, "
      "worst %.2f ms\n",
      keys.count, keys.median, keys.p90, keys.p99, keys.worst);
  const struct {
    const char* name;
    double machine::KeyParts::*field;
  } parts[] = {{"event to window (1 ms steps)", &machine::KeyParts::event_ms},
               {"window to program", &machine::KeyParts::to_program_ms},
               {"program", &machine::KeyParts::program_ms},
               {"decode", &machine::KeyParts::decode_ms},
               {"upload", &machine::KeyParts::upload_ms},
               {"present", &machine::KeyParts::present_ms}};
  for (const auto& part : parts) {
    const Summary p = SummarizePart(stats.key_parts, part.field);
    std::printf("  %-30s median %.3f ms, 99 %% %.3f ms, worst %.3f ms\n", part.name, p.median,
                p.p99, p.worst);
  }
  std::printf(
      "frame build (decode + upload), %zu frames: median %.2f ms, 90 %% %.2f ms, worst %.2f ms\n",
      frames.count, frames.median, frames.p90, frames.worst);
  std::printf("frames presented: %d\n", stats.frames);
  std::printf("repaints of an unchanged picture, %zu: median %.3f ms, 99 %% %.3f ms\n", bare.count,
              bare.median, bare.p99);
  if (bare.count > 0 && bare.median > 0)
    std::printf("present_vs_bare key %.3f ms bare %.3f ms ratio %.3f\n", keys.median, bare.median,
                keys.median / bare.median);
  return 0;
}
