#include "console/machine/sdl/keymap.h"

#include <array>

#include "runtime/cp865.h"

namespace machine {
namespace {

struct ScanEntry {
  SDL_Scancode scancode;
  uint8_t pc;
};

// Physical key places and their PC scan codes. The keypad's own codes are those of the BIOS
// without the enhanced prefix (keypad Enter as 0x1C, keypad / as 0x35).
constexpr ScanEntry kScanCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_HOME, 0x47},
    {SDL_SCANCODE_UP, 0x48},
    {SDL_SCANCODE_PAGEUP, 0x49},
    {SDL_SCANCODE_LEFT, 0x4B},
    {SDL_SCANCODE_RIGHT, 0x4D},
    {SDL_SCANCODE_END, 0x4F},
    {SDL_SCANCODE_DOWN, 0x50},
    {SDL_SCANCODE_PAGEDOWN, 0x51},
    {SDL_SCANCODE_INSERT, 0x52},
    {SDL_SCANCODE_DELETE, 0x53},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_KP_ENTER, 0x1C},
    {SDL_SCANCODE_KP_DIVIDE, 0x35},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
};

constexpr std::array<uint8_t, SDL_NUM_SCANCODES> kScanTable = [] {
  std::array<uint8_t, SDL_NUM_SCANCODES> t{};
  for (const ScanEntry& e : kScanCodes) t[e.scancode] = e.pc;
  return t;
}();

// The keys that arrive as character 0 and a scan code, whatever the modifiers.
constexpr SDL_Keycode kExtendedKeys[] = {
    SDLK_UP,       SDLK_DOWN,   SDLK_LEFT,   SDLK_RIGHT, SDLK_HOME, SDLK_END, SDLK_PAGEUP,
    SDLK_PAGEDOWN, SDLK_INSERT, SDLK_DELETE, SDLK_F1,    SDLK_F2,   SDLK_F3,  SDLK_F4,
    SDLK_F5,       SDLK_F6,     SDLK_F7,     SDLK_F8,    SDLK_F9,   SDLK_F10};

// The keypad's digits act as cursor keys while Num Lock is off; with it on they type digits.
constexpr SDL_Keycode kKeypadKeys[] = {SDLK_KP_7, SDLK_KP_8, SDLK_KP_9, SDLK_KP_4, SDLK_KP_6,
                                       SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_0, SDLK_KP_PERIOD};

template <std::size_t N>
bool OneOf(SDL_Keycode sym, const SDL_Keycode (&keys)[N]) {
  for (SDL_Keycode k : keys)
    if (k == sym) return true;
  return false;
}

KeyTranslation Deliver(uint8_t ch, uint8_t scan) {
  return {HostAction::Key, Key{ch, scan}};
}

}  // namespace

uint8_t PcScanCode(SDL_Scancode scancode) {
  return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? kScanTable[scancode] : 0;
}

KeyTranslation TranslateKeyDown(const SDL_Keysym& key) {
  const SDL_Keycode sym = key.sym;
  const uint8_t scan = PcScanCode(key.scancode);
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  // AltGr (sent as Ctrl+Alt on some systems) types characters; they come as text.
  const bool alt = (key.mod & (KMOD_ALT | KMOD_MODE)) != 0;

  switch (sym) {
    case SDLK_F11:
      return {HostAction::ToggleFullScreen, {}};
    case SDLK_F12:
      return {HostAction::Screenshot, {}};
    case SDLK_PAUSE:
    case SDLK_CANCEL:  // what some keyboards send for Ctrl+Pause
      return ctrl ? KeyTranslation{HostAction::CtrlBreak, {}} : KeyTranslation{};
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Deliver(13, scan);
    case SDLK_ESCAPE:
      return Deliver(27, scan);
    case SDLK_BACKSPACE:
      return Deliver(8, scan);
    case SDLK_TAB:
      return shift ? Deliver(0, scan) : Deliver(9, scan);  // Shift+Tab is the BIOS's back tab
    default:
      break;
  }
  if (OneOf(sym, kExtendedKeys)) return Deliver(0, scan);
  if (OneOf(sym, kKeypadKeys) && (key.mod & KMOD_NUM) == 0) return Deliver(0, scan);
  if (ctrl && !alt && sym >= SDLK_a && sym <= SDLK_z)
    return Deliver(static_cast<uint8_t>(sym - SDLK_a + 1), scan);
  return {};
}

void TranslateText(std::string_view utf8, uint8_t scan, std::vector<Key>& out) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    int code = rt::UnicodeToCp865(rt::DecodeUtf8(utf8, i));
    if (code < 32) continue;  // no code, or one that would arrive as a control key
    out.push_back(Key{static_cast<uint8_t>(code), scan});
  }
}

}  // namespace machine
