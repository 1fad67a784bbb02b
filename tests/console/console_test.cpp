/*
 * Drives the text console on a simulated machine and checks what reaches it: cells, cursor,
 * palette, bells and waiting keys. Each test makes a machine in one configuration, boots the
 * run-time on it with ts::Boot, and then acts through con:: calls or rt::Write. Results are read
 * from the machine or from the shared con::Console() state, so the machine must exist before Boot
 * and outlive the checks.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include "console/machine/headless/headless.h"
#include "runtime/cp865.h"
#include "runtime/textio.h"
#include "tests/support/program_end.h"
#include "tests/support/system.h"

namespace {

using machine::Config;
using machine::Variant;

Config FourLevels() { return Config{}; }
Config TwoLevels() { return Config{Variant::Narrow560x256, true, false, false}; }
Config NoGrey() { return Config{Variant::Wide720x344, false, false, false}; }
Config PcText() { return Config{Variant::Wide720x344, true, true, false}; }

// Bits 3 to 6 of a machine attribute are an index into the 16 palette entries: 0x1A gives index 3.
// Comparing entries instead of indexes keeps the tests free of the order in which entries were
// added.
uint8_t EntryOf(uint8_t machine_attribute) {
  return con::Console().AttributePalette[(machine_attribute >> 3) & 15];
}

// One attribute and the palette entry it must end up with; `bright` is bit 2 of the machine
// attribute, which lies outside the palette index.
struct TranslationCase {
  const char* table;
  Config config;
  uint8_t attribute;
  uint8_t entry;
  bool bright;
};

TEST(Console, TranslatesAttributesThroughTheGreyTablesAndThePalette) {
  // Without grey the entry is the attribute with its halves swapped, 0x1E giving 0xE1. The pairs
  // 0x0F/0x8F and 0x07/0x87 differ in bit 7 alone, which must leave the entry as it is and only
  // set the bright bit.
  const TranslationCase cases[] = {
      {"two levels", TwoLevels(), 0x07, 0x40, false},
      {"two levels", TwoLevels(), 0x70, 0x04, false},
      {"two levels: equal levels drop the background", TwoLevels(), 0x77, 0x40, false},
      {"four levels: equal levels raise the foreground", FourLevels(), 0x77, 0x84, false},
      {"four levels", FourLevels(), 0x0F, 0xC0, false},
      {"four levels", FourLevels(), 0x8F, 0xC0, true},
      {"no grey", NoGrey(), 0x1E, 0xE1, false},
      {"no grey", NoGrey(), 0x07, 0x70, false},
      {"no grey", NoGrey(), 0x87, 0x70, true},
  };
  for (const auto& c : cases) {
    // The configuration is fixed when a machine is made, so each case boots its own.
    machine::Machine m(c.config);
    ts::Boot(m);
    con::TranslateAttribute(c.attribute);
    uint8_t ma = con::Console().MachineAttribute;
    SCOPED_TRACE(testing::Message() << c.table << " attribute 0x" << std::hex << int(c.attribute));
    EXPECT_EQ(EntryOf(ma), c.entry);
    EXPECT_EQ((ma & 4) != 0, c.bright);
    // The low two bits are 2 whatever the colours or the configuration.
    EXPECT_EQ(ma & 3, 2);
  }
}

TEST(Console, SendsThePaletteOnlyWhenAnEntryIsAdded) {
  machine::Machine m(FourLevels());
  ts::Boot(m);
  // Counted after Boot, so only the two translations below matter; the second must find the entry
  // the first one added.
  int sends = m.PaletteSends();
  uint8_t count = con::Console().PaletteCount;
  con::TranslateAttribute(0x70);
  con::TranslateAttribute(0x70);
  EXPECT_EQ(con::Console().PaletteCount, count + 1);
  EXPECT_EQ(m.PaletteSends(), sends + 1);
}

TEST(Console, FullPaletteFallsBackToTheDefaultIndexButKeepsBlink) {
  machine::Machine m(NoGrey());
  ts::Boot(m);
  // Distinct entries until all 16 are in use.
  for (int fg = 0; con::Console().PaletteCount < 16; ++fg) con::TranslateAttribute(uint8_t(fg));
  // From here no entry is free, so neither translation below may add one or send the palette
  // again.
  int sends = m.PaletteSends();
  con::TranslateAttribute(0x3F);
  uint8_t ma = con::Console().MachineAttribute;
  EXPECT_EQ(ma >> 3, con::Console().DefaultMachineAttribute >> 3);
  // 0xBF is 0x3F with bit 7 set: the colours have no entry, yet the blink bit must survive the
  // fallback.
  con::TranslateAttribute(0xBF);
  EXPECT_EQ(con::Console().MachineAttribute & 4, 4);
  EXPECT_EQ(m.PaletteSends(), sends);
}

TEST(Console, PcTextModeWritesAttributeZeroInTheDefaultAndNeverSendsThePalette) {
  machine::Machine m(PcText());
  ts::Boot(m);
  EXPECT_TRUE(con::PcTextMode());
  EXPECT_EQ(con::Console().DefaultAttribute, 0x07);  // the machine starts in light grey on black
  con::TextAttribute() = 0;
  con::PlaceCursor(1, 1);
  rt::Write(rt::Output(), "A");
  // A cell holds its attribute in the high byte and the character in the low one, so 'A' in the
  // default 0x07 is 0x0741.
  EXPECT_EQ(m.TextCell(0, 0), (con::Console().DefaultAttribute << 8) | 'A');
  // An absolute count, so Boot must not have sent the palette either.
  EXPECT_EQ(m.PaletteSends(), 0);
}

// A text window with the cursor placed, for PutChar cases.
class PutCharTest : public testing::Test {
 protected:
  void SetUp() override { ts::Boot(vm); }
  // Sets the console's own cursor fields, which count from 0, while PlaceCursor counts from 1.
  void At(uint8_t col, uint8_t row) {
    con::Console().CursorColumn = col;
    con::Console().CursorRow = row;
  }
  machine::Machine vm{FourLevels()};
};

TEST_F(PutCharTest, LastColumnWrapsToTheNextRow) {
  At(79, 3);
  con::PutChar('x');
  EXPECT_EQ(vm.TextCell(79, 3) & 0xFF, 'x');
  EXPECT_EQ(con::Console().CursorColumn, 0);
  EXPECT_EQ(con::Console().CursorRow, 4);
}

TEST_F(PutCharTest, BottomRightScrollsTheWindowUpWithABlankBottomRow) {
  // Row 1 and not row 0, whose text the scroll would push off the screen.
  At(0, 1);
  con::PutChar('t');
  // Column 79 of row 24 is the last cell of the 80 by 25 window, so the wrap after it has no next
  // row to go to.
  At(79, 24);
  con::PutChar('z');
  EXPECT_EQ(vm.TextCell(0, 0) & 0xFF, 't');   // row 1 moved up
  EXPECT_EQ(vm.TextCell(79, 23) & 0xFF, 'z');  // the written cell moved up with its row
  EXPECT_EQ(vm.TextCell(5, 24), (con::Console().MachineAttribute << 8) | ' ');
  EXPECT_EQ(con::Console().CursorRow, 24);
  EXPECT_EQ(con::Console().CursorColumn, 0);
}

TEST_F(PutCharTest, ControlCharactersMoveWithoutWriting) {
  At(0, 5);
  con::PutChar(8);  // BS at the left column: nothing
  EXPECT_EQ(con::Console().CursorColumn, 0);
  At(10, 5);
  con::PutChar(13);  // CR: column only
  EXPECT_EQ(con::Console().CursorColumn, 0);
  EXPECT_EQ(con::Console().CursorRow, 5);
  At(10, 5);
  con::PutChar(10);  // LF: row only
  EXPECT_EQ(con::Console().CursorColumn, 10);
  EXPECT_EQ(con::Console().CursorRow, 6);
  int bells = vm.Bells();
  con::PutChar(7);
  EXPECT_EQ(vm.Bells(), bells + 1);
  EXPECT_EQ(con::Console().CursorColumn, 10);
}

TEST(Console, PlaceCursorIgnoresPlacesOutsideTheWindow) {
  machine::Machine m(FourLevels());
  ts::Boot(m);
  con::PlaceCursor(5, 6);
  auto expect_at = [&](int col, int row) {
    EXPECT_EQ(m.CursorPosition().Column, col);
    EXPECT_EQ(m.CursorPosition().Row, row);
  };
  expect_at(4, 5);
  // One step past the left, right and bottom limits in turn. The cursor must stay at its last good
  // place, not be moved to the nearest edge.
  con::PlaceCursor(0, 5);
  con::PlaceCursor(81, 1);
  con::PlaceCursor(1, 26);
  expect_at(4, 5);
  // The two opposite corners show that the limits themselves are allowed.
  con::PlaceCursor(1, 1);
  expect_at(0, 0);
  con::PlaceCursor(80, 25);
  expect_at(79, 24);
}

TEST(Console, OutputAppearsAtTheMachineCursorWhichEndsBehindIt) {
  machine::Machine m(FourLevels());
  ts::Boot(m);
  con::PlaceCursor(3, 2);
  rt::Write(rt::Output(), "Hej");
  // Column 3 is cell 2, so the text fills cells 2 to 4 and the cursor ends on 5. The expected rows
  // carry no trailing blanks.
  EXPECT_EQ(ts::TextRow(m, 1), "  Hej");
  EXPECT_EQ(m.CursorPosition().Column, 5);
  // An empty write only places the cursor again.
  con::PlaceCursor(1, 10);
  // Write calls the flush routine even when it has put no character into the buffer.
  rt::Write(rt::Output(), "");
  EXPECT_EQ(m.CursorPosition().Row, 9);
  EXPECT_EQ(ts::TextRow(m, 9), "");
}

TEST(Console, ClearWindowBlanksInTheCurrentAttributeAndHomesTheCursor) {
  machine::Machine m(NoGrey());
  ts::Boot(m);
  rt::Write(rt::Output(), "text");
  con::TextAttribute() = 0x1E;
  con::ClearWindow();
  EXPECT_EQ(ts::TextRow(m, 0), "");
  // A cell in the middle of the screen, which "text" never touched, so its attribute can only come
  // from the clearing.
  EXPECT_EQ(EntryOf(m.TextCell(40, 12) >> 8), 0xE1);
  EXPECT_EQ(m.CursorPosition().Column, 0);
  EXPECT_EQ(m.CursorPosition().Row, 0);
}

TEST(Console, ExtendedKeyArrivesAsZeroThenItsScanCode) {
  machine::Machine m(FourLevels());
  ts::Boot(m);
  // Three keys take four reads: a key with character 0 needs a second read for its scan code,
  // while 'a' gives its character alone. The break key is queued here without its handler having
  // run, so it reads as a plain Ctrl-C and the program goes on.
  m.EnqueueKey({0, machine::kScanUp});
  m.EnqueueKey({'a', machine::kScanA});
  m.EnqueueKey(machine::kBreakKey);
  EXPECT_EQ(con::ConsoleReadKey(), 0);
  EXPECT_EQ(con::ConsoleReadKey(), machine::kScanUp);
  EXPECT_EQ(con::ConsoleReadKey(), 'a');
  EXPECT_EQ(con::ConsoleReadKey(), machine::kCharCtrlC);
}

TEST(Console, CtrlBreakEndsTheProgramWith255AfterTheExitProcedures) {
  machine::Machine m(FourLevels());
  uint8_t saved[16];
  // Taken before Boot, since this is the palette that the exit must put back.
  m.GetTextPalette(saved);  // the machine's palette before the program started
  ts::Boot(m);
  con::TranslateAttribute(0x70);  // changes the machine's palette
  // Lies ahead of the break key in the queue, yet the next read must end the program and not
  // return 'x'.
  m.EnqueueKey({'x', 0});
  m.PressCtrlBreak();  // runs the handler and queues the break key
  int code = ts::ExitCodeOf([] { con::ConsoleReadKey(); });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(ts::TextRow(m, 0), "^C");
  EXPECT_EQ(ts::TextRow(m, 1), std::string("Kørselsfejl ved ZEB-graf (se s. 467):255"_cp.view()));
  EXPECT_FALSE(m.HasInput());  // waiting keys were discarded
  uint8_t now[16];
  m.GetTextPalette(now);
  EXPECT_TRUE(std::equal(std::begin(saved), std::end(saved), now));
  EXPECT_EQ(m.GetBreakVector(), nullptr);
  // Output after the console's exit is dropped.
  rt::Write(rt::Output(), "late");
  // Halt closes Output after the exit procedures, and Write does nothing on a stream that is not
  // open for output.
  EXPECT_EQ(ts::TextRow(m, 2), "");
}

TEST(Console, ABreakPressedWhileWaitingKeysAreDiscardedBelongsToTheSameStop) {
  // Given a second Ctrl-Break among the keys that the first one discards,
  machine::HeadlessMachine m;
  ts::Boot(m);
  ASSERT_TRUE(m.SetKeys("<Break>ab<Break>c"));
  // when the first break is read, then the program ends once, its exit line whole.
  EXPECT_EQ(ts::ExitCodeOf([] { con::ConsoleReadKey(); }), 255);
  EXPECT_EQ(ts::TextRow(m, 0), "^C");
  EXPECT_EQ(ts::TextRow(m, 1), std::string("Kørselsfejl ved ZEB-graf (se s. 467):255"_cp.view()));
  // An empty third row shows that the discarded second break started no further "^C" or exit line.
  EXPECT_EQ(ts::TextRow(m, 2), "");
}

}  // namespace
