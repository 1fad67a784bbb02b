// Running a menu tree: menus, fields, switches, text panels, forms, actions, and the screen.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/menu/fixture.h"

namespace {

using menu::kKeyEnter;
using menu::kKeyEsc;
using menu::LastKey;
using menu::MenuChoice;
using menu::MenuItem;
namespace kind = menu::ItemKind;

// Length-prefixed lines of `width` + 1 bytes each, as a text panel reads them.
template <int W, int H>
struct Lines {
  std::array<uint8_t, (W + 1) * H> bytes{};
  Lines(std::initializer_list<const char*> texts) {
    int i = 0;
    for (const char* t : texts) {
      const std::size_t n = std::min<std::size_t>(std::strlen(t), W);
      bytes[std::size_t(i * (W + 1))] = uint8_t(n);
      std::memcpy(&bytes[std::size_t(i * (W + 1) + 1)], t, n);
      ++i;
    }
  }
};

// Calls of the actions, by name.
std::vector<std::string> g_calls;
void FieldDone() { g_calls.push_back("field"); }
void FileClosed() { g_calls.push_back("file"); }
void LeafAction() { g_calls.push_back("leaf"); }
void FormDone() { g_calls.push_back("form"); }
void EndRun() {
  g_calls.push_back("end");
  menu::MenuDone() = true;
}

// The tree most tests run, at screen cell (0, 0):
//
//   bar   F "Filer"          A "Afslut"         R "Rediger"
//   F     H "Hent"  G "Gem"  N "Navn" (string, 10)  T "Tal" (integer, 5)
//         K "Kontakt" (switch, 3)  F "Formular" (form)  Q "Quit"
//   R     T "Tegn"  P "Panel" (text panel 6 x 2)  R "Reel" (real, 8)
//   FF    a form at (20, 5): '0' the fixed text (30 x 5), '1' string (12, 1, width 10),
//         '2' integer (12, 2, width 5), '3' switch (0, 0, width 3), '4' "OK" panel (2, 4)
class RunTest : public mt::MenuTest {
 protected:
  void SetUp() override {
    mt::MenuTest::SetUp();
    g_calls.clear();
    Define();
  }
  void Define() {
    menu::CreateMenu(root, 0, 0, "Fonteditor");
    menu::AddMenu(3, bar.data(), "", kind::MenuBar);
    menu::AddMenu(7, file.data(), "F", kind::PullDown);
    menu::AddMenu(3, edit.data(), "R", kind::PullDown);
    menu::AddStrField(10, name, "FN");
    menu::AddIntField(5, number, "FT");
    menu::AddMenu(3, &contact, "FK", kind::Switch);
    menu::AddTextPanel(0, 0, 6, 2, panel.bytes.data(), "RP");
    menu::AddMenu(8, &real, "RR", kind::RealField);
    menu::AddForm(20, 5, 5, "FF");
    menu::AddTextPanel(0, 0, 30, 5, form_text.bytes.data(), "FF0");
    menu::AddStrFieldAt(12, 1, 10, form_name, "FF1");
    menu::AddIntFieldAt(12, 2, 5, form_number, "FF2");
    menu::AddMenu(3, &form_switch, "FF3", kind::Switch);  // switches sit at (0, 0)
    menu::AddTextPanel(2, 4, 4, 1, ok_text.bytes.data(), "FF4");
  }
  int RunMenu(std::string_view keys) { return Run(keys, [] { menu::RunMenu(); }); }
  std::string Choice() const { return MenuChoice().str(); }

