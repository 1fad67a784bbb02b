// The key reader and the one-line editor.
#include <string>

#include "tests/menu/fixture.h"

namespace {

using menu::EditLine;
using menu::ExtendedKey;
using menu::GetKey;
using menu::kKeyBackspace;
using menu::kKeyCtrlY;
using menu::kKeyDel;
using menu::kKeyDown;
using menu::kKeyEnd;
using menu::kKeyEnter;
using menu::kKeyEsc;
using menu::kKeyF1;
using menu::kKeyF2;
using menu::kKeyHome;
using menu::kKeyIns;
using menu::kKeyLeft;
using menu::kKeyPgDn;
using menu::kKeyPgUp;
using menu::kKeyRight;
using menu::kKeyTab;
using menu::kKeyUp;
using menu::LastKey;
constexpr uint8_t kExt = menu::kExtended;

// ---- GetKey ----

struct KeyCase {
  const char* script;
  uint8_t last;
  uint8_t extended;
};

class GetKeyTest : public mt::MenuTest {};

TEST_F(GetKeyTest, ReportsEachKeyAsCodeAndKind) {
  const KeyCase cases[] = {
      {"a", 'a', 0},
      {"å", 0x86, 0},                      // cp865 letters are plain characters
      {"<x7F>", machine::kCharDelete, 0},  // a plain key, not a control character
      {" ", ' ', 0},
      {"<Enter>", kKeyEnter, kExt},  // control characters are extended
      {"<Esc>", kKeyEsc, kExt},
      {"<Tab>", kKeyTab, kExt},
      {"<BS>", kKeyBackspace, kExt},
      {"<Up>", kKeyUp, kExt},  // keys that arrive as 0 and a scan code
      {"<F1>", kKeyF1, kExt},
      {"<e68>", 0x68, kExt},
      // The cursor keys' control equivalents are folded into the cursor codes.
      {"<C-S>", kKeyLeft, kExt},
      {"<C-D>", kKeyRight, kExt},
      {"<C-E>", kKeyUp, kExt},
      {"<C-X>", kKeyDown, kExt},
      {"<C-A>", kKeyHome, kExt},
      {"<C-F>", kKeyEnd, kExt},
      {"<C-G>", kKeyDel, kExt},
      {"<C-V>", kKeyIns, kExt},
      {"<C-R>", kKeyPgUp, kExt},
      {"<C-C>", kKeyPgDn, kExt},
      // Every other control character keeps its own code.
      {"<C-B>", machine::CtrlChar('B'), kExt},
      {"<C-Y>", kKeyCtrlY, kExt},
  };
  for (const KeyCase& c : cases) {
    Keys(c.script);
    GetKey();
    EXPECT_EQ(LastKey(), c.last) << c.script;
    EXPECT_EQ(ExtendedKey(), c.extended) << c.script;
  }
}

// ---- EditLine ----

// A one-line field as the menus make one: a framed window whose inner area is columns 0..w.
class EditLineTest : public mt::MenuTest {
 protected:
  static constexpr int kCol = 10, kRow = 5;  // the window's frame corner on the screen
  void OpenField(int16_t w) {
    gfx::DefineWindow(win, kCol, int16_t(kCol + w + 2), kRow, kRow + 2);
    gfx::SetWindowColours(win, 0, 255);
    gfx::OpenWindow(win);
    gfx::DrawBoxFrame();
  }
  // The field's visible text in text mode.
  std::string Shown(int w) const {
    std::string s = Row(kRow + 1).substr(kCol + 1, std::size_t(w + 1));
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }

