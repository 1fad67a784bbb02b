// The graphics tests' set-up: a headless machine with the run-time, console and graphics
// library started as the program starts them, and readable views of the display.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine/headless/headless.h"
#include "fontlib/fonts/fonts.h"
#include "graphics/display/display.h"
#include "graphics/display/errors.h"
#include "graphics/draw/graphics.h"
#include "runtime/cp865.h"
#include "tests/support/program_end.h"
#include "tests/support/system.h"

namespace gt {

// An 8 x 8 picture ('#' set) as glyph bytes, top row first.
inline std::vector<uint8_t> Bytes(const std::vector<std::string>& rows) {
  std::vector<uint8_t> out;
  for (const std::string& r : rows) {
    uint8_t b = 0;
    for (std::size_t i = 0; i < 8 && i < r.size(); ++i)
      if (r[i] == '#') b = static_cast<uint8_t>(b | (0x80u >> i));
    out.push_back(b);
  }
  return out;
}

// A test glyph that tells its rows apart.
inline const std::vector<std::string> kGlyphA = {
    "........",  //
    "..####..",  //
    "..#..#..",  //
    "..####..",  //
    "..#..#..",  //
    "..#..#..",  //
    "........",  //
    "........",  //
};

class Graphics : public ::testing::Test {
 protected:
  void SetUp() override { Boot(); }
  void TearDown() override { gfx::ResetGraphics(); }

  // A fresh start on a blank display (the machine's memory outlives a program run).
  void Boot(std::size_t heap = rt::kDefaultHeapBudget) {
    std::fill_n(m.Mem().SegmentBase(m.GraphicsSegment()), m.GraphicsBytes(), uint8_t{0});
    BlankTextScreen();
    gfx::ResetGraphics();
    ts::Boot(m, heap);
    gfx::InitGraphicsLibrary(0);
  }
  void BlankTextScreen() {
    for (int row = 0; row < 25; ++row)
      for (int c = 0; c < 80; ++c) {
        machine::FarPtr p = m.TextRowAddress(row);
        p.Offset = static_cast<uint16_t>(p.Offset + 2 * c);
        m.Mem().SetWord(p, 0x0720);
      }
  }
  void EnterGraphics() { gfx::EnterGraphics(); }

  int MaxY() const { return gfx::Display().MaxY; }

  // Absolute pixels x .. x + w - 1 by y_top down to y_top - h + 1 (y from the bottom), one
  // line per pixel row, top row first.
  std::string Picture(int x, int y_top, int w, int h) const {
    std::string out;
    for (int r = 0; r < h; ++r) {
      out += '\n';
      for (int c = 0; c < w; ++c) out += m.Pixel(x + c, MaxY() - (y_top - r)) ? '#' : '.';
    }
    return out + '\n';
  }

  static std::string Blank(int w, int h) {
    std::string out;
    for (int r = 0; r < h; ++r) out += '\n' + std::string(static_cast<std::size_t>(w), '.');
    return out + '\n';
  }

  // The 8 bytes of the cell holding pixel x, rows y + 7 (top) down to y.
  std::vector<uint8_t> Cell(int x, int y) const {
    std::vector<uint8_t> out;
    for (int k = 0; k < 8; ++k) out.push_back(gfx::PixelByte(int16_t(x), int16_t(y + 7 - k)));
    return out;
  }

  static std::vector<uint8_t> Glyph(uint8_t code, bool inverted = false) {
    const uint8_t* g = font::Fonts().SystemFont.Glyphs + 8 * code;
    std::vector<uint8_t> out(g, g + 8);
    if (inverted)
      for (uint8_t& b : out) b = static_cast<uint8_t>(~b);
    return out;
  }

  static void SetGlyph(uint8_t code, const std::vector<std::string>& rows) {
    const std::vector<uint8_t> b = Bytes(rows);
    std::copy(b.begin(), b.end(), font::Fonts().SystemFont.Glyphs + 8 * code);
  }

  // The codes shown in n cells from the cell holding pixel x, glyph rows y + 7 .. y: each
  // cell as the first code (printable ASCII first) whose system-font glyph it holds, '?' for
  // none. A blank cell reads as ' '.
  std::string Shown(int x, int y, int n, bool inverted = false) const {
    std::string out;
    for (int i = 0; i < n; ++i) {
      const std::vector<uint8_t> cell = Cell(x + 8 * i, y);
      char found = '?';
      for (int pass = 0; pass < 2 && found == '?'; ++pass)
        for (int c = pass == 0 ? 32 : 0; c < 256; ++c) {
          if (pass == 0 && c == 127) c = 128;
          if (Glyph(uint8_t(c), inverted) == cell) {
            found = static_cast<char>(c);
            break;
          }
        }
      out += found;
    }
    return out;
  }

  // One letter per 8 x 8 cell of cols x rows cells from absolute text cell (col0, row0) in
  // graphics mode: the legend letter of the byte the whole cell is filled with, '?' for a cell
  // that is not one byte throughout.
  std::string CellMap(int col0, int row0, int cols, int rows,
                      const std::vector<std::pair<uint8_t, char>>& legend) const {
    std::string out;
    for (int r = 0; r < rows; ++r) {
      out += '\n';
      for (int c = 0; c < cols; ++c) {
        const std::vector<uint8_t> cell = Cell(8 * (col0 + c), MaxY() - 8 * (row0 + r) - 7);
        char ch = '?';
        if (std::all_of(cell.begin(), cell.end(), [&](uint8_t b) { return b == cell[0]; }))
          for (const auto& [value, letter] : legend)
            if (value == cell[0]) ch = letter;
        out += ch;
      }
    }
    return out + '\n';
  }

  // The text screen's row in cp865, trailing blanks cut.
  std::string TextRow(int row) const { return ts::TextRow(m, row); }
  std::string TextAt(int col, int row, int n) const {
    std::string s;
    for (int c = col; c < col + n; ++c) s += static_cast<char>(m.TextCell(c, row) & 0xFF);
    return s;
  }

  // Runs f, which must end the program through LibraryError; the code whose message it left
  // on the text screen (0 when f returned, -1 when it ended without a library message).
  template <class F>
  int LibraryErrorOf(F&& f) {
    BlankTextScreen();
    if (ts::ExitCodeOf(f) == -1) return 0;
    for (int code = 1; code <= 9; ++code)
      for (int row = 0; row < 25; ++row)
        if (TextRow(row).find(gfx::LibraryErrorMessage(uint8_t(code))) != std::string::npos)
          return code;
    return -1;
  }

  // The whole 1 MiB memory map, to show that an operation wrote nothing.
  std::vector<uint8_t> Memory() const {
    const uint8_t* all = m.Mem().SegmentBase(0);  // segment 0 starts the 1 MiB array
    return std::vector<uint8_t>(all, all + machine::Memory::kSize);
  }

  machine::HeadlessMachine m;
};

}  // namespace gt
