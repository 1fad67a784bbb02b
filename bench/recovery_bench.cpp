// The recovery copy of a font opened whole, on a Unifont-like .hex of 10,000 glyphs (8,192 of
// 8 x 16 from U+0000, 1,808 of 16 x 16 from U+4E00): the time to make the copy
// (app::WholeFontCopy) and to write it (rt::WriteHostFile, as the recovery module writes it),
// and its size, with glyphs edited on 1, 10 and all 40 pages; and the time to read the font
// whole. The editor runs on the headless machine; the copy is timed where the menus wait after
// the last edit, the last page's change not yet folded, as the idle task finds it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/pages.h"
#include "console/machine/headless/headless.h"
#include "runtime/hostfile.h"
#include "runtime/system.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCopies = 200;  // copies made and written at each measure

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The first code point of each page of the font.
std::vector<long> Pages() {
  std::vector<long> pages;
  for (long p = 0; p < 0x2000; p += 256) pages.push_back(p);
  for (long p = 0x4E00; p < 0x4E00 + 1808; p += 256) pages.push_back(p);
  return pages;
}

void WriteHex(const fs::path& file) {
  std::string text;
  auto line = [&](long cp, int bytes) {
    char head[16];
    std::snprintf(head, sizeof head, "%04lX:", cp);
    text += head;
    for (int i = 0; i < bytes; ++i) {
      char d[4];
      std::snprintf(d, sizeof d, "%02X", unsigned((cp * 131 + i * 29) & 0xFF));
      text += d;
    }
    text += '\n';
  };
  for (long cp = 0; cp < 0x2000; ++cp) line(cp, 16);
  for (long cp = 0x4E00; cp < 0x4E00 + 1808; ++cp) line(cp, 32);
  std::ofstream(file, std::ios::binary) << text;
}

// Hands out the script's keys; when the menus wait after the last edit (`keys` keys typed), it
// times the copy.
class TimedMachine : public machine::HeadlessMachine {
 public:
  explicit TimedMachine(int keys, fs::path copy) : keys_before_(keys), copy_(std::move(copy)) {}
  std::vector<double> make_us, write_us;
  std::size_t bytes = 0;

  machine::Key ReadKeyboard() override {
    if (keys_ == keys_before_) TimeCopies();
    ++keys_;
    return HeadlessMachine::ReadKeyboard();
  }

 private:
  void TimeCopies() {
    for (int i = 0; i < kCopies; ++i) {
      const Clock::time_point t0 = Clock::now();
      const std::vector<uint8_t> copy = app::WholeFontCopy();
      const Clock::time_point t1 = Clock::now();
      rt::WriteHostFile(copy_.string(), copy);
      const Clock::time_point t2 = Clock::now();
      make_us.push_back(Micros(t1 - t0));
      write_us.push_back(Micros(t2 - t1));
      bytes = copy.size();
    }
  }

  int keys_ = 0;
  int keys_before_;
  fs::path copy_;
};

// Opens the font whole, edits one glyph (the pixel under the first cursor of code 0x41 of its
// page) on each of the first `pages` pages, and times the copy.
bool Run(const fs::path& dir, std::size_t pages) {
  std::string error;
  const Clock::time_point t0 = Clock::now();
  if (!app::SetWholeFont((dir / "uni.hex").string(), error)) {
    std::fprintf(stderr, "recovery_bench: %s\n", error.c_str());
    return false;
  }
  const double read_ms = Micros(Clock::now() - t0) / 1000.0;
  std::string script;
  const std::vector<long> all = Pages();
  for (std::size_t i = 0; i < pages && i < all.size(); ++i) {
    char page[24];
    std::snprintf(page, sizeof page, "<page %lx>", all[i]);
    script += std::string(page) + "ta65<Enter>rt<Enter><Esc>";
  }
  // Keys before the copy is timed: "t", "a", "6", "5", Enter, "r", "t", Enter, Esc a page.
  const int keys = int(std::min(pages, all.size())) * 9;
  script += "fa";
  TimedMachine m(keys, dir / "copy.whole");
  if (!m.SetKeys(script)) return false;
  machine::Install(&m);
  const int code = rt::RunProgram(app::FontEditorBody);
  machine::Install(nullptr);
  if (code != 0 || m.make_us.empty()) {
    std::fprintf(stderr, "recovery_bench: the editor ended with %d\n", code);
    return false;
  }
  std::printf(
      "%2zu pages edited: copy %7zu bytes, made in %8.1f us, written in %8.1f us "
      "(medians of %d); the font read whole in %.1f ms\n",
      pages, m.bytes, Median(m.make_us), Median(m.write_us), kCopies, read_ms);
  return true;
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / "fontedit_recovery_bench";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  for (const char* name : {"8x8font.SET", "normal.set"})
    fs::copy_file(fs::path(FONTEDIT_DATA_DIR) / name, dir / name, ec);
  WriteHex(dir / "uni.hex");
  fs::current_path(dir);
  const bool ok = Run(dir, 1) && Run(dir, 10) && Run(dir, Pages().size());
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir, ec);
  return ok ? 0 : 1;
}
