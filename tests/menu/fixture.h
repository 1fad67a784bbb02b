// The menu tests' set-up: a headless machine with the run-time, console, graphics library and
// menu library started as the program starts them, key scripts, and views of the screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/machine/headless/headless.h"
#include "fontlib/fonts/fonts.h"
#include "graphics/display/display.h"
#include "graphics/display/errors.h"
#include "graphics/draw/graphics.h"
#include "menu/menu.h"
#include "runtime/cp865.h"
#include "runtime/heap.h"
#include "tests/support/program_end.h"
#include "tests/support/system.h"

namespace mt {

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot(); }
  void TearDown() override {
    gfx::ResetGraphics();
    menu::ResetMenu();
    rt::ResetHeap();  // the roots and forms the library never frees
  }

  void Boot(std::size_t heap = rt::kDefaultHeapBudget) {
    gfx::ResetGraphics();
    m.DiscardKeys();  // a Ctrl-Break that ended an earlier run leaves its key queued
    m.SetOutOfKeysHook(nullptr);
    ts::Boot(m, heap);
    con::ClearWindow();  // what an earlier run left on the text screen
    menu::ResetMenu();
    menu::MenuUnitInit();
    gfx::InitGraphicsLibrary(0);
  }

  void Keys(std::string_view script) {
    ASSERT_TRUE(m.SetKeys(script)) << m.LastScriptError().message;
  }
  // Runs `f` on the keys of `script`; the exit code if it ended the program, -1 if it returned.
  int Run(std::string_view script, const std::function<void()>& f) {
    Keys(script);
    return ts::ExitCodeOf(f);
  }
  // Runs `f` on `script` and calls `look` when the script has run out while `f` waits for a
  // key (the program then ends with Ctrl-Break, status 255).
  int RunAndLook(std::string_view script, const std::function<void()>& f,
                 const std::function<void()>& look) {
    m.SetOutOfKeysHook(look);
    return Run(script, f);
  }

  // Row `row` of the text screen, trailing blanks cut.
  std::string Row(int row) const { return ts::TextRow(m, row); }
  uint8_t Char(int col, int row) const { return uint8_t(m.TextCell(col, row) & 0xFF); }
  uint8_t Attr(int col, int row) const { return uint8_t(m.TextCell(col, row) >> 8); }
  // True when some text row holds `text`.
  bool ScreenHas(std::string_view text) const {
    for (int r = 0; r < 25; ++r)
      if (Row(r).find(text) != std::string::npos) return true;
    return false;
  }

  // Graphics mode: the 8 x 8 pixels of screen cell (col, row), one line per pixel row, top
  // first, '#' set.
  std::string CellPicture(int col, int row) const {
    std::string out;
    for (int y = 0; y < 8; ++y) {
      out += '\n';
      for (int x = 0; x < 8; ++x) out += m.Pixel(col * 8 + x, row * 8 + y) ? '#' : '.';
    }
    return out;
  }
  // The system font's glyph of `code` as CellPicture shows it; `dark` for the dark-on-light
  // writing of a window whose draw mode is 0 and fill 255.
  static std::string GlyphPicture(uint8_t code, bool dark) {
    const uint8_t* g = font::Fonts().SystemFont.Glyphs + 8 * code;
    std::string out;
    for (int y = 0; y < 8; ++y) {
      out += '\n';
      for (int x = 0; x < 8; ++x) out += (((g[y] >> (7 - x)) & 1) != 0) != dark ? '#' : '.';
    }
    return out;
  }
  // The cells from (col, row) on show `text` in the system font.
  bool CellsShow(int col, int row, std::string_view text, bool dark) const {
    for (std::size_t i = 0; i < text.size(); ++i)
      if (CellPicture(col + int(i), row) != GlyphPicture(uint8_t(text[i]), dark)) return false;
    return true;
  }

  machine::HeadlessMachine m;
};

// The program's message of a library error code, as it appears on the text screen.
inline std::string ErrorMessage(uint8_t code) { return gfx::LibraryErrorMessage(code); }

}  // namespace mt
