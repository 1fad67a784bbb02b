/*
 * Checks the display library against a simulated machine: screen geometry, pixel and text
 * addressing, mode switches and the text left behind when a program ends. Nearly every test builds
 * a Machine, boots it and then calls the gfx functions, which take no machine argument; the
 * results are read back through the Machine, the gfx tables or the exit status. A loop over
 * configurations builds and boots a new Machine on each pass, and InitDisplay runs again before
 * Display() is read. Tests of fatal errors wrap the call in ExitCodeOf, so that the ending becomes
 * a status to compare.
 */
#include "graphics/display/display.h"

#include <gtest/gtest.h>

#include "graphics/display/errors.h"
#include "runtime/cp865.h"
#include "tests/support/program_end.h"
#include "tests/support/system.h"
#include "console/machine/bitrows.h"

namespace {

using machine::Config;
using machine::Variant;

Config Wide() { return Config{}; }
Config Narrow() { return Config{Variant::Narrow560x256, true, false, false}; }

// Makes an owning string, because a string_view cannot be joined to a literal with + as the
// run-error test does.
std::string Cp(std::string_view s) { return std::string(s); }

TEST(Display, GeometryFollowsTheScreenParameters) {
  struct Case {
    Config config;
    // Maxima are last indexes, not counts: 720 x 344 pixels in 8 x 8 cells give columns 0..89 and
    // rows 0..42. The stride is the byte distance between 16-pixel strips; 344 rows of two bytes
    // need 688 of the 704, while 256 rows fill 512 exactly.
    int max_x, max_y, stride, max_col, max_row;
  } cases[] = {{Wide(), 719, 343, 704, 89, 42}, {Narrow(), 559, 255, 512, 69, 31}};
  for (const auto& c : cases) {
    machine::Machine m(c.config);
    ts::Boot(m);
    gfx::InitDisplay();
    const auto& d = gfx::Display();
    EXPECT_EQ(d.MaxX, c.max_x);
    EXPECT_EQ(d.MaxY, c.max_y);
    EXPECT_EQ(d.StripStride, c.stride);
    EXPECT_EQ(d.MaxCol, 79);  // text mode until EnterGraphics
    gfx::EnterGraphics();
    EXPECT_EQ(d.MaxCol, c.max_col);
    EXPECT_EQ(d.MaxRow, c.max_row);
  }
}

TEST(Display, AddressTablesReachTheStripLayout) {
  for (Config config : {Wide(), Narrow()}) {
    machine::Machine m(config);
    ts::Boot(m);
    gfx::InitDisplay();
    const auto& d = gfx::Display();
    SCOPED_TRACE(d.MaxX);
    // A strip holds two bytes per row, and the left eight pixels are in the odd one. On the wide
    // screen y = 0 is the last row stored, so the offset is 343 * 2 + 1 = 687.
    EXPECT_EQ(d.ColumnTable[0] + d.RowTable[0], d.MaxY * 2 + 1);  // (0,0): bottom-left
    EXPECT_EQ(d.ColumnTable[8] + d.RowTable[d.MaxY], 0);
    EXPECT_EQ(d.ColumnTable[15], 0);
    EXPECT_EQ(d.ColumnTable[16] + d.RowTable[d.MaxY], d.StripStride + 1);
    // Every pixel set through the tables is the pixel the machine decodes.
    for (int x : {0, 7, 8, 15, 16, 300, int(d.MaxX)}) {
      for (int y : {0, 1, 100, int(d.MaxY)}) {
        // OR keeps the pixels set earlier in the same byte, such as x = 0 when x = 7 follows. The
        // library counts y from the bottom and the machine from the top, hence MaxY - y in the
        // check.
        gfx::PixelByte(int16_t(x), int16_t(y)) |= machine::PixelBit(x);
        EXPECT_TRUE(m.Pixel(x, d.MaxY - y)) << x << "," << y;
      }
    }
  }
  machine::Machine m(Wide());
  ts::Boot(m);
  gfx::InitDisplay();
  // 719 = 44 * 16 + 15: strip 44, right-hand byte, so nothing is added to 44 * 704.
  EXPECT_EQ(gfx::Display().ColumnTable[719], 44 * 704);
  EXPECT_EQ(gfx::Display().RowTable[0], 686);
}

TEST(Display, GraphicsSegmentFollowsTheGraphicsParameters) {
  Config high = Wide();
  high.graphics_at_F000 = true;
  machine::Machine m(high);
  ts::Boot(m);
  gfx::InitDisplay();
  EXPECT_EQ(gfx::Display().GraphicsSegment, 0xF000);
  // y = 343 is the top row and 0x80 the leftmost pixel of the byte, which the machine sees as (0,
  // 0).
  gfx::PixelByte(0, 343) = 0x80;
  EXPECT_TRUE(m.Pixel(0, 0));
}

TEST(Display, ModeSwitchesHappenOnlyWhenTheModeChanges) {
  machine::Machine m(Wide());
  ts::Boot(m);
  gfx::InitDisplay();
  rt::Write(rt::Output(), "kept");
  gfx::LeaveGraphics();  // already in text mode: nothing, not even clearing
  EXPECT_EQ(ts::TextRow(m, 0), "kept");
  EXPECT_EQ(m.TextSwitches(), 0);
  gfx::EnterGraphics();
  gfx::EnterGraphics();
  EXPECT_EQ(m.GraphicsSwitches(), 1);
  EXPECT_TRUE(m.InGraphicsMode());
  gfx::LeaveGraphics();
  EXPECT_FALSE(m.InGraphicsMode());
  EXPECT_EQ(ts::TextRow(m, 0), "");  // cleared on the way back
}

TEST(Display, PcTextRowsStartAtSegmentB000) {
  machine::Machine m(Config{Variant::Wide720x344, true, true, false});
  ts::Boot(m);
  gfx::BuildTextLineTable();
  EXPECT_EQ(gfx::TextLineTable()[24].Segment, 0xB000);
  // Row 24 starts after 24 rows of 80 two-byte cells: 24 * 160 = 3840.
  EXPECT_EQ(gfx::TextLineTable()[24].Offset, 3840);
}

TEST(Display, TextLineTableFollowsTheMachinesTable) {
  machine::Machine m(Wide());
  ts::Boot(m);
  gfx::BuildTextLineTable();
  for (int r = 0; r < 25; ++r) {
    // Compared as linear addresses, since different segment and offset pairs can name the same
    // byte.
    EXPECT_EQ(machine::Linear(gfx::TextLineTable()[r]),
              machine::Linear(m.TextRowAddress(r)));
  }
}

TEST(Display, TooLittleMemoryAtStartIsLibraryError1) {
  // 32781 passes the 32767 test but cannot hold the 32782-byte buffer: still error 1.
  for (std::size_t budget : {32767u, 32781u}) {
    machine::Machine m(Wide());
    ts::Boot(m, budget);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ts::ExitCodeOf([] { gfx::InitDisplay(); }), 1) << budget;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ts::TextRow(m, 1), Cp("ZEB-graf: Systemfonten findes ikke i aktive bibliotek"_cp));
  }
  machine::Machine m(Wide());
  // The exact buffer size is the smallest budget that must succeed, one byte above the larger
  // failing one.
  ts::Boot(m, gfx::kGraphicsBufferSize);
  gfx::InitDisplay();
  EXPECT_NE(gfx::Display().GraphicsBuffer, nullptr);
}

