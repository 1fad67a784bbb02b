// The key translation the window and the web page share, driven by the browser's key names.
// (The window's own cases, through SDL's key events, are in tests/sdl.)
#include <gtest/gtest.h>

#include "console/machine/host/keymap.h"

namespace {

using machine::HostAction;
using machine::HostKey;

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

TEST(HostKeys, BrowserKeyNamesBecomeTheBiosCodes) {
  struct Case {
    const char* name;
    HostKey key;
    HostAction action;
    uint8_t ch, scan;
  } cases[] = {
      {"ArrowUp", Press("ArrowUp"), HostAction::Key, 0, 0x48},
      {"ArrowRight", Press("ArrowRight"), HostAction::Key, 0, 0x4D},
      {"PageDown", Press("PageDown"), HostAction::Key, 0, 0x51},
      {"Delete", Press("Delete"), HostAction::Key, 0, 0x53},
      {"F1", Press("F1"), HostAction::Key, 0, 0x3B},
      {"F10", Press("F10"), HostAction::Key, 0, 0x44},
      {"Enter", Press("Enter"), HostAction::Key, 13, 0x1C},
      {"NumpadEnter", Press("NumpadEnter"), HostAction::Key, 13, 0x1C},
      {"Escape", Press("Escape"), HostAction::Key, 27, 0x01},
      {"Shift+Tab", Press("Tab", 0, false, true), HostAction::Key, 0, 0x0F},
      {"Ctrl+Y", Press("KeyY", 'y', true), HostAction::Key, 25, 0x15},
      // The layout's letter decides, as on a German keyboard where Y and Z swap.
      {"Ctrl+Z on the Y key", Press("KeyY", 'z', true), HostAction::Key, 26, 0x15},
      {"Numpad7 without Num Lock", Press("Numpad7"), HostAction::Key, 0, 0x47},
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
    if (c.action == HostAction::Key) {
      EXPECT_EQ(t.key.Char, c.ch);
      EXPECT_EQ(t.key.Scan, c.scan);
    }
  }
}

TEST(HostKeys, TheDanishKeysKeepTheirPlacesScanCodes) {
  // æ, ø and å sit where a US keyboard has ;, ' and [; the browser names the places so.
  EXPECT_EQ(machine::PcScanCode(machine::UsageOfCode("Semicolon")), 0x27);
  EXPECT_EQ(machine::PcScanCode(machine::UsageOfCode("Quote")), 0x28);
  EXPECT_EQ(machine::PcScanCode(machine::UsageOfCode("BracketLeft")), 0x1A);
  EXPECT_EQ(machine::PcScanCode(machine::UsageOfCode("IntlBackslash")), 0x56);
  EXPECT_EQ(machine::UsageOfCode(""), 0);
  EXPECT_EQ(machine::UsageOfCode("keya"), 0);  // names are exact
  EXPECT_EQ(machine::PcScanCode(0xFFFF), 0);
}

}  // namespace
