/*
 * Checks the emulated PC underneath the console: its segmented memory, the parameter blocks and
 * tables a program asks for, and the layouts of the text screen and bitmap. The machine tests
 * build a Machine from one of the small Config functions, poke bytes or words straight into its
 * memory, and read them back through calls such as TextCell and Pixel. That ties the decoding to
 * fixed addresses rather than to the machine's own writing code.
 */
#include "console/machine/machine.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/cp865.h"

namespace {

using machine::Config;
using machine::FarPtr;
using machine::Machine;
using machine::Variant;

Config Wide() {
  return Config{};
}
// The fields are set by position: display variant, grey, PC text, bitmap at F000. A new field
// placed between them would silently shift the flags in these functions.
Config Narrow() {
  return Config{Variant::Narrow560x256, true, false, false};
}
Config WideNoGrey() {
  return Config{Variant::Wide720x344, false, false, false};
}
Config PcText() {
  return Config{Variant::Wide720x344, true, true, false};
}
Config AtF000() {
  return Config{Variant::Wide720x344, true, false, true};
}

uint8_t ByteAt(const Machine& m, FarPtr block, int offset) {
  // The cast keeps the sum to 16 bits, so a block near the end of a segment wraps inside it as a
  // far pointer does.
  return m.Mem().Byte(FarPtr{block.Segment, uint16_t(block.Offset + offset)});
}

// The address is segment x 16 + offset, cut to 20 bits: FFFF:FFFF gives FFFF0 + FFFF = 10FFEF,
// which becomes 0FFEF.
TEST(FarPointer, ResolvesModuloOneMebibyte) {
  struct Case {
    uint16_t segment, offset;
    uint32_t linear;
  } cases[] = {
      {0x0000, 0x0000, 0x00000}, {0x1234, 0x0010, 0x12350}, {0xD000, 0xFFFF, 0xDFFFF},
      {0xFFFF, 0x000F, 0xFFFFF}, {0xFFFF, 0x0010, 0x00000},  // past the top wraps to 0
      {0xFFFF, 0xFFFF, 0x0FFEF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.segment << ":" << c.offset);
    EXPECT_EQ(machine::Linear(FarPtr{c.segment, c.offset}), c.linear);
  }
}

TEST(Memory, WritesPastTheTopLandAtTheBottom) {
  machine::Memory mem;
  mem.Byte(FarPtr{0xFFFF, 0x0010}) = 0x5A;
  EXPECT_EQ(mem.Byte(FarPtr{0x0000, 0x0000}), 0x5A);
}

TEST(Memory, AWordAtTheLastOffsetWrapsInsideItsSegment) {
  machine::Memory mem;
  // The low byte EF goes to offset FFFF; the offset of the high byte then wraps to 0 while the
  // segment stays.
  mem.SetWord(FarPtr{0x2000, 0xFFFF}, 0xBEEF);
  EXPECT_EQ(mem.Byte(FarPtr{0x2000, 0xFFFF}), 0xEF);
  EXPECT_EQ(mem.Byte(FarPtr{0x2000, 0x0000}), 0xBE);  // not 0x30000
  EXPECT_EQ(mem.Byte(FarPtr{0x3000, 0x0000}), 0x00);
  EXPECT_EQ(mem.Word(FarPtr{0x2000, 0xFFFF}), 0xBEEF);
}

// A base pointer is indexed without wrapping, so the whole segment must fit. F000 ends exactly at
// the top (F0000 + 10000 = 100000), while F001 would run 16 bytes past it and gets null.
TEST(Memory, OnlySegmentsWithAWhole64KiBBelowTheTopHaveABase) {
  machine::Memory mem;
  EXPECT_NE(mem.SegmentBase(0xF000), nullptr);
  EXPECT_EQ(mem.SegmentBase(0xF001), nullptr);
  EXPECT_EQ(mem.SegmentBase(0xFFFF), nullptr);
}

TEST(Machine, ParameterBlocksDescribeTheConfiguredDisplay) {
  struct Case {
    const char* name;
    Config config;
    uint8_t byte18, byte53;
    uint16_t segment;
    int width, height, bytes;
  } cases[] = {
      {"720x344 grey", Wide(), 3, 1, 0xD000, 720, 344, 31680},
      {"560x256 grey", Narrow(), 1, 1, 0xD000, 560, 256, 17920},
      {"720x344 no grey", WideNoGrey(), 2, 1, 0xD000, 720, 344, 31680},
      {"bitmap at F000", AtF000(), 3, 0, 0xF000, 720, 344, 31680},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m(c.config);
    EXPECT_EQ(ByteAt(m, m.GetScreenParameters(), 18), c.byte18);
    EXPECT_EQ(ByteAt(m, m.GetGraphicsParameters(), 53), c.byte53);
    EXPECT_EQ(m.GraphicsSegment(), c.segment);
    EXPECT_EQ(m.WidthPx(), c.width);
    EXPECT_EQ(m.HeightPx(), c.height);
    // The size is the number of 16-pixel strips times the bytes from one strip to the next: 720 /
    // 16 = 45 and 45 x 704 = 31680; 560 / 16 = 35 and 35 x 512 = 17920.
    EXPECT_EQ(m.GraphicsBytes(), c.bytes);
  }
}

TEST(Machine, TextLineTableGivesEachRowsOffset) {
  Machine m(Wide());
  machine::LineTableInfo info = m.GetTextLineTable();
  EXPECT_EQ(info.Segment, machine::kTextSegment);
  for (int row = 0; row < machine::kTextRows; ++row) {
    FarPtr entry{info.Table.Segment, uint16_t(info.Table.Offset + 2 * row)};
    uint16_t offset = m.Mem().Word(entry);
    SCOPED_TRACE(row);
    EXPECT_EQ(offset, row * machine::kTextRowStride);
    FarPtr at = m.TextRowAddress(row);
    EXPECT_EQ(at.Segment, info.Segment);
    EXPECT_EQ(at.Offset, offset);
  }
}

TEST(Machine, TextCellsAreReadThroughTheLayoutInUse) {
  struct Case {
    const char* name;
    Config config;
    FarPtr row_3;
  } cases[] = {
      {"line table", Wide(), FarPtr{0xC000, 3 * 256}},
      {"PC text", PcText(), FarPtr{0xB000, 3 * 160}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m(c.config);
    // A cell is a word, so column 5 lies 10 bytes into the row: offset 778 with the line table,
    // 490 with PC text. The low byte 41 is the character, 1F the attribute.
    m.Mem().SetWord(FarPtr{c.row_3.Segment, uint16_t(c.row_3.Offset + 2 * 5)}, 0x1F41);
    EXPECT_EQ(m.TextCell(5, 3), 0x1F41);
    EXPECT_EQ(m.TextRowsUtf8()[3], "     A");
  }
}

TEST(Machine, StartsWithABlankTextScreen) {
  Machine m(Wide());
  for (const std::string& row : m.TextRowsUtf8()) EXPECT_EQ(row, "");
  EXPECT_EQ(m.TextCell(0, 0) & 0xFF, ' ');
  EXPECT_EQ(m.TextCell(0, 0) >> 8, m.GetTextAttribute());
}

TEST(Machine, TheVpcQueueExistsOnlyInPcTextMode) {
  struct Case {
    Config config;
    const char* name;  // 8 characters
    bool opened;
  } cases[] = {
      {PcText(), "VPC     ", true},
      {Wide(), "VPC     ", false},
      {PcText(), "VPC    X", false},
      {PcText(), "vpc     ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.name << "\" pc_text=" << c.config.pc_text);
    Machine m(c.config);
    uint8_t request[16]{};
    // The name takes bytes 8 to 15 of the request, padded with blanks and without a terminating
    // zero; it must match exactly, letter case included.
    std::memcpy(request + 8, c.name, 8);
    EXPECT_EQ(m.SystemOpenQueue(request), c.opened);
  }
}

TEST(Machine, PixelDecodesTheStripsOfBothVariants) {
  // Each strip is 16 pixels wide; a row is a word whose byte +1 holds the left eight pixels.
  struct Case {
    const char* name;
    Config config;
    uint16_t offset;
    uint8_t value;
    int x, y_from_top;
  } cases[] = {
      {"wide: left byte of strip 0, top row", Wide(), 1, 0x80, 0, 0},
      {"wide: right byte of strip 1, row 3", Wide(), 704 + 6, 0x01, 31, 3},
      {"wide: last pixel", Wide(), 44 * 704 + 343 * 2, 0x01, 719, 343},
      {"narrow: left byte of strip 2, row 5", Narrow(), 2 * 512 + 10 + 1, 0x80, 32, 5},
      {"narrow: last pixel", Narrow(), 34 * 512 + 255 * 2, 0x01, 559, 255},
      {"bitmap at F000", AtF000(), 1, 0x40, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m(c.config);
    m.Mem().Byte(FarPtr{m.GraphicsSegment(), c.offset}) = c.value;
    int set = 0;
    // Counting over the whole screen shows that the bit lights one pixel and no second one. For
    // offset 704 + 6 and value 01, strip 1 starts at x 16, the right byte adds 8 and the lowest
    // bit 7, giving x 31 in row 3.
    for (int y = 0; y < m.HeightPx(); ++y)
      for (int x = 0; x < m.WidthPx(); ++x) set += m.Pixel(x, y) ? 1 : 0;
    EXPECT_EQ(set, 1);
    EXPECT_TRUE(m.Pixel(c.x, c.y_from_top));
  }
}

TEST(Machine, PixelsOffTheScreenAreClear) {
  Machine m(Narrow());
  // This is where a strip 35 would start, so a Pixel without a range check would report (560, 0)
  // as set.
  m.Mem().Byte(FarPtr{m.GraphicsSegment(), 35 * 512 + 1}) = 0xFF;  // just past the bitmap
  for (auto [x, y] : {std::pair{-1, 0}, {560, 0}, {0, -1}, {0, 256}}) EXPECT_FALSE(m.Pixel(x, y));
}

}  // namespace
