// The display model: one display, in text mode (80 x 25 cells through the console) or in
// graphics mode (a monochrome bitmap of 720 x 344 or 560 x 256 pixels).
//
// Units: pixel x counts from the left, pixel y from the BOTTOM row (y = 0); character columns
// from the left and rows from the top; a graphics-mode character cell is 8 x 8 pixels.
//
// Bitmap layout: the strips of machine::BitmapGeometry (console/machine/machine.h, the one
// description of it). The two address tables split machine::StripOffset into a column part and
// a row part, so pixel (x, y) is the bit machine::PixelBit(x) of the byte at
//     GraphicsSegment : ColumnTable[x] + RowTable[y]
// (the row from the top being MaxY - y). The primitives draw through these tables a byte at a
// time. The fast paths (block copies in graphics/draw/blocks.cpp, glyphs in
// fontlib/glyphs/glyphs.cpp) address whole strip words through machine::StripWordOffset instead;
// each is checked byte for byte against the byte-at-a-time transcription kept in the tests
// (tests/graphics/blocks_reference_test.cpp, tests/glyphs/reference_test.cpp).
#pragma once

#include <cstdint>

#include "console/console.h"
#include "console/machine/machine.h"

namespace gfx {

// The larger variant bounds the address tables.
inline constexpr int kMaxWidthPx = machine::kWideGeometry.WidthPx;
inline constexpr int kMaxHeightPx = machine::kWideGeometry.HeightPx;
inline constexpr uint16_t kGraphicsBufferSize = 32782;

struct DisplayState {
  int16_t MaxX = 719;
  int16_t MaxY = 343;
  uint16_t StripStride = machine::kWideGeometry.StripStride;
  uint16_t GraphicsSegment = 0xD000;
  uint16_t ColumnTable[kMaxWidthPx]{};
  uint16_t RowTable[kMaxHeightPx]{};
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
// Has the console build its line table again from the machine (the console owns the table;
// the graphics library reads it through TextLineTable()).
void BuildTextLineTable();
// The first cell of each text-screen row, row 0 at the top.
inline const machine::FarPtr (&TextLineTable())[machine::kTextRows] {
  return con::Console().LineTable;
}

// The display byte holding pixel (x, y); the caller keeps (x, y) on the screen.
inline uint8_t& PixelByte(int16_t x, int16_t y) {
  DisplayState& d = Display();
  return d.Bitmap[uint16_t(d.ColumnTable[x] + d.RowTable[y])];
}

}  // namespace gfx
