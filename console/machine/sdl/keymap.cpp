/*
 * Reduces SDL key events to plain values and hands them to the shared overloads of the same names,
 * which decide the result.
 */
#include "console/machine/sdl/keymap.h"

namespace machine {

// The shared table is keyed by USB HID usages, which SDL's scan codes are.
static_assert(SDL_SCANCODE_A == kUsageKeyA && SDL_SCANCODE_RETURN == kUsageEnter &&
              SDL_SCANCODE_F1 == kUsageF1 && SDL_SCANCODE_UP == kUsageArrowUp &&
              SDL_SCANCODE_KP_ENTER == kUsageNumpadEnter &&
              SDL_SCANCODE_NONUSBACKSLASH == kUsageIntlBackslash &&
              SDL_SCANCODE_CANCEL == kUsageCancel);

uint8_t PcScanCode(SDL_Scancode scancode) {
  // The cast selects the shared uint16_t overload; without it this function would call itself
  // forever.
  return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? PcScanCode(uint16_t(scancode)) : 0;
}

HostKey HostKeyOf(const SDL_Keysym& key) {
  HostKey k;
  k.usage = key.scancode >= 0 && key.scancode < SDL_NUM_SCANCODES ? uint16_t(key.scancode) : 0;
  // The letter follows the keyboard layout, while `usage` names the physical place, so the two can
  // differ.
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) k.letter = char('a' + (key.sym - SDLK_a));
  k.ctrl = (key.mod & KMOD_CTRL) != 0;
  k.shift = (key.mod & KMOD_SHIFT) != 0;
  // KMOD_MODE is AltGr, which counts as Alt here.
  k.alt = (key.mod & (KMOD_ALT | KMOD_MODE)) != 0;
  k.num_lock = (key.mod & KMOD_NUM) != 0;
  return k;
}

KeyTranslation TranslateKeyDown(const SDL_Keysym& key) {
  return TranslateKeyDown(HostKeyOf(key));
}

}  // namespace machine
