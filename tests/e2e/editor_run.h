// Runs of fontedit-headless for end-to-end tests: a scratch folder with the bundled fonts, the
// editor run there on a key script, and its PBM snapshots read back as pixels and as text.
#pragma once

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/shell.h"

namespace e2e {

namespace fs = std::filesystem;

inline std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Outcome {
  int status = -1;
  std::string out;  // standard output and error
};

// A scratch folder with the bundled fonts, removed at the end.
class Folder : public ts::ScratchDir {
 public:
  explicit Folder(bool with_system_font = true, bool with_normal = true) {
    if (with_system_font)
      fs::copy_file(fs::path(FONTEDIT_DATA) / "8x8font.SET", path() / "8x8font.SET");
    if (with_normal) fs::copy_file(fs::path(FONTEDIT_DATA) / "normal.set", path() / "normal.set");
  }
  fs::path operator/(const std::string& f) const { return path() / f; }

  // Runs the editor in the folder on the key script; `as` goes before the program (to run it
  // as another user).
  Outcome Editor(const std::string& keys, const std::string& extra = "",
                 const std::string& as = "") const {
    std::ofstream(path() / "keys.txt", std::ios::binary) << keys;
    const ts::ShellRun run = ts::RunInFolder(
        path(), as + ts::ShellQuote(FONTEDIT_HEADLESS) + " " + extra + " keys.txt", true);
    return Outcome{run.status, run.out};
  }
};

// A PBM snapshot read back as pixels, y from the top.
struct Screen {
  int width = 0, height = 0;
  std::vector<uint8_t> bits;
  bool Pixel(int x, int y) const {
    int stride = (width + 7) / 8;
    return (bits[size_t(y * stride + x / 8)] >> (7 - x % 8)) & 1;
  }
};

inline Screen ReadPbm(const fs::path& p) {
  std::vector<uint8_t> b = ReadBytes(p);
  Screen s;
  std::string head(b.begin(), b.begin() + std::min<size_t>(b.size(), 32));
  std::istringstream in(head);
  std::string magic;
  in >> magic >> s.width >> s.height;
  EXPECT_EQ(magic, "P4");
  size_t data = b.size() - size_t((s.width + 7) / 8 * s.height);
  s.bits.assign(b.begin() + long(data), b.end());
  return s;
}

// The characters on the screen, read back cell by cell against the 8 x 8 system font (drawn
// or inverted); '?' where a cell is no glyph. Text lands on whole 8 x 8 cells.
inline std::vector<std::string> ReadCells(const Screen& s) {
  std::vector<uint8_t> font = ReadBytes(fs::path(FONTEDIT_DATA) / "8x8font.SET");
  std::vector<std::string> rows;
  for (int cy = 0; cy + 8 <= s.height; cy += 8) {
    std::string row;
    for (int cx = 0; cx + 8 <= s.width; cx += 8) {
      uint8_t cell[8];
      for (int k = 0; k < 8; ++k) {
        uint8_t v = 0;
        for (int i = 0; i < 8; ++i) v = uint8_t(v << 1 | s.Pixel(cx + i, cy + k));
        cell[k] = v;
      }
      char found = '?';
      // 0x00 and 0xFF are blank like the space; the space stands for all three.
      for (int code = 1; code < 255 && found == '?'; ++code) {
        bool same = true, inverted = true;
        for (int k = 0; k < 8; ++k) {
          uint8_t g = font[size_t(7 + code * 8 + k)];
          same = same && cell[k] == g;
          inverted = inverted && cell[k] == uint8_t(~g);
        }
        if (same || inverted) found = char(code);
      }
      row += found;
    }
    rows.push_back(row);
  }
  return rows;
}

inline bool ScreenShows(const fs::path& pbm, std::string_view cp865_text) {
  for (const std::string& row : ReadCells(ReadPbm(pbm)))
    if (row.find(cp865_text) != std::string::npos) return true;
  return false;
}

}  // namespace e2e
