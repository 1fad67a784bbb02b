// sdl_demo: the window backend on its own, without the libraries above it.
//
//   sdl_demo [--narrow]
//
// Text mode shows the codes of the keys typed; g switches to graphics (keys then move a block),
// t back to text, b rings the bell, Esc ends. The window's figures are bench/sdl_bench's.
#include <algorithm>
#include <cstdio>
#include <string>

#include "console/machine/sdl/sdl_machine.h"
#include "console/machine/bitrows.h"

namespace {

using machine::SdlMachine;

// Attribute bits: 0x04 makes a cell blink, and the palette entry is counted from bit 3 up, so
// kBlinking uses the same entry 0.
constexpr uint8_t kNormal = 0x02;  // palette entry 0
constexpr uint8_t kBlinking = 0x06;

// Text is cut at the right edge, but row is not checked: callers keep it below kTextRows.
void PutText(SdlMachine& m, int col, int row, const std::string& text, uint8_t attribute) {
  for (char c : text) {
    if (col >= machine::kTextColumns) break;
    machine::FarPtr p = m.TextRowAddress(row);
    p.Offset = uint16_t(p.Offset + 2 * col++);
    // The character goes through uint8_t because a negative char would otherwise set every bit of
    // the attribute above it.
    m.Mem().SetWord(p, uint16_t(attribute << 8 | uint8_t(c)));
  }
}

void ClearText(SdlMachine& m) {
  for (int r = 0; r < machine::kTextRows; ++r) PutText(m, 0, r, std::string(80, ' '), kNormal);
}

uint8_t* Bitmap(SdlMachine& m) {
  return m.Mem().SegmentBase(m.GraphicsSegment());
}
int Stride(const SdlMachine& m) {
  return m.Geometry().StripStride;
}

void SetPixel(SdlMachine& m, int x, int y_from_top, bool on) {
  // Strips are 16 pixels wide and Stride bytes apart, with two bytes a row and the left eight
  // pixels at the odd address. With a stride of 704, x 20 and y 3 give 704 + 6 + 1 = 711.
  uint8_t& b = Bitmap(m)[(x / 16) * Stride(m) + 2 * y_from_top + ((x % 16) < 8 ? 1 : 0)];
  const uint8_t bit = machine::PixelBit(x);
  b = on ? uint8_t(b | bit) : uint8_t(b & ~bit);
}

// Clips at the right and bottom only, so x0 and y0 must not be negative.
void Block(SdlMachine& m, int x0, int y0, int size, bool on) {
  for (int y = y0; y < y0 + size && y < m.HeightPx(); ++y)
    for (int x = x0; x < x0 + size && x < m.WidthPx(); ++x) SetPixel(m, x, y, on);
}

void EnterGraphics(SdlMachine& m) {
  std::fill_n(Bitmap(m), m.GraphicsBytes(), 0);
  for (int x = 0; x < m.WidthPx(); ++x) {
    SetPixel(m, x, 0, true);
    SetPixel(m, x, m.HeightPx() - 1, true);
  }
  for (int y = 0; y < m.HeightPx(); ++y) {
    SetPixel(m, 0, y, true);
    SetPixel(m, m.WidthPx() - 1, y, true);
  }
  for (int y = 8; y < 56; ++y)  // a checker board: every pixel its own
    for (int x = 8; x < 56; ++x) SetPixel(m, x, y, (x + y) % 2 == 0);
  const uint8_t block[3] = {0, 0, 0xA0};
  m.SwitchToGraphics(block);
}

// Leaves the cursor on row 4, the row from which RunByHand starts its list; the two must agree.
void ShowIntro(SdlMachine& m) {
  ClearText(m);
  PutText(m, 0, 0, "sdl_demo: type keys to see their codes", kNormal);
  PutText(m, 0, 1, "g graphics, t text, b bell, F11 full screen, F12 screenshot, Esc end", kNormal);
  PutText(m, 0, 2, "this line blinks", kBlinking);
  m.SetCursorPosition(0, 4, 0);
}

int RunByHand(SdlMachine& m) {
  ShowIntro(m);
  int row = 4;
  int block_x = 100;
  for (;;) {
    machine::Key k = m.ReadKeyboard();
    if (k.Char == 27) return 0;
    if (k == machine::kBreakKey) return 255;  // Ctrl-Break or the window closed
    if (m.InGraphicsMode()) {
      if (k.Char == 't') {
        m.SwitchToText();
        continue;
      }
      Block(m, block_x, 100, 16, false);
      // Steps 17 pixels and wraps. At 720 wide the modulus is 624, so block_x stays within 64..687
      // and the 16 pixel block ends by 703, inside the frame line.
      block_x = 64 + (block_x - 64 + 17) % (m.WidthPx() - 96);
      Block(m, block_x, 100, 16, true);
      continue;
    }
    if (k.Char == 'g') {
      EnterGraphics(m);
      continue;
    }
    // No continue here: b rings and then has its codes listed like other keys.
    if (k.Char == 'b') m.SystemConsoleOutput(7);
    char line[64];
    std::snprintf(line, sizeof line, "char %3u (0x%02X)  scan 0x%02X", k.Char, k.Char, k.Scan);
    if (row == machine::kTextRows) {
      ShowIntro(m);
      row = 4;
    }
    PutText(m, 0, row, line, kNormal);
    ++row;
    // After the last row is filled, row is no longer a screen row, so the cursor waits on row 0
    // until the next key clears the list.
    m.SetCursorPosition(0, uint8_t(row < machine::kTextRows ? row : 0), 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  machine::Config config;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) != "--narrow") {
      std::fprintf(stderr, "usage: sdl_demo [--narrow]\n");
      return 2;
    }
    config.variant = machine::Variant::Narrow560x256;
  }
  SdlMachine m(config);
  std::string error;
  if (!m.Open(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  machine::Install(&m);
  int code = RunByHand(m);
  // The pointer given to Install is to a local, so it is replaced before m is destroyed.
  machine::Install(nullptr);
  return code;
}
