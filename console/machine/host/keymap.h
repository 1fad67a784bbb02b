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

// USB HID usages (keyboard page 7) of the keys the table knows, named as the browser names them
// (KeyboardEvent.code).
inline constexpr uint16_t kUsageKeyA = 0x04;
inline constexpr uint16_t kUsageKeyB = 0x05;
inline constexpr uint16_t kUsageKeyC = 0x06;
inline constexpr uint16_t kUsageKeyD = 0x07;
inline constexpr uint16_t kUsageKeyE = 0x08;
inline constexpr uint16_t kUsageKeyF = 0x09;
inline constexpr uint16_t kUsageKeyG = 0x0A;
inline constexpr uint16_t kUsageKeyH = 0x0B;
inline constexpr uint16_t kUsageKeyI = 0x0C;
inline constexpr uint16_t kUsageKeyJ = 0x0D;
inline constexpr uint16_t kUsageKeyK = 0x0E;
inline constexpr uint16_t kUsageKeyL = 0x0F;
inline constexpr uint16_t kUsageKeyM = 0x10;
inline constexpr uint16_t kUsageKeyN = 0x11;
inline constexpr uint16_t kUsageKeyO = 0x12;
inline constexpr uint16_t kUsageKeyP = 0x13;
inline constexpr uint16_t kUsageKeyQ = 0x14;
inline constexpr uint16_t kUsageKeyR = 0x15;
inline constexpr uint16_t kUsageKeyS = 0x16;
inline constexpr uint16_t kUsageKeyT = 0x17;
inline constexpr uint16_t kUsageKeyU = 0x18;
inline constexpr uint16_t kUsageKeyV = 0x19;
inline constexpr uint16_t kUsageKeyW = 0x1A;
inline constexpr uint16_t kUsageKeyX = 0x1B;
inline constexpr uint16_t kUsageKeyY = 0x1C;
inline constexpr uint16_t kUsageKeyZ = 0x1D;
inline constexpr uint16_t kUsageDigit1 = 0x1E;
inline constexpr uint16_t kUsageDigit2 = 0x1F;
inline constexpr uint16_t kUsageDigit3 = 0x20;
inline constexpr uint16_t kUsageDigit4 = 0x21;
inline constexpr uint16_t kUsageDigit5 = 0x22;
inline constexpr uint16_t kUsageDigit6 = 0x23;
inline constexpr uint16_t kUsageDigit7 = 0x24;
inline constexpr uint16_t kUsageDigit8 = 0x25;
inline constexpr uint16_t kUsageDigit9 = 0x26;
inline constexpr uint16_t kUsageDigit0 = 0x27;
inline constexpr uint16_t kUsageEnter = 0x28;
inline constexpr uint16_t kUsageEscape = 0x29;
inline constexpr uint16_t kUsageBackspace = 0x2A;
inline constexpr uint16_t kUsageTab = 0x2B;
inline constexpr uint16_t kUsageSpace = 0x2C;
inline constexpr uint16_t kUsageMinus = 0x2D;
inline constexpr uint16_t kUsageEqual = 0x2E;
inline constexpr uint16_t kUsageBracketLeft = 0x2F;
inline constexpr uint16_t kUsageBracketRight = 0x30;
inline constexpr uint16_t kUsageBackslash = 0x31;
inline constexpr uint16_t kUsageIntlHash = 0x32;
inline constexpr uint16_t kUsageSemicolon = 0x33;
inline constexpr uint16_t kUsageQuote = 0x34;
inline constexpr uint16_t kUsageBackquote = 0x35;
inline constexpr uint16_t kUsageComma = 0x36;
inline constexpr uint16_t kUsagePeriod = 0x37;
inline constexpr uint16_t kUsageSlash = 0x38;
inline constexpr uint16_t kUsageF1 = 0x3A;
inline constexpr uint16_t kUsageF2 = 0x3B;
inline constexpr uint16_t kUsageF3 = 0x3C;
inline constexpr uint16_t kUsageF4 = 0x3D;
inline constexpr uint16_t kUsageF5 = 0x3E;
inline constexpr uint16_t kUsageF6 = 0x3F;
inline constexpr uint16_t kUsageF7 = 0x40;
inline constexpr uint16_t kUsageF8 = 0x41;
inline constexpr uint16_t kUsageF9 = 0x42;
inline constexpr uint16_t kUsageF10 = 0x43;
inline constexpr uint16_t kUsageF11 = 0x44;
inline constexpr uint16_t kUsageF12 = 0x45;
inline constexpr uint16_t kUsagePause = 0x48;
inline constexpr uint16_t kUsageInsert = 0x49;
inline constexpr uint16_t kUsageHome = 0x4A;
inline constexpr uint16_t kUsagePageUp = 0x4B;
inline constexpr uint16_t kUsageDelete = 0x4C;
inline constexpr uint16_t kUsageEnd = 0x4D;
inline constexpr uint16_t kUsagePageDown = 0x4E;
inline constexpr uint16_t kUsageArrowRight = 0x4F;
inline constexpr uint16_t kUsageArrowLeft = 0x50;
inline constexpr uint16_t kUsageArrowDown = 0x51;
inline constexpr uint16_t kUsageArrowUp = 0x52;
inline constexpr uint16_t kUsageNumpadDivide = 0x54;
inline constexpr uint16_t kUsageNumpadMultiply = 0x55;
inline constexpr uint16_t kUsageNumpadSubtract = 0x56;
inline constexpr uint16_t kUsageNumpadAdd = 0x57;
inline constexpr uint16_t kUsageNumpadEnter = 0x58;
inline constexpr uint16_t kUsageNumpad1 = 0x59;
inline constexpr uint16_t kUsageNumpad2 = 0x5A;
inline constexpr uint16_t kUsageNumpad3 = 0x5B;
inline constexpr uint16_t kUsageNumpad4 = 0x5C;
inline constexpr uint16_t kUsageNumpad5 = 0x5D;
inline constexpr uint16_t kUsageNumpad6 = 0x5E;
inline constexpr uint16_t kUsageNumpad7 = 0x5F;
inline constexpr uint16_t kUsageNumpad8 = 0x60;
inline constexpr uint16_t kUsageNumpad9 = 0x61;
inline constexpr uint16_t kUsageNumpad0 = 0x62;
inline constexpr uint16_t kUsageNumpadDecimal = 0x63;
inline constexpr uint16_t kUsageIntlBackslash = 0x64;
inline constexpr uint16_t kUsageCancel = 0x9B;  // what some keyboards send for Ctrl+Pause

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
