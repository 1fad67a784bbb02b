// The key translation the window and the web page share, driven by the browser's key names.
// (The window's own cases, through SDL's key events, are in tests/sdl.)
#include <gtest/gtest.h>

#include "console/machine/host/keymap.h"

namespace {

using machine::HostAction;
using machine::HostKey;

// The code names the key's place and the letter is what the keyboard layout makes of it, 0 for
// none. The flags go by position, so Press("Tab", 0, false, true) is Shift+Tab.
HostKey Press(const char* code, char letter = 0, bool ctrl = false, bool shift = false,
              bool alt = false, bool num_lock = false) {
  HostKey k;
  k.usage = machine::UsageOfCode(code);
  k.letter = letter;
  k.ctrl = ctrl;
  k.shift = shift;
  k.alt = alt;
  k.num_lock = num_lock;
  return k;
}

// HostAction::None means that the press itself gives no PC key, as for a plain letter or a keypad
// digit with Num Lock on. The AltGr case sets Ctrl and Alt together and must not turn into Ctrl+Q.
// In the case of Ctrl+Z on the Y key the character comes from the letter and the scan code from
// the place.
TEST(HostKeys, BrowserKeyNamesBecomeTheBiosCodes) {
  struct Case {
    const char* name;
    HostKey key;
    HostAction action;
    uint8_t ch, scan;
  } cases[] = {
      {"ArrowUp", Press("ArrowUp"), HostAction::Key, 0, machine::kScanUp},
      {"ArrowRight", Press("ArrowRight"), HostAction::Key, 0, machine::kScanRight},
      {"PageDown", Press("PageDown"), HostAction::Key, 0, machine::kScanPgDn},
      {"Delete", Press("Delete"), HostAction::Key, 0, machine::kScanDel},
      {"F1", Press("F1"), HostAction::Key, 0, machine::kScanF1},
      {"F10", Press("F10"), HostAction::Key, 0, machine::kScanF10},
      {"Enter", Press("Enter"), HostAction::Key, machine::kCharEnter, machine::kScanEnter},
      {"NumpadEnter", Press("NumpadEnter"), HostAction::Key, machine::kCharEnter,
       machine::kScanEnter},
      {"Escape", Press("Escape"), HostAction::Key, machine::kCharEsc, machine::kScanEsc},
      {"Shift+Tab", Press("Tab", 0, false, true), HostAction::Key, 0, machine::kScanTab},
      {"Ctrl+Y", Press("KeyY", 'y', true), HostAction::Key, machine::kCharCtrlY, machine::kScanY},
      // The layout's letter decides, as on a German keyboard where Y and Z swap.
      {"Ctrl+Z on the Y key", Press("KeyY", 'z', true), HostAction::Key, machine::kCharCtrlZ,
       machine::kScanY},
      {"Numpad7 without Num Lock", Press("Numpad7"), HostAction::Key, 0, machine::kScanHome},
      {"Numpad7 with Num Lock types", Press("Numpad7", 0, false, false, false, true),
       HostAction::None, 0, 0},
      {"Numpad5 without Num Lock", Press("Numpad5"), HostAction::None, 0, 0},
      {"Ctrl+Pause", Press("Pause", 0, true), HostAction::CtrlBreak, 0, 0},
      {"Ctrl+Cancel", Press("Cancel", 0, true), HostAction::CtrlBreak, 0, 0},
      {"Pause alone", Press("Pause"), HostAction::None, 0, 0},
      {"AltGr letter", Press("KeyQ", 'q', true, false, true), HostAction::None, 0, 0},
      {"a letter types", Press("KeyA", 'a'), HostAction::None, 0, 0},
      {"F11", Press("F11"), HostAction::ToggleFullScreen, 0, 0},
      {"F12", Press("F12"), HostAction::Screenshot, 0, 0},
      {"a key the PC lacks", Press("MetaLeft"), HostAction::None, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine::KeyTranslation t = machine::TranslateKeyDown(c.key);
    EXPECT_EQ(t.action, c.action);
    // For the other actions the table's two zeros are mere fillers, so the key is not compared.
    if (c.action == HostAction::Key) {
      EXPECT_EQ(t.key.Char, c.ch);
      EXPECT_EQ(t.key.Scan, c.scan);
    }
  }
}

// Goes through both steps, from the browser's name to the usage number and from there to the PC
// scan code.
TEST(HostKeys, TheDanishKeysKeepTheirPlacesScanCodes) {
  // æ, ø and å sit where a US keyboard has ;, ' and [; the browser names the places so.
  EXPECT_EQ(machine::PcScanCode(machine::UsageOfCode("Semicolon")), machine::kScanSemicolon);
  EXPECT_EQ(machine::PcScanCode(machine::UsageOfCode("Quote")), machine::kScanQuote);
  EXPECT_EQ(machine::PcScanCode(machine::UsageOfCode("BracketLeft")), machine::kScanLeftBracket);
  EXPECT_EQ(machine::PcScanCode(machine::UsageOfCode("IntlBackslash")),
            machine::kScanIntlBackslash);
  // 0 stands for "no such key" in both steps: an unknown name gives usage 0, and a usage without a
  // PC key gives scan code 0.
  EXPECT_EQ(machine::UsageOfCode(""), 0);
  EXPECT_EQ(machine::UsageOfCode("keya"), 0);  // names are exact
  EXPECT_EQ(machine::PcScanCode(0xFFFF), 0);
}

}  // namespace
