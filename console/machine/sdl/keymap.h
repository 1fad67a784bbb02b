// SDL's key events to the shared translation (console/machine/host/keymap.h).
//
// A key press comes from SDL twice: as a key event (which key, which modifiers) and, for keys
// that type something, as text (TranslateText). SDL's scan codes are the USB HID usages the
// shared table is keyed by.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>

#include "console/machine/host/keymap.h"

namespace machine {

// The PC (set 1) scan code of the key at a physical place; 0 where the PC keyboard has none.
uint8_t PcScanCode(SDL_Scancode scancode);

// The key event as the shared translation takes it.
HostKey HostKeyOf(const SDL_Keysym& key);

// A key event, translated by the shared table.
KeyTranslation TranslateKeyDown(const SDL_Keysym& key);

}  // namespace machine
