// Host keys to the BIOS keyboard's (character, scan code) pairs: the one translation the window
// and the web page share.
//
// A host describes a key press by the physical key (its USB HID usage on the keyboard page:
// SDL's scan codes are these numbers, and the browser's KeyboardEvent.code names map onto them
// through UsageOfCode) and the letter the layout puts on it. Keys that type nothing become their
// BIOS codes here: the cursor and editing keys and F1 to F10 as character 0 with their PC scan
// codes; Enter, Esc, Tab, Backspace and Ctrl+letter as their control characters. Typed text
// becomes its code page 865 codes, with the scan code of the key that typed it; a character the
// code page lacks is dropped. F11, F12 and Ctrl+Pause/Break are the host's own and reach the
// program as no key.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/machine/machine.h"

namespace machine {

enum class HostAction : uint8_t {
  None,              // the key types text (or nothing): see TranslateText
  Key,               // hand `key` to the program
  CtrlBreak,         // Ctrl+Pause/Break
  ToggleFullScreen,  // F11
  Screenshot,        // F12
};

struct KeyTranslation {
  HostAction action = HostAction::None;
  Key key;
};

// One key press as any host can describe it.
struct HostKey {
  uint16_t usage = 0;  // USB HID usage (keyboard page 7) of the physical key; 0 when unknown
  char letter = 0;     // the letter 'a'..'z' the layout gives the key, or 0
  bool ctrl = false;
  bool shift = false;
  bool alt = false;       // Alt or AltGr
  bool num_lock = false;  // the keypad's digits type digits
};

// The PC (set 1) scan code of the key with that usage; 0 where the PC keyboard has none.
uint8_t PcScanCode(uint16_t usage);

// The usage of a key named as the browser's KeyboardEvent.code names it ("KeyA", "ArrowUp",
// "Numpad7", ...); 0 for a name the PC keyboard has no key for.
uint16_t UsageOfCode(std::string_view code);

// A key press. Modifiers other than Ctrl (and Shift on Tab) do not change the codes: Shift+Up
// is Up.
KeyTranslation TranslateKeyDown(const HostKey& key);

// Typed text (UTF-8) to keys, appended to `out`; `scan` is the scan code of the key that typed
// it. Characters without a code page 865 code, and the symbols at the places of the control
// characters (§ and ¶ among them), are dropped: they would arrive as control keys.
void TranslateText(std::string_view utf8, uint8_t scan, std::vector<Key>& out);

}  // namespace machine