  menu::MenuRoot* root = nullptr;
  std::array<MenuItem, 3> bar{menu::Item('F', "Filer"), menu::Item('A', "Afslut"),
                              menu::Item('R', "Rediger")};
  std::array<MenuItem, 7> file{menu::Item('H', "Hent"),    menu::Item('G', "Gem"),
                               menu::Item('N', "Navn"),    menu::Item('T', "Tal"),
                               menu::Item('K', "Kontakt"), menu::Item('F', "Formular"),
                               menu::Item('Q', "Quit")};
  std::array<MenuItem, 3> edit{menu::Item('T', "Tegn"), menu::Item('P', "Panel"),
                               menu::Item('R', "Reel")};
  Lines<6, 2> panel{"Linie1", "Linie2"};
  Lines<30, 5> form_text{"     Ny font", "", "Navn:", "Tal:", ""};
  Lines<4, 1> ok_text{"OK"};
  rt::PString<100> name;
  int16_t number = 7;
  uint8_t contact = 0;
  double real = 2.5;
  rt::PString<100> form_name{"Old"};
  int16_t form_number = 42;
  uint8_t form_switch = 0;
};


// ---- Menus ----

struct ChoiceCase {
  const char* keys;
  const char* choice;
};

TEST_F(RunTest, KeysWalkTheMenusToAChoice) {
  const ChoiceCase cases[] = {
      {"<Esc>", ""},                  // the top level left
      {"fh", "FH"},                   // hotkeys open and choose at once, case-blind
      {"FH", "FH"},
      {"a", "A"},
      {"fzh", "FH"},                  // a key that is no hotkey does nothing
      {"<Enter>h", "FH"},             // Enter opens the selected item
      {"<Right><Enter>", "A"},        // in the bar Right and Down select the next item,
      {"<Down><Down><Enter>t", "RT"},
      {"<Up><Enter>t", "RT"},         // Up and Left the previous one, wrapping
      {"<Left><Enter>t", "RT"},
      {"f<Down><Enter>", "FG"},       // in a pull-down likewise
      {"f<C-X><Enter>", "FG"},
      {"f<Up><Enter>", "FQ"},
      {"f<e6D><Enter>", "FG"},        // 109 folds to Right, but moves within the pull-down
      {"f<e6B><Enter>", "FQ"},        // 107: Left
      {"f<e70><Enter>", "FG"},        // 112: Down
      {"f<e68><Enter>", "FQ"},        // 104: Up
      {"f<Right>", "A"},              // the neighbour is a leaf: chosen
      {"r<Right>h", "FH"},            // from the last pull-down to the first, opened
      {"f<Left>t", "RT"},
      {"r<Left>", "A"},               // to the leaf A: chosen at once
      {"f<Esc><Esc>", ""},            // Esc closes one level at a time
      {"f<Esc>a", "A"},
      {"r<Esc><Left><Enter>", "A"},   // the selection stays after a level closed
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(RunMenu(c.keys), -1);
    EXPECT_EQ(Choice(), c.choice);
    EXPECT_EQ(m.EventsLeft(), 0u);
  }
}

TEST_F(RunTest, LastKeyIsTheKeyThatChose) {
  EXPECT_EQ(RunMenu("fh"), -1);
  EXPECT_EQ(LastKey(), 'h');
  EXPECT_EQ(menu::ExtendedKey(), 0);
  EXPECT_EQ(RunMenu("f<Esc><Esc>"), -1);
  EXPECT_EQ(LastKey(), kKeyEsc);
}

TEST_F(RunTest, TheDanishLowerCaseLettersChooseTheirCapitals) {
  std::array<MenuItem, 2> top{menu::Item('B', "B"), menu::Item('{', "Æble"_cp)};
  menu::AddMenu(2, top.data(), "", kind::MenuBar);  // replaces the top level
  EXPECT_EQ(top[1].Hotkey, '[');
  for (const char* keys : {"{", "["}) {
    EXPECT_EQ(RunMenu(keys), -1);
    EXPECT_EQ(Choice(), "[");
  }
}

TEST_F(RunTest, EveryRunStartsAtTheFirstItem) {
  EXPECT_EQ(RunMenu("<Right><Right><Esc>"), -1);
  EXPECT_EQ(RunMenu("<Enter>h"), -1);
  EXPECT_EQ(Choice(), "FH");
}

TEST_F(RunTest, AnEmptyMenuIsLeftWithEsc) {
  std::array<MenuItem, 1> top{menu::Item('X', "X")};
  menu::AddMenu(0, top.data(), "", kind::PullDown);
  EXPECT_EQ(RunMenu("<Enter><Down>x<Esc>"), -1);
  EXPECT_EQ(Choice(), "");
}

// ---- Actions ----

TEST_F(RunTest, ActionsRunWhenTheirLevelEnds) {
  menu::SetAction(&FileClosed, "F");
  menu::SetAction(&LeafAction, "FH");
  menu::SetAction(&FieldDone, "FN");
  struct Case {
    const char* keys;
    std::vector<std::string> calls;
  } cases[] = {
      {"fh", {"file"}},                      // a choice inside F closes it; a leaf's is never run
      {"f<Esc><Esc>", {}},                   // leaving F with Esc does not
      {"f<Right>", {}},                      // nor crossing to the neighbour
      {"fnx<Enter>h", {"field", "file"}},    // a field's on every ending key
      {"fnx<Esc><Esc><Esc>", {"field"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    g_calls.clear();
    EXPECT_EQ(RunMenu(c.keys), -1);
    EXPECT_EQ(g_calls, c.calls);
  }
}

TEST_F(RunTest, AnActionThatSetsMenuDoneEndsTheRunWithNoChoice) {
  menu::SetAction(&EndRun, "FN");
  menu::SetAction(&FileClosed, "F");
  EXPECT_EQ(RunMenu("fnx<Enter>"), -1);
  EXPECT_EQ(Choice(), "");
  EXPECT_EQ(name.str(), "x");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"end", "file"}));
}

