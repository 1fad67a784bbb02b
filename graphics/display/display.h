// The display model: one display, in text mode (80 x 25 cells through the console) or in
// graphics mode (a monochrome bitmap of 720 x 344 or 560 x 256 pixels).
//
// Units: pixel x counts from the left, pixel y from the BOTTOM row (y = 0); character columns
// from the left and rows from the top; a graphics-mode character cell is 8 x 8 pixels.
//
// Bitmap layout: vertical strips 16 pixels wide; strip k starts at byte k * StripStride; each
// pixel row of a strip is a 2-byte word, the top row first; the byte at +1 holds the left eight
// pixels and the byte at +0 the right eight; bit 7 is the leftmost pixel of a byte. Pixel (x, y)
// is therefore the bit 0x80 >> (x mod 8) of the byte at
//     GraphicsSegment : ColumnTable[x] + RowTable[y].
// All drawing goes through these two tables, a byte at a time.
#pragma once

#include <cstdint>

#include "console/machine/machine.h"

namespace gfx {

inline constexpr int kMaxWidthPx = 720;
inline constexpr int kMaxHeightPx = 344;
inline constexpr uint16_t kGraphicsBufferSize = 32782;

struct DisplayState {
  int16_t MaxX = 719;
  int16_t MaxY = 343;
  uint16_t StripStride = 704;
  uint16_t GraphicsSegment = 0xD000;
  uint16_t ColumnTable[kMaxWidthPx]{};
  uint16_t RowTable[kMaxHeightPx]{};
  machine::FarPtr TextLineTable[25]{};
  uint8_t InTextMode = 1;
  int16_t MaxCol = 79;
  int16_t MaxRow = 24;
  void* GraphicsBuffer = nullptr;
  // GraphicsSegment:0 in the machine's memory, valid for all 16-bit offsets.
  uint8_t* Bitmap = nullptr;
};

DisplayState& Display();

void InitDisplay();
void EnterGraphics();
void LeaveGraphics();
void BuildTextLineTable();

// The display byte holding pixel (x, y); the caller keeps (x, y) on the screen.
inline uint8_t& PixelByte(int16_t x, int16_t y) {
  DisplayState& d = Display();
  return d.Bitmap[uint16_t(d.ColumnTable[x] + d.RowTable[y])];
}
inline bool OnScreen(int x, int y) {
  const DisplayState& d = Display();
  return x >= 0 && y >= 0 && x <= d.MaxX && y <= d.MaxY;
}
// Text-screen cell (character, attribute) address for absolute column and row.
uint8_t* TextCellPtr(int column, int row);

}  // namespace gfx