  gfx::WindowPtr win = nullptr;
  rt::PString<100> text;
  int16_t pos = 0;
  bool changed = false;
  bool insert = false;
  menu::KeySet terms = menu::MakeKeySet({kKeyTab, kKeyEnter, kKeyEsc});
  void Edit(int16_t max_len = 100) { EditLine(text, terms, pos, 0, 0, max_len, changed, insert); }
};

struct EditCase {
  const char* what;
  const char* text;
  int16_t pos;
  int16_t max_len;
  bool insert;
  const char* keys;
  const char* want_text;
  int16_t want_pos;
  bool want_changed;
  bool want_insert;
  uint8_t want_last;
  uint8_t want_ext;
  int bells;
};

TEST_F(EditLineTest, EditsInPlace) {
  const EditCase cases[] = {
      {"types into an empty text", "", 0, 20, false, "abc<Enter>", "abc", 3, true, false, kKeyEnter, kExt, 0},
      {"overwrites", "hello", 1, 20, false, "XY<Enter>", "hXYlo", 3, true, false, kKeyEnter, kExt, 0},
      {"Ins switches to insert", "hello", 1, 20, false, "<Ins>XY<Enter>", "hXYello", 3, true, true, kKeyEnter, kExt, 0},
      {"Ins switches back", "ab", 0, 20, true, "<Ins>X<Enter>", "Xb", 1, true, false, kKeyEnter, kExt, 0},
      {"accepts max_len + 1 characters", "", 0, 3, false, "abcde<Enter>", "abcd", 4, true, false, kKeyEnter, kExt, 1},
      {"End and Home", "hello", 2, 20, false, "<End>X<Home>Y<Enter>", "YelloX", 1, true, false, kKeyEnter, kExt, 0},
      {"Left at the start and Right at the end do nothing", "ab", 0, 20, false,
       "<Left><Right><Right><Right>X<Enter>", "abX", 3, true, false, kKeyEnter, kExt, 0},
      {"Backspace deletes left of the cursor", "hello", 3, 20, false, "<BS><Enter>", "helo", 2, true, false, kKeyEnter, kExt, 0},
      {"Del deletes under the cursor", "hello", 1, 20, false, "<Del><Enter>", "hllo", 1, true, false, kKeyEnter, kExt, 0},
      {"Ctrl-Y deletes to the end", "hello", 2, 20, false, "<C-Y><Enter>", "he", 2, true, false, kKeyEnter, kExt, 0},
      {"Ctrl-S and Ctrl-D move", "abc", 3, 20, false, "<C-S><C-S><C-D>X<Enter>", "abX", 3, true, false, kKeyEnter, kExt, 0},
      {"127 is typed", "", 0, 20, false, "<x7F><Enter>", "\x7F", 1, true, false, kKeyEnter, kExt, 0},
      {"an empty text: pos 5 is 0, Right nothing, Backspace beeps, Del sets changed", "", 5, 20, false,
       "<Right><BS><Del><Enter>", "", 0, true, false, kKeyEnter, kExt, 1},
      {"Up ends although not a terminator", "ab", 1, 20, false, "<Up>", "ab", 1, false, false, kKeyUp, kExt, 0},
      {"PgDn ends", "ab", 1, 20, false, "<PgDn>", "ab", 1, false, false, kKeyPgDn, kExt, 0},
      {"F2 ends", "ab", 1, 20, false, "<F2>", "ab", 1, false, false, kKeyF2, kExt, 0},
      {"Ctrl-B ends", "ab", 1, 20, false, "<C-B>", "ab", 1, false, false, machine::CtrlChar('B'), kExt, 0},
      {"Esc ends", "ab", 1, 20, false, "x<Esc>", "ax", 2, true, false, kKeyEsc, kExt, 0},
  };
  OpenField(20);
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    text = std::string_view(c.text);
    pos = c.pos;
    changed = false;
    insert = c.insert;
    const int bells = m.Bells();
    Keys(c.keys);
    Edit(c.max_len);
    EXPECT_EQ(text.str(), c.want_text);
    EXPECT_EQ(pos, c.want_pos);
    EXPECT_EQ(changed, c.want_changed);
    EXPECT_EQ(insert, c.want_insert);
    EXPECT_EQ(LastKey(), c.want_last);
    EXPECT_EQ(ExtendedKey(), c.want_ext);
    EXPECT_EQ(m.Bells() - bells, c.bells);
  }
}

TEST_F(EditLineTest, TerminatorsAreTestedOnTheCodeAlone) {
  OpenField(20);
  static_assert(kKeyLeft == 'K');
  terms = menu::MakeKeySet({'K'});  // also the code of Left
  for (const char* keys : {"K", "<Left>"}) {
    text = std::string_view("abc");
    pos = 2;
    Keys(keys);
    Edit();
    EXPECT_EQ(text.str(), "abc") << keys;
    EXPECT_EQ(pos, 2) << keys;
    EXPECT_EQ(LastKey(), kKeyLeft) << keys;
  }
  EXPECT_EQ(ExtendedKey(), kExt);
}

TEST_F(EditLineTest, TextNeverPassesAHundredCharacters) {
  OpenField(10);
  const std::string hundred(100, 'a');
  text = std::string_view(hundred);
  pos = 0;
  Keys("<End><End>x<Enter>");
  Edit(200);
  EXPECT_EQ(text.str(), hundred);
  EXPECT_TRUE(changed);  // the lost character still counts as a change

  insert = true;
  pos = 0;
  Keys("X<Enter>");
  Edit(200);
  EXPECT_EQ(text.str(), "X" + std::string(99, 'a'));
}