// ---- Fields ----

TEST_F(RunTest, AStringFieldStoresOnEnterOnly) {
  struct Case {
    const char* keys;
    const char* name;
  } cases[] = {
      {"fnAbc<Enter>h", "Abc"},
      {"fnXyz<Esc>h", "Abc"},
      {"fnXyz<Tab>h", "Abc"},
      {"fnXyz<Down>h", "Abc"},
      {"fn<End>d<Enter>h", "Abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(RunMenu(c.keys), -1);
    EXPECT_EQ(Choice(), "FH");  // back in the same pull-down after the field
    EXPECT_EQ(name.str(), c.name);
  }
}

TEST_F(RunTest, AnIntegerFieldStoresAValidNumber) {
  struct Case {
    const char* keys;
    int16_t number;
    int16_t conv_error;
  } cases[] = {
      {"ft<C-Y>12<Enter>h", 12, 0},
      {"ft<C-Y>99<Down>h", 12, 0},                  // Down leaves the old value
      {"ft<C-Y>-5<Tab>h", 12, 0},                   // so does Tab
      {"ft<C-Y>$1F<Enter>h", 31, 0},
      {"ft<End>0<Enter>h", 310, 0},                 // the field starts with the value's text
      {"ft<C-Y>12a<Enter><Down><BS>4<Enter>h", 124, 0},  // only a valid Enter leaves now
      {"ft<C-Y>12a<Enter><Esc>h", 0, 3},            // or Esc, the variable at 0
      {"ft<C-Y>x<Enter><Tab>h", 0, 1},              // or Tab
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(RunMenu(c.keys), -1);
    EXPECT_EQ(Choice(), "FH");
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(menu::ConvError(), c.conv_error);
  }
}

TEST_F(RunTest, AnInvalidNumberKeepsTheFieldOpenWithoutAMessage) {
  std::string row;
  int16_t seen = -1;
  EXPECT_EQ(RunAndLook("ft<C-Y>12a<Enter>", [] { menu::RunMenu(); },
                       [&] {
                         row = Row(8);  // the field's window opens under T's line
                         seen = number;
                       }),
            255);
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(menu::ConvError(), 3);
  EXPECT_NE(row.find("12a"), std::string::npos) << row;
}

TEST_F(RunTest, ARealFieldStoresAValidNumber) {
  EXPECT_EQ(RunMenu("rr<C-Y>1.5e2<Enter>t"), -1);
  EXPECT_EQ(real, 150.0);
  EXPECT_EQ(RunMenu("rr<C-Y>1.<Enter><BS><Enter>t"), -1);  // "1." is not a real
  EXPECT_EQ(real, 1.0);
}

TEST_F(RunTest, ASwitchTogglesWithSpaceAndStoresOnEnter) {
  struct Case {
    const char* keys;
    uint8_t value;
  } cases[] = {
      {"fk <Enter>h", 1},
      {"fk <Esc>h", 1},           // Esc leaves it unchanged
      {"fk<Down><Up> <Enter>h", 0},  // arrows do nothing
      {"fk  <Tab>h", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(RunMenu(c.keys), -1);
    EXPECT_EQ(Choice(), "FH");
    EXPECT_EQ(contact, c.value);
  }
}

TEST_F(RunTest, ATextPanelWaitsForItsKeys) {
  // Its keys are tested on the code alone: the plain 'H' and 'P' end it as Up and Down would.
  for (const char* keys : {"rp<Enter>t", "rpx<Esc>t", "rp<Down>t", "rpHt", "rpPt"}) {
    SCOPED_TRACE(keys);
    EXPECT_EQ(RunMenu(keys), -1);
    EXPECT_EQ(Choice(), "RT");
  }
}

TEST_F(RunTest, InsertModeHoldsForTheRestOfTheRun) {
  name = std::string_view("ab");
  EXPECT_EQ(RunMenu("fn<Ins>X<Enter>nY<Enter>h"), -1);
  EXPECT_EQ(name.str(), "YXab");
  EXPECT_EQ(RunMenu("fnZ<Enter>h"), -1);  // a new run starts in overwrite
  EXPECT_EQ(name.str(), "ZXab");
}

// ---- Forms ----

TEST_F(RunTest, AFormEndsWithThePathOfItsLastItem) {
  struct Case {
    const char* keys;
    const char* choice;
    uint8_t last;
  } cases[] = {
      {"ff<Esc>", "FF1", kKeyEsc},
      {"ff<Down><Esc>", "FF2", kKeyEsc},
      {"ff<Enter><Enter><Esc>", "FF3", kKeyEsc},
      {"ff<Up><Esc>", "FF4", kKeyEsc},                           // from '1' up to the last
      {"ff<Up><Down><Esc>", "FF1", kKeyEsc},                     // from the last down to '1'
      {"ff<Tab><Tab><Esc>", "FF1", kKeyEsc},                     // Tab enters the same item again
      {"ff<Down><Down><Down><Up><Enter><Esc>", "FF4", kKeyEsc},  // the switch ignores the arrows
      {"ff<Up><Enter>", "FF4", kKeyEnter},                       // Enter on the confirming panel
      {"ff<Down><Down><Down><Down><Enter><Up><Enter><Enter>", "FF4", kKeyEnter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(RunMenu(c.keys), -1);
    EXPECT_EQ(Choice(), c.choice);
    EXPECT_EQ(LastKey(), c.last);
    EXPECT_EQ(m.EventsLeft(), 0u);
  }
}

TEST_F(RunTest, AFormEditsItsFieldsInPlace) {
  EXPECT_EQ(RunMenu("ffNew<Enter><C-Y>5<Enter> <Enter><Enter>"), -1);
  EXPECT_EQ(Choice(), "FF4");
  EXPECT_EQ(form_name.str(), "New");
  EXPECT_EQ(form_number, 5);
  EXPECT_EQ(form_switch, 1);
}

TEST_F(RunTest, AFieldLeftWithDownShowsTheOldValueAgain) {
  std::string row;
  // Up goes on to item '4', whose window leaves item '1' in sight.
  EXPECT_EQ(RunAndLook("ffXyz<Up>", [] { menu::RunMenu(); }, [&] { row = Row(5 + 1 + 1); }), 255);
  // The form's inner area starts at (21, 6); item '1' is at (12, 1) in it.
  EXPECT_EQ(row.substr(21 + 12, 3), "Old") << row;

  Boot();
  Define();
  EXPECT_EQ(RunMenu("ffXyz<Down><Esc>"), -1);
  EXPECT_EQ(form_name.str(), "Old");
}

TEST_F(RunTest, AFormRunsItsFieldsActionsAndThenItsOwn) {
  menu::SetAction(&FieldDone, "FF1");
  menu::SetAction(&FormDone, "FF");
  menu::SetAction(&FileClosed, "F");
  EXPECT_EQ(RunMenu("ff<Enter><Esc>"), -1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"field", "form", "file"}));
}

TEST_F(RunTest, AFormGoesOnWhenAnActionSetsMenuDone) {
  menu::SetAction(&EndRun, "FF1");
  EXPECT_EQ(RunMenu("ff<Enter><Esc>"), -1);
  EXPECT_EQ(Choice(), "FF2");
}

// A form whose item '2' has nothing attached, as the bar's only item.
class SparseFormTest : public mt::MenuTest {
 protected:
  void SetUp() override {
    mt::MenuTest::SetUp();
    menu::CreateMenu(root, 0, 0, "");
    menu::AddMenu(1, bar.data(), "", kind::MenuBar);
  }
  menu::MenuRoot* root = nullptr;
  std::array<MenuItem, 1> bar{menu::Item('F', "Form")};
  Lines<10, 2> text{"Form", ""};
  rt::PString<100> a, b;
};

TEST_F(SparseFormTest, ItemsWithNothingAttachedArePassedOverInTheDirectionOfTheMove) {
  menu::AddForm(5, 5, 4, "F");
  menu::AddTextPanel(0, 0, 10, 2, text.bytes.data(), "F0");
  menu::AddStrFieldAt(0, 0, 4, a, "F1");
  menu::AddStrFieldAt(0, 1, 4, b, "F3");
  const ChoiceCase cases[] = {
      {"f<Down><Esc>", "F3"},
      {"f<Down><Up><Esc>", "F1"},
      {"f<Up><Esc>", "F3"},
      {"f<Down><Down><Esc>", "F1"},
      {"f<Tab><Esc>", "F1"},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(Run(c.keys, [] { menu::RunMenu(); }), -1);
    EXPECT_EQ(MenuChoice().str(), c.choice);
  }
}

TEST_F(SparseFormTest, AFormWithNothingToEnterWaitsForEnterOrEsc) {
  menu::AddForm(5, 5, 2, "F");
  menu::AddTextPanel(0, 0, 10, 2, text.bytes.data(), "F0");
  EXPECT_EQ(Run("fx<Down><Enter>", [] { menu::RunMenu(); }), -1);
  EXPECT_EQ(MenuChoice().str(), "");
  EXPECT_EQ(LastKey(), kKeyEnter);
}

// ---- The screen ----

// After "f": the bar across the top with F highlighted, F's pull-down under it with H
// highlighted.
TEST_F(RunTest, MenuWindowsAreFramedAndHighlightTheSelectionInTextMode) {
  std::vector<std::string> rows;
  std::array<uint8_t, 4> attr{};
  EXPECT_EQ(RunAndLook("f", [] { menu::RunMenu(); },
                       [&] {
                         for (int r = 0; r < 12; ++r) rows.push_back(Row(r));
                         attr = {Attr(1, 1), Attr(7, 1), Attr(1, 3), Attr(1, 4)};
                       }),
            255);
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(uint8_t(rows[0][0]), 0xC9);
  EXPECT_NE(rows[0].find("Fonteditor"), std::string::npos);  // only the top window's title
  EXPECT_EQ(rows[1].substr(0, 21), "\xBA" "Filer Afslut Rediger");
  EXPECT_EQ(uint8_t(rows[2][0]), 0xC9);  // the pull-down's frame covers the bar's bottom line
  EXPECT_EQ(rows[2].find("Fonteditor"), std::string::npos);
  EXPECT_EQ(rows[3].substr(0, 5), "\xBA" "Hent");
  EXPECT_EQ(rows[9].substr(0, 5), "\xBA" "Quit");
  EXPECT_EQ(uint8_t(rows[10][0]), 0xC8);
  EXPECT_EQ(uint8_t(rows[10][20]), 0xBC);  // 19 inner columns
  // Highlighted: F in the bar, H in the pull-down.
  EXPECT_NE(attr[0], attr[1]);
  EXPECT_NE(attr[2], attr[3]);
  EXPECT_EQ(attr[0], attr[2]);
  EXPECT_EQ(attr[1], attr[3]);
}

TEST_F(RunTest, MenuWindowsAreFramedAndHighlightTheSelectionInGraphicsMode) {
  gfx::EnterGraphics();
  bool frame = false, bar_sel = false, bar_other = false, pull_sel = false, pull_other = false;
  EXPECT_EQ(RunAndLook("f<Down>", [] { menu::RunMenu(); },
                       [&] {
                         // Dark on light; the highlighted caption light on dark.
                         frame = CellsShow(0, 2, "\xC9\xCD\xCD", true);
                         bar_sel = CellsShow(1, 1, "Filer", false);
                         bar_other = CellsShow(7, 1, "Afslut", true);
                         pull_sel = CellsShow(1, 4, "Gem", false);
                         pull_other = CellsShow(1, 3, "Hent", true);
                       }),
            255);
  EXPECT_TRUE(frame);
  EXPECT_TRUE(bar_sel);
  EXPECT_TRUE(bar_other);
  EXPECT_TRUE(pull_sel);
  EXPECT_TRUE(pull_other);
}

TEST_F(RunTest, ARunLeavesTheScreenAndTheHeapAsItFoundThem) {
  gfx::EnterGraphics();
  const std::size_t used = rt::HeapUsed();
  EXPECT_EQ(RunMenu("fnabc<Enter>ff<Esc>"), -1);
  EXPECT_EQ(rt::HeapUsed(), used);
  bool blank = true;
  for (int y = 0; y < 100 && blank; ++y)
    for (int x = 0; x < 400 && blank; ++x) blank = !m.Pixel(x, y);
  EXPECT_TRUE(blank);
}

TEST_F(RunTest, AFieldShowsItsValueInItsOwnWindow) {
  std::string row;
  number = -42;
  EXPECT_EQ(RunAndLook("ft", [] { menu::RunMenu(); }, [&] { row = Row(8); }), 255);
  // Opened at (X + 3, Y + Sel + 1) of the pull-down at (0, 2): the frame at column 3, row 7;
  // the value left-aligned in the Count + 1 columns of the row under it.
  EXPECT_EQ(row.substr(3, 8), "\xBA" "-42   \xBA") << row;
}

TEST_F(RunTest, RunningWithoutATreeIsAnError) {
  menu::MenuUnitInit();
  EXPECT_EQ(RunMenu(""), 1);
  EXPECT_TRUE(ScreenHas(mt::ErrorMessage(9)));
}

// ---- Number conversion ----

TEST(ConvertInteger, ReadsDecimalAndHexWithTheErrorPosition) {
  struct Case {
    const char* text;
    int16_t value;
    int16_t error;
  } cases[] = {
      {"12", 12, 0},         {"  -12", -12, 0},     {"+7", 7, 0},
      {"$1F", 31, 0},        {"$ffff", -1, 0},      {"-$10", -16, 0},
      {"40000", -25536, 0},  // the low 16 bits of a 32-bit number
      {"2147483647", -1, 0}, {"-2147483648", 0, 0},
      {"12a", 0, 3},         {"", 0, 1},            {"   ", 0, 4},
      {"-", 0, 2},           {"12 ", 0, 3},         {"1 2", 0, 2},
      {"$", 0, 2},           {"$1G", 0, 3},         {"2147483648", 0, 10},
      {"$100000000", 0, 10}, {"1.5", 0, 2},
  };
  for (const Case& c : cases) {
    int16_t v = 99;
    EXPECT_EQ(menu::ConvertInteger(c.text, v), c.error) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(ConvertReal, ReadsAFractionAndAnExponent) {
  struct Case {
    const char* text;
    double value;
    int16_t error;
  } cases[] = {
      {"1.5", 1.5, 0},   {"-2.25e1", -22.5, 0}, {"3E+2", 300, 0}, {" 7", 7, 0},
      {"1.", 0, 3},      {".5", 0, 1},          {"1e", 0, 3},     {"1.5x", 0, 4},
      {"", 0, 1},        {"2e39", 0, 5},        {"1e-2", 0.01, 0},
  };
  for (const Case& c : cases) {
    double v = 99;
    EXPECT_EQ(menu::ConvertReal(c.text, v), c.error) << c.text;
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  }
}

}  // namespace
