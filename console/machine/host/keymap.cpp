#include "console/machine/host/keymap.h"

#include <array>

#include "runtime/cp865.h"

namespace machine {
namespace {

// USB HID usages (keyboard page) of the keys the translation names.
enum Usage : uint16_t {
  kUsageEnter = 0x28,
  kUsageEscape = 0x29,
  kUsageBackspace = 0x2A,
  kUsageTab = 0x2B,
  kUsageF1 = 0x3A,
  kUsageF10 = 0x43,
  kUsageF11 = 0x44,
  kUsageF12 = 0x45,
  kUsagePause = 0x48,
  kUsageInsert = 0x49,
  kUsageUp = 0x52,
  kUsageKeypadEnter = 0x58,
  kUsageKeypad1 = 0x59,
  kUsageKeypad5 = 0x5D,
  kUsageKeypadPeriod = 0x63,
  kUsageCancel = 0x9B,  // what some keyboards send for Ctrl+Pause
  kUsageCount = 0x100,
};

struct KeyEntry {
  uint16_t usage;
  const char* code;  // the browser's name of the key
  uint8_t pc;        // PC scan code
};

// Physical keys, their browser names and their PC scan codes. The keypad's own codes are those of
// the BIOS without the enhanced prefix (keypad Enter as 0x1C, keypad / as 0x35).
constexpr KeyEntry kKeys[] = {
    {0x29, "Escape", 0x01},
    {0x1E, "Digit1", 0x02},
    {0x1F, "Digit2", 0x03},
    {0x20, "Digit3", 0x04},
    {0x21, "Digit4", 0x05},
    {0x22, "Digit5", 0x06},
    {0x23, "Digit6", 0x07},
    {0x24, "Digit7", 0x08},
    {0x25, "Digit8", 0x09},
    {0x26, "Digit9", 0x0A},
    {0x27, "Digit0", 0x0B},
    {0x2D, "Minus", 0x0C},
    {0x2E, "Equal", 0x0D},
    {0x2A, "Backspace", 0x0E},
    {0x2B, "Tab", 0x0F},
    {0x14, "KeyQ", 0x10},
    {0x1A, "KeyW", 0x11},
    {0x08, "KeyE", 0x12},
    {0x15, "KeyR", 0x13},
    {0x17, "KeyT", 0x14},
    {0x1C, "KeyY", 0x15},
    {0x18, "KeyU", 0x16},
    {0x0C, "KeyI", 0x17},
    {0x12, "KeyO", 0x18},
    {0x13, "KeyP", 0x19},
    {0x2F, "BracketLeft", 0x1A},
    {0x30, "BracketRight", 0x1B},
    {0x28, "Enter", 0x1C},
    {0x04, "KeyA", 0x1E},
    {0x16, "KeyS", 0x1F},
    {0x07, "KeyD", 0x20},
    {0x09, "KeyF", 0x21},
    {0x0A, "KeyG", 0x22},
    {0x0B, "KeyH", 0x23},
    {0x0D, "KeyJ", 0x24},
    {0x0E, "KeyK", 0x25},
    {0x0F, "KeyL", 0x26},
    {0x33, "Semicolon", 0x27},
    {0x34, "Quote", 0x28},
    {0x35, "Backquote", 0x29},
    {0x31, "Backslash", 0x2B},
    {0x32, "IntlHash", 0x2B},  // the key left of Enter on ISO keyboards
    {0x1D, "KeyZ", 0x2C},
    {0x1B, "KeyX", 0x2D},
    {0x06, "KeyC", 0x2E},
    {0x19, "KeyV", 0x2F},
    {0x05, "KeyB", 0x30},
    {0x11, "KeyN", 0x31},
    {0x10, "KeyM", 0x32},
    {0x36, "Comma", 0x33},
    {0x37, "Period", 0x34},
    {0x38, "Slash", 0x35},
    {0x55, "NumpadMultiply", 0x37},
    {0x2C, "Space", 0x39},
    {0x3A, "F1", 0x3B},
    {0x3B, "F2", 0x3C},
    {0x3C, "F3", 0x3D},
    {0x3D, "F4", 0x3E},
    {0x3E, "F5", 0x3F},
    {0x3F, "F6", 0x40},
    {0x40, "F7", 0x41},
    {0x41, "F8", 0x42},
    {0x42, "F9", 0x43},
    {0x43, "F10", 0x44},
    {0x4A, "Home", 0x47},
    {0x52, "ArrowUp", 0x48},
    {0x4B, "PageUp", 0x49},
    {0x50, "ArrowLeft", 0x4B},
    {0x4F, "ArrowRight", 0x4D},
    {0x4D, "End", 0x4F},
    {0x51, "ArrowDown", 0x50},
    {0x4E, "PageDown", 0x51},
    {0x49, "Insert", 0x52},
    {0x4C, "Delete", 0x53},
    {0x5F, "Numpad7", 0x47},
    {0x60, "Numpad8", 0x48},
    {0x61, "Numpad9", 0x49},
    {0x56, "NumpadSubtract", 0x4A},
    {0x5C, "Numpad4", 0x4B},
    {0x5D, "Numpad5", 0x4C},
    {0x5E, "Numpad6", 0x4D},
    {0x57, "NumpadAdd", 0x4E},
    {0x59, "Numpad1", 0x4F},
    {0x5A, "Numpad2", 0x50},
    {0x5B, "Numpad3", 0x51},
    {0x62, "Numpad0", 0x52},
    {0x63, "NumpadDecimal", 0x53},
    {0x58, "NumpadEnter", 0x1C},
    {0x54, "NumpadDivide", 0x35},
    {0x64, "IntlBackslash", 0x56},  // the key left of Z on ISO keyboards
    // Keys with no PC scan code that the translation still knows by name.
    {0x44, "F11", 0},
    {0x45, "F12", 0},
    {0x48, "Pause", 0},
    {0x9B, "Cancel", 0},
};

constexpr std::array<uint8_t, kUsageCount> kScanTable = [] {
  std::array<uint8_t, kUsageCount> t{};
  for (const KeyEntry& e : kKeys) t[e.usage] = e.pc;
  return t;
}();

// The keys that arrive as character 0 and a scan code, whatever the modifiers: F1 to F10 and the
// cursor and editing block (Insert 0x49 up to Up 0x52).
bool IsExtendedKey(uint16_t usage) {
  return (usage >= kUsageF1 && usage <= kUsageF10) || (usage >= kUsageInsert && usage <= kUsageUp);
}

// The keypad's digits and point act as cursor keys while Num Lock is off (5 has no cursor key);
// with it on they type.
bool IsKeypadCursorKey(uint16_t usage) {
  return usage >= kUsageKeypad1 && usage <= kUsageKeypadPeriod && usage != kUsageKeypad5;
}

KeyTranslation Deliver(uint8_t ch, uint8_t scan) {
  return {HostAction::Key, Key{ch, scan}};
}

}  // namespace

uint8_t PcScanCode(uint16_t usage) {
  return usage < kUsageCount ? kScanTable[usage] : 0;
}

uint16_t UsageOfCode(std::string_view code) {
  for (const KeyEntry& e : kKeys)
    if (code == e.code) return e.usage;
  return 0;
}

KeyTranslation TranslateKeyDown(const HostKey& key) {
  const uint16_t usage = key.usage;
  const uint8_t scan = PcScanCode(usage);
  switch (usage) {
    case kUsageF11:
      return {HostAction::ToggleFullScreen, {}};
    case kUsageF12:
      return {HostAction::Screenshot, {}};
    case kUsagePause:
    case kUsageCancel:
      return key.ctrl ? KeyTranslation{HostAction::CtrlBreak, {}} : KeyTranslation{};
    case kUsageEnter:
    case kUsageKeypadEnter:
      return Deliver(13, scan);
    case kUsageEscape:
      return Deliver(27, scan);
    case kUsageBackspace:
      return Deliver(8, scan);
    case kUsageTab:
      return key.shift ? Deliver(0, scan) : Deliver(9, scan);  // Shift+Tab is the back tab
    default:
      break;
  }
  if (IsExtendedKey(usage)) return Deliver(0, scan);
  if (IsKeypadCursorKey(usage) && !key.num_lock) return Deliver(0, scan);
  // AltGr (sent as Ctrl+Alt on some systems) types characters; they come as text.
  if (key.ctrl && !key.alt && key.letter >= 'a' && key.letter <= 'z')
    return Deliver(static_cast<uint8_t>(key.letter - 'a' + 1), scan);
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
