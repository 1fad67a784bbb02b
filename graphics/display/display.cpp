#include "graphics/display/display.h"

#include <cstdint>

#include "console/console.h"
#include "graphics/display/errors.h"
#include "runtime/heap.h"

namespace gfx {
namespace {

DisplayState g_display;

machine::Machine& M() { return machine::TheMachine(); }

uint8_t BlockByte(machine::FarPtr block, uint16_t index) {
  return M().Mem().Byte(machine::FarPtr{block.Segment, static_cast<uint16_t>(block.Offset + index)});
}

}  // namespace

DisplayState& Display() { return g_display; }

void InitDisplay() {
  DisplayState& d = g_display;
  d = DisplayState{};
  d.GraphicsSegment = BlockByte(M().GetGraphicsParameters(), 53) != 0 ? 0xD000 : 0xF000;
  bool wide = (BlockByte(M().GetScreenParameters(), 18) & 2) != 0;
  d.MaxX = wide ? 719 : 559;
  d.MaxY = wide ? 343 : 255;
  d.StripStride = wide ? 704 : 512;
  d.Bitmap = M().Mem().SegmentBase(d.GraphicsSegment);

  // A running strip base and a half flag: columns 0..7 get 1, 8..15 get 0, 16..23 get
  // StripStride + 1, and so on. The base starts one stride low so the first step lands on 0.
  uint16_t base = static_cast<uint16_t>(0u - d.StripStride);
  uint16_t flag = 0;
  for (int x = 0; x <= d.MaxX; ++x) {
    if (x % 16 == 0) base = static_cast<uint16_t>(base + d.StripStride);
    if (x % 8 == 0) flag ^= 1;
    d.ColumnTable[x] = static_cast<uint16_t>(base + flag);
  }
  for (int i = 0; i <= d.MaxY; ++i) d.RowTable[d.MaxY - i] = static_cast<uint16_t>(i * 2);

  // A block of 32768..32781 bytes passes the 32767 test but cannot hold the buffer; it is the
  // same shortage, so it gets the same report instead of the run-time's heap overflow.
  if (rt::MaxAvail() <= 32767 || rt::MaxAvail() < kGraphicsBufferSize) LibraryError(1);
  d.GraphicsBuffer = rt::GetMem(kGraphicsBufferSize);
  d.MaxCol = 79;
  d.MaxRow = 24;
}

void BuildTextLineTable() {
  DisplayState& d = g_display;
  machine::LineTableInfo t = M().GetTextLineTable();
  for (int i = 0; i < 25; ++i) {
    if (con::PcTextMode()) {
      d.TextLineTable[i] = machine::FarPtr{0xB000, static_cast<uint16_t>(i * 160)};
    } else {
      uint16_t offset = M().Mem().Word(
          machine::FarPtr{t.Table.Segment, static_cast<uint16_t>(t.Table.Offset + 2 * i)});
      d.TextLineTable[i] = machine::FarPtr{t.Segment, offset};
    }
  }
}

void EnterGraphics() {
  DisplayState& d = g_display;
  if (d.InTextMode != 1) return;
  d.InTextMode = 0;
  d.MaxCol = static_cast<int16_t>(d.MaxX / 8);
  d.MaxRow = static_cast<int16_t>(d.MaxY / 8);
  // The buffer's "segment" as the switch expects it; this machine does not use the value.
  auto segment = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(d.GraphicsBuffer) >> 4);
  const uint8_t block[3] = {0, static_cast<uint8_t>(segment & 0xFF),
                            static_cast<uint8_t>(segment >> 8)};
  M().SwitchToGraphics(block);
}

void LeaveGraphics() {
  DisplayState& d = g_display;
  if (d.InTextMode != 0) return;
  BuildTextLineTable();
  d.MaxCol = 79;
  d.MaxRow = 24;
  d.InTextMode = 1;
  M().SwitchToText();
  con::ClearWindow();
}

uint8_t* TextCellPtr(int column, int row) {
  DisplayState& d = g_display;
  if (row < 0) row = 0;
  if (row > 24) row = 24;
  machine::FarPtr p = d.TextLineTable[row];
  p.Offset = static_cast<uint16_t>(p.Offset + 2 * column);
  return &M().Mem().Byte(p);
}

}  // namespace gfx
