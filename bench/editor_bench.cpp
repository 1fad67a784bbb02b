// The character editor's time per key, taken on the editor itself on the headless machine: a
// toggle (Enter: the glyph packed and drawn at actual size, and the panel of the whole font
// drawn again), a cursor step (which leaves the panel alone), and the panel's redraw by itself
// (app::UpdateHostWindow), so that the panel's share of a key can be read off. Once with the
// bundled 10 x 20 font of 95 glyphs and once with a 16 x 16 font of all 256 codes.
//
// A key's time runs from the moment the program is handed the key to the moment it asks for
// the next one. Runs in a scratch folder of its own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/state.h"
#include "console/machine/headless/headless.h"
#include "runtime/system.h"
#include "console/machine/bitrows.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kKeys = 2000;         // keys typed in the character editor, half of them Enter
constexpr int kPanelRedraws = 1000;  // redraws of the panel alone

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Hands out the script's keys and notes, for each, how long the program took from the key to
// its next look for one; in the middle of the editing it times the panel's redraw alone.
class TimedMachine : public machine::HeadlessMachine {
 public:
  std::vector<double> toggle_us, step_us, panel_us;

  machine::Key ReadKeyboard() override {
    const Clock::time_point asked = Clock::now();
    if (timing_) (last_.Char == '\r' ? toggle_us : step_us).push_back(Micros(asked - handed_));
    const machine::Key k = HeadlessMachine::ReadKeyboard();
    ++keys_;
    // "r", "t" and the first key of the editor are its start; the last ones its end.
    timing_ = keys_ > 3 && keys_ < 3 + kKeys;
    if (keys_ == 3 + kKeys / 2) TimePanel();
    last_ = k;
    handed_ = Clock::now();
    return k;
  }

 private:
  void TimePanel() {
    for (int i = 0; i < kPanelRedraws; ++i) {
      const Clock::time_point t0 = Clock::now();
      app::UpdateHostWindow();
      panel_us.push_back(Micros(Clock::now() - t0));
    }
  }

  bool timing_ = false;
  int keys_ = 0;
  machine::Key last_{};
  Clock::time_point handed_;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double P90(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() * 9 / 10];
}

// A font file of `count` glyphs of width x height from code `first`, each with a pattern.
std::vector<uint8_t> FontFile(int first, int count, int width, int height) {
  const int bpc = height * machine::RowBytesFor(width);
  const int size = 7 + count * bpc;
  std::vector<uint8_t> b = {uint8_t(size & 0xFF), uint8_t(size >> 8), uint8_t(count - 1),
                            uint8_t(first),       uint8_t(width),     uint8_t(height),
                            uint8_t(bpc)};
  for (int i = 0; i < size - 7; ++i) b.push_back(uint8_t(i * 151 + 7));
  while (b.size() % 128 != 0) b.push_back(0);
  return b;
}

bool Prepare(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  for (const char* name : {"8x8font.SET", "normal.set"})
    if (!fs::copy_file(fs::path(FONTEDIT_DATA_DIR) / name, dir / name, ec)) return false;
  const std::vector<uint8_t> big = FontFile(0, 256, 16, 16);
  std::ofstream(dir / "big.set", std::ios::binary)
      .write(reinterpret_cast<const char*>(big.data()), std::streamsize(big.size()));
  return !ec;
}

// Runs the editor on `load` (keys that load the font, or none), then "rediger Tegn" with kKeys
// keys: a step right or left, then Enter, over and over.
bool Run(const char* name, const std::string& load) {
  std::string script = load + "rt";
  for (int i = 0; i < kKeys / 2; ++i) script += i % 2 == 0 ? "<Right><Enter>" : "<Left><Enter>";
  script += "<Esc>fa";
  TimedMachine m;
  if (!m.SetKeys(script)) return false;
  machine::Install(&m);
  const int code = rt::RunProgram(app::FontEditorBody);
  machine::Install(nullptr);
  if (code != 0) {
    std::fprintf(stderr, "editor_bench: the editor ended with %d\n", code);
    return false;
  }
  const double toggle = Median(m.toggle_us), step = Median(m.step_us), panel = Median(m.panel_us);
  std::printf("%s:\n", name);
  std::printf("  toggle (Enter), %zu keys:  median %8.1f us, 90 %% %8.1f us\n", m.toggle_us.size(),
              toggle, P90(m.toggle_us));
  std::printf("  cursor step, %zu keys:     median %8.1f us, 90 %% %8.1f us\n", m.step_us.size(),
              step, P90(m.step_us));
  std::printf("  panel redraw alone, %d:   median %8.1f us, 90 %% %8.1f us (%.0f %% of a toggle)\n",
              kPanelRedraws, panel, P90(m.panel_us), toggle > 0 ? panel / toggle * 100.0 : 0.0);
  return true;
}

}  // namespace

int main() {
  const fs::path scratch = fs::temp_directory_path() / "fontedit_editor_bench";
  if (!Prepare(scratch)) {
    std::fprintf(stderr, "editor_bench: cannot prepare %s\n", scratch.c_str());
    return 1;
  }
  fs::current_path(scratch);
  const bool ok = Run("normal.set, 10 x 20, 95 glyphs", "") &&
                  Run("big.set, 16 x 16, 256 glyphs", "fn<C-Y>big<Enter>h");
  fs::current_path(fs::temp_directory_path());
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return ok ? 0 : 1;
}
