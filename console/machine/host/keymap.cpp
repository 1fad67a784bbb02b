#include "console/machine/host/keymap.h"

#include <array>

#include "runtime/cp865.h"

namespace machine {
namespace {

struct KeyEntry {
  uint16_t usage;
  const char* code;  // the browser's name of the key
  uint8_t pc;        // PC scan code
};

// Physical keys, their browser names and their PC scan codes. The keypad's own codes are those of
// the BIOS without the enhanced prefix (keypad Enter as Enter, keypad / as /).
constexpr KeyEntry kKeys[] = {
    {kUsageEscape, "Escape", kScanEsc},
    {kUsageDigit1, "Digit1", kScan1},
    {kUsageDigit2, "Digit2", kScan2},
    {kUsageDigit3, "Digit3", kScan3},
    {kUsageDigit4, "Digit4", kScan4},
    {kUsageDigit5, "Digit5", kScan5},
    {kUsageDigit6, "Digit6", kScan6},
    {kUsageDigit7, "Digit7", kScan7},
    {kUsageDigit8, "Digit8", kScan8},
    {kUsageDigit9, "Digit9", kScan9},
    {kUsageDigit0, "Digit0", kScan0},
    {kUsageMinus, "Minus", kScanMinus},
    {kUsageEqual, "Equal", kScanEqual},
    {kUsageBackspace, "Backspace", kScanBackspace},
    {kUsageTab, "Tab", kScanTab},
    {kUsageKeyQ, "KeyQ", kScanQ},
    {kUsageKeyW, "KeyW", kScanW},
    {kUsageKeyE, "KeyE", kScanE},
    {kUsageKeyR, "KeyR", kScanR},
    {kUsageKeyT, "KeyT", kScanT},
    {kUsageKeyY, "KeyY", kScanY},
    {kUsageKeyU, "KeyU", kScanU},
    {kUsageKeyI, "KeyI", kScanI},
    {kUsageKeyO, "KeyO", kScanO},
    {kUsageKeyP, "KeyP", kScanP},
    {kUsageBracketLeft, "BracketLeft", kScanLeftBracket},
    {kUsageBracketRight, "BracketRight", kScanRightBracket},
    {kUsageEnter, "Enter", kScanEnter},
    {kUsageKeyA, "KeyA", kScanA},
    {kUsageKeyS, "KeyS", kScanS},
    {kUsageKeyD, "KeyD", kScanD},
    {kUsageKeyF, "KeyF", kScanF},
    {kUsageKeyG, "KeyG", kScanG},
    {kUsageKeyH, "KeyH", kScanH},
    {kUsageKeyJ, "KeyJ", kScanJ},
    {kUsageKeyK, "KeyK", kScanK},
    {kUsageKeyL, "KeyL", kScanL},
    {kUsageSemicolon, "Semicolon", kScanSemicolon},
    {kUsageQuote, "Quote", kScanQuote},
    {kUsageBackquote, "Backquote", kScanBackquote},
    {kUsageBackslash, "Backslash", kScanBackslash},
    {kUsageIntlHash, "IntlHash", kScanBackslash},  // the key left of Enter on ISO keyboards
    {kUsageKeyZ, "KeyZ", kScanZ},
    {kUsageKeyX, "KeyX", kScanX},
    {kUsageKeyC, "KeyC", kScanC},
    {kUsageKeyV, "KeyV", kScanV},
    {kUsageKeyB, "KeyB", kScanB},
    {kUsageKeyN, "KeyN", kScanN},
    {kUsageKeyM, "KeyM", kScanM},
    {kUsageComma, "Comma", kScanComma},
    {kUsagePeriod, "Period", kScanPeriod},
    {kUsageSlash, "Slash", kScanSlash},
    {kUsageNumpadMultiply, "NumpadMultiply", kScanKeypadMultiply},
    {kUsageSpace, "Space", kScanSpace},
    {kUsageF1, "F1", kScanF1},
    {kUsageF2, "F2", kScanF2},
    {kUsageF3, "F3", kScanF3},
    {kUsageF4, "F4", kScanF4},
    {kUsageF5, "F5", kScanF5},
    {kUsageF6, "F6", kScanF6},
    {kUsageF7, "F7", kScanF7},
    {kUsageF8, "F8", kScanF8},
    {kUsageF9, "F9", kScanF9},
    {kUsageF10, "F10", kScanF10},
    {kUsageHome, "Home", kScanHome},
    {kUsageArrowUp, "ArrowUp", kScanUp},
    {kUsagePageUp, "PageUp", kScanPgUp},
    {kUsageArrowLeft, "ArrowLeft", kScanLeft},
    {kUsageArrowRight, "ArrowRight", kScanRight},
    {kUsageEnd, "End", kScanEnd},
    {kUsageArrowDown, "ArrowDown", kScanDown},
    {kUsagePageDown, "PageDown", kScanPgDn},
    {kUsageInsert, "Insert", kScanIns},
    {kUsageDelete, "Delete", kScanDel},
    {kUsageNumpad7, "Numpad7", kScanHome},
    {kUsageNumpad8, "Numpad8", kScanUp},
    {kUsageNumpad9, "Numpad9", kScanPgUp},
    {kUsageNumpadSubtract, "NumpadSubtract", kScanKeypadMinus},
    {kUsageNumpad4, "Numpad4", kScanLeft},
    {kUsageNumpad5, "Numpad5", kScanKeypad5},
    {kUsageNumpad6, "Numpad6", kScanRight},
    {kUsageNumpadAdd, "NumpadAdd", kScanKeypadPlus},
    {kUsageNumpad1, "Numpad1", kScanEnd},
    {kUsageNumpad2, "Numpad2", kScanDown},
    {kUsageNumpad3, "Numpad3", kScanPgDn},
    {kUsageNumpad0, "Numpad0", kScanIns},
    {kUsageNumpadDecimal, "NumpadDecimal", kScanDel},
    {kUsageNumpadEnter, "NumpadEnter", kScanEnter},
    {kUsageNumpadDivide, "NumpadDivide", kScanSlash},
    {kUsageIntlBackslash, "IntlBackslash", kScanIntlBackslash},  // left of Z on ISO keyboards
    // Keys with no PC scan code that the translation still knows by name.
    {kUsageF11, "F11", 0},
    {kUsageF12, "F12", 0},
    {kUsagePause, "Pause", 0},
    {kUsageCancel, "Cancel", 0},
};

// Every usage of the keyboard page below this has a place in the table.
constexpr uint16_t kUsageCount = 0x100;

constexpr std::array<uint8_t, kUsageCount> kScanTable = [] {
  std::array<uint8_t, kUsageCount> t{};
  for (const KeyEntry& e : kKeys) t[e.usage] = e.pc;
  return t;
}();

// The keys that arrive as character 0 and a scan code, whatever the modifiers: F1 to F10 and the
// cursor and editing block (the usages from Insert up to Up).
bool IsExtendedKey(uint16_t usage) {
  return (usage >= kUsageF1 && usage <= kUsageF10) ||
         (usage >= kUsageInsert && usage <= kUsageArrowUp);
}

// The keypad's digits and point act as cursor keys while Num Lock is off (5 has no cursor key);
// with it on they type.
bool IsKeypadCursorKey(uint16_t usage) {
  return usage >= kUsageNumpad1 && usage <= kUsageNumpadDecimal && usage != kUsageNumpad5;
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
    case kUsageNumpadEnter:
      return Deliver(kCharEnter, scan);
    case kUsageEscape:
      return Deliver(kCharEsc, scan);
    case kUsageBackspace:
      return Deliver(kCharBackspace, scan);
    case kUsageTab:
      return key.shift ? Deliver(0, scan) : Deliver(kCharTab, scan);  // Shift+Tab is the back tab
    default:
      break;
  }
  if (IsExtendedKey(usage)) return Deliver(0, scan);
  if (IsKeypadCursorKey(usage) && !key.num_lock) return Deliver(0, scan);
  // AltGr (sent as Ctrl+Alt on some systems) types characters; they come as text.
  if (key.ctrl && !key.alt && key.letter >= 'a' && key.letter <= 'z')
    return Deliver(CtrlChar(char(key.letter - 'a' + 'A')), scan);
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