// The field shows columns 0..4; the text is twice as long.
TEST_F(EditLineTest, ScrollsSidewaysWhenTheTextIsWiderThanTheField) {
  OpenField(4);
  text = std::string_view("abcdefghij");
  pos = 0;
  const int bells = m.Bells();

  Keys("<End><Enter>");  // the first End: the last column
  Edit();
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(Shown(4), "abcde");

  // The second End scrolls so the cursor stands after the last character, still in column 4;
  // typing there scrolls one more.
  Keys("<End><End>k<Enter>");
  pos = 0;
  Edit();
  EXPECT_EQ(text.str(), "abcdefghijk");
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(Shown(4).substr(0, 4), "hijk");

  // Home twice: the first visible column, then back to the start. Backspace in the first
  // column beeps though characters lie scrolled out to the left.
  Keys("<End><End><Home><BS><Home>X<Enter>");
  pos = 0;
  Edit();
  EXPECT_EQ(m.Bells() - bells, 1);
  EXPECT_EQ(text.str(), "Xbcdefghijk");
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(Shown(4), "Xbcde");

  // Left in the first column scrolls back one character.
  Keys("<End><End><Home><Left>Y<Enter>");
  pos = 0;
  Edit();
  EXPECT_EQ(text.str(), "XbcdefYhijk");
  EXPECT_EQ(Shown(4), "Yhijk");
}

TEST_F(EditLineTest, ShowsTheTextCursorInTextModeAndHidesItAtTheEnd) {
  OpenField(10);
  text = std::string_view("abc");
  pos = 2;
  machine::CursorPos at;
  bool visible = false;
  EXPECT_EQ(RunAndLook("<Right>", [&] { Edit(); },
                       [&] {
                         at = m.CursorPosition();
                         visible = m.CursorVisible();
                       }),
            255);
  EXPECT_TRUE(visible);
  EXPECT_EQ(at.Column, kCol + 1 + 3);
  EXPECT_EQ(at.Row, kRow + 1);

  Boot();  // the Ctrl-Break that ended the wait ended the program
  OpenField(10);
  Keys("<Enter>");
  Edit();
  EXPECT_FALSE(m.CursorVisible());
}

TEST_F(EditLineTest, ShowsTheCursorCellInReverseVideoInGraphicsMode) {
  gfx::EnterGraphics();
  OpenField(10);
  text = std::string_view("abc");
  pos = 1;
  std::string under_cursor, beside;
  EXPECT_EQ(RunAndLook("", [&] { Edit(); },
                       [&] {
                         under_cursor = CellPicture(kCol + 2, kRow + 1);
                         beside = CellPicture(kCol + 3, kRow + 1);
                       }),
            255);
  // The window writes dark on light; the cursor cell is light on dark.
  EXPECT_EQ(under_cursor, GlyphPicture('b', false));
  EXPECT_EQ(beside, GlyphPicture('c', true));

  Boot();
  gfx::EnterGraphics();
  OpenField(10);
  pos = 1;
  Keys("<Enter>");
  Edit();
  EXPECT_EQ(CellPicture(kCol + 2, kRow + 1), GlyphPicture('b', true));
}

TEST_F(EditLineTest, F1ShowsTheHelpWhileWaitingForAKey) {
  OpenField(10);
  text = std::string_view("abc");
  bool help_shown = false;
  EXPECT_EQ(RunAndLook("<F1>", [&] { Edit(); }, [&] { help_shown = ScreenHas("<HOME>"); }), 255);
  EXPECT_TRUE(help_shown);
}

TEST_F(EditLineTest, TheKeyThatClosesTheHelpDoesNotReachTheText) {
  OpenField(10);
  text = std::string_view("abc");
  pos = 0;
  Keys("<F1>x<Enter>");
  Edit();
  EXPECT_EQ(text.str(), "abc");
  EXPECT_FALSE(changed);
  EXPECT_FALSE(ScreenHas("<HOME>"));
  EXPECT_EQ(Shown(10), "abc");
}

TEST_F(EditLineTest, GotoWindowXYCountsFromTheWindowsInnerCorner) {
  OpenField(10);
  menu::GotoWindowXY(3, 0);
  EXPECT_EQ(m.CursorPosition().Column, kCol + 1 + 3);
  EXPECT_EQ(m.CursorPosition().Row, kRow + 1);
}

}  // namespace