TEST(Errors, LibraryErrorFromGraphicsModeReportsInTextModeWithStatus1) {
  machine::Machine m(Wide());
  ts::Boot(m);
  gfx::InitDisplay();
  gfx::EnterGraphics();
  gfx::HideCursor();
  int code = ts::ExitCodeOf([] { gfx::LibraryError(7); });
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(m.InGraphicsMode());
  EXPECT_EQ(m.CursorStart(), 6);
  EXPECT_EQ(m.CursorEnd(), 7);
  EXPECT_EQ(ts::TextRow(m, 0), "Fejl ved anvendelsen af ZEB-graf :");
  EXPECT_EQ(ts::TextRow(m, 1), "ZEB-graf: Vindueskoordinater er uden af justering");
  EXPECT_EQ(ts::TextRow(m, 2), "");  // no exit-handler line after a library error
}

TEST(Errors, EveryCodeHasItsMessageAndOthersOnlyTheFirstLine) {
  const char* expected[] = {
      "",
      "ZEB-graf: Systemfonten findes ikke i aktive bibliotek",
      "ZEB-menu: Ikke plads til flere ressourcer i interne lager",
      "ZEB-graf: Vindue er ikke defineret",
      "ZEB-graf: Procedure kan kun anvendes i grafiktilstand",
      "ZEB-menu: Valgtegn er ikke defineret",
      "ZEB-font: Fonten findes ikke i aktive bibliotek",
      "ZEB-graf: Vindueskoordinater er uden af justering",
      "ZEB-graf: Lageret er opbrugt - brug \"standalone\" kompiler",
      "ZEB-menu: Ressourcerne er ikke defineret"};
  // Code 10 lies one past the table, so the comparison below tests the range before it indexes.
  // Codes 0 and 10 both leave the second row empty.
  for (int code = 0; code <= 10; ++code) {
    machine::Machine m(Wide());
    ts::Boot(m);
    EXPECT_EQ(ts::ExitCodeOf([code] { gfx::LibraryError(uint8_t(code)); }), 1);
    EXPECT_EQ(ts::TextRow(m, 0), "Fejl ved anvendelsen af ZEB-graf :");
    EXPECT_EQ(ts::TextRow(m, 1), code <= 9 ? expected[code] : "") << code;
    EXPECT_EQ(ts::TextRow(m, 2), "");
  }
}

TEST(Errors, RunErrorInGraphicsModeReturnsToTextWithoutClearingAndNamesTheLibrary) {
  machine::Machine m(Wide());
  ts::Boot(m);
  rt::Write(rt::Output(), "before");
  gfx::InitDisplay();
  gfx::EnterGraphics();
  gfx::HideCursor();
  testing::internal::CaptureStderr();
  // A run error keeps its own number as the exit status, unlike a library error, which ends with 1
  // whatever its code.
  int code = ts::ExitCodeOf([] { rt::RunError(200); });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 200);
  EXPECT_FALSE(m.InGraphicsMode());
  EXPECT_EQ(m.CursorStart(), 6);
  // Not cleared: the line follows what was on the text screen, at its cursor.
  EXPECT_EQ(ts::TextRow(m, 0), "before" + Cp("Kørselsfejl ved ZEB-graf (se s. 467):200"_cp));
  EXPECT_EQ(ts::TextRow(m, 1), "");
  EXPECT_EQ(err, "Runtime error 200\n");
}

TEST(Errors, NormalEndLeavesNoLine) {
  machine::Machine m(Wide());
  ts::Boot(m);
  EXPECT_EQ(ts::ExitCodeOf([] { rt::Halt(0); }), 0);
  // All 25 rows are scanned, so a stray line anywhere on the text screen fails the test.
  for (int r = 0; r < 25; ++r) EXPECT_EQ(ts::TextRow(m, r), "");
}

}  // namespace
