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
  const bool wide = (BlockByte(M().GetScreenParameters(), 18) & 2) != 0;
  const machine::BitmapGeometry& g = wide ? machine::kWideGeometry : machine::kNarrowGeometry;
  d.MaxX = static_cast<int16_t>(g.WidthPx - 1);
  d.MaxY = static_cast<int16_t>(g.HeightPx - 1);
  d.StripStride = g.StripStride;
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

  // The rule is "32767 bytes or less"; a block of 32768..32781 bytes passes that but cannot
  // hold the buffer, the same shortage, so it gets the same report instead of the run-time's
  // heap overflow. Testing against the buffer's size covers both.
  if (rt::MaxAvail() < kGraphicsBufferSize) LibraryError(ErrorCode::NoSystemFont);
  d.GraphicsBuffer = rt::GetMem(kGraphicsBufferSize);
  d.MaxCol = 79;
  d.MaxRow = 24;
}

void BuildTextLineTable() { con::BuildLineTable(); }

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

}  // namespace gfx
