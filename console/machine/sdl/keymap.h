// Host keys to the BIOS keyboard's (character, scan code) pairs.
//
// A key press comes from SDL twice: as a key event (which key, which modifiers) and, for keys
// that type something, as text. Keys that type nothing become their BIOS codes here from the
// key event: the cursor and editing keys and F1 to F10 as character 0 with their PC scan codes;
// Enter, Esc, Tab, Backspace and Ctrl+letter as their control characters. Typed text becomes
// its code page 865 codes, with the scan code of the key that typed it; a character the code
// page lacks is dropped. F11, F12 and Ctrl+Pause/Break are the window's own and reach the
// program as no key.
#pragma once

#include <SDL_keyboard.h>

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

// The PC (set 1) scan code of the key at a physical place; 0 where the PC keyboard has none.
uint8_t PcScanCode(SDL_Scancode scancode);

// A key event. Modifiers other than Ctrl (and Shift on Tab) do not change the codes: Shift+Up
// is Up.
KeyTranslation TranslateKeyDown(const SDL_Keysym& key);

// Typed text (UTF-8, as SDL delivers it) to keys, appended to `out`; `scan` is the scan code of
// the key that typed it. Characters without a code page 865 code, and the symbols at the
// places of the control characters (§ and ¶ among them), are dropped: they would arrive as
// control keys.
void TranslateText(std::string_view utf8, uint8_t scan, std::vector<Key>& out);

}  // namespace machine
