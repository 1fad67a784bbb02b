// The keyboard's vocabulary: the codes a key arrives as, named once here, where the BIOS
// produces them. A key is a (character, scan code) pair (Key):
//
//   - a key that types a character gives its code (code page 865) and the scan code of the
//     key that typed it;
//   - Enter, Esc, Tab, Backspace and Ctrl+letter give their control characters (kChar*) and
//     their keys' scan codes;
//   - the cursor and editing keys and F1 to F10 give character 0 and their scan codes (kScan*);
//   - Ctrl-Break gives character 0 and scan code 0.
//
// The scan codes are the PC keyboard's (set 1), the codes of the physical keys, whatever the
// layout prints on them; the keypad's keys give the codes of the cursor keys they double as
// (keypad 7 is Home). The layers above (the console, the menu library's kKey* names) and every
// host that makes keys (the headless notation, the window's and the page's key table) use these
// names.
#pragma once

#include <array>
#include <cstdint>

namespace machine {

struct Key {
  uint8_t Char = 0;  // character code; 0 for an extended key, and for Ctrl-Break
  uint8_t Scan = 0;  // scan code; 0 with Char 0 is the code the BIOS stores for Ctrl-Break
  friend constexpr bool operator==(const Key&, const Key&) = default;
};
// What the BIOS stores for Ctrl-Break.
inline constexpr Key kBreakKey{0, 0};

// ---- Control characters ----
inline constexpr uint8_t kCharBackspace = 8;
inline constexpr uint8_t kCharTab = 9;
inline constexpr uint8_t kCharEnter = 13;
inline constexpr uint8_t kCharEsc = 27;
inline constexpr uint8_t kCharDelete = 127;  // what some terminals send for Backspace
// Ctrl+A .. Ctrl+Z are the control characters 1 .. 26.
constexpr uint8_t CtrlChar(char upper_letter) {
  return uint8_t(upper_letter - 'A' + 1);
}
inline constexpr uint8_t kCharCtrlC = CtrlChar('C');  // also what a Ctrl-Break reads as
inline constexpr uint8_t kCharCtrlY = CtrlChar('Y');
inline constexpr uint8_t kCharCtrlZ = CtrlChar('Z');

// ---- Scan codes ----
// The main block, row by row.
inline constexpr uint8_t kScanEsc = 0x01;
inline constexpr uint8_t kScan1 = 0x02;
inline constexpr uint8_t kScan2 = 0x03;
inline constexpr uint8_t kScan3 = 0x04;
inline constexpr uint8_t kScan4 = 0x05;
inline constexpr uint8_t kScan5 = 0x06;
inline constexpr uint8_t kScan6 = 0x07;
inline constexpr uint8_t kScan7 = 0x08;
inline constexpr uint8_t kScan8 = 0x09;
inline constexpr uint8_t kScan9 = 0x0A;
inline constexpr uint8_t kScan0 = 0x0B;
inline constexpr uint8_t kScanMinus = 0x0C;
inline constexpr uint8_t kScanEqual = 0x0D;
inline constexpr uint8_t kScanBackspace = 0x0E;
inline constexpr uint8_t kScanTab = 0x0F;
inline constexpr uint8_t kScanQ = 0x10;
inline constexpr uint8_t kScanW = 0x11;
inline constexpr uint8_t kScanE = 0x12;
inline constexpr uint8_t kScanR = 0x13;
inline constexpr uint8_t kScanT = 0x14;
inline constexpr uint8_t kScanY = 0x15;
inline constexpr uint8_t kScanU = 0x16;
inline constexpr uint8_t kScanI = 0x17;
inline constexpr uint8_t kScanO = 0x18;
inline constexpr uint8_t kScanP = 0x19;
inline constexpr uint8_t kScanLeftBracket = 0x1A;  // Å on a Danish keyboard
inline constexpr uint8_t kScanRightBracket = 0x1B;
inline constexpr uint8_t kScanEnter = 0x1C;  // keypad Enter too
inline constexpr uint8_t kScanA = 0x1E;
inline constexpr uint8_t kScanS = 0x1F;
inline constexpr uint8_t kScanD = 0x20;
inline constexpr uint8_t kScanF = 0x21;
inline constexpr uint8_t kScanG = 0x22;
inline constexpr uint8_t kScanH = 0x23;
inline constexpr uint8_t kScanJ = 0x24;
inline constexpr uint8_t kScanK = 0x25;
inline constexpr uint8_t kScanL = 0x26;
inline constexpr uint8_t kScanSemicolon = 0x27;  // Æ
inline constexpr uint8_t kScanQuote = 0x28;      // Ø
inline constexpr uint8_t kScanBackquote = 0x29;
inline constexpr uint8_t kScanBackslash = 0x2B;  // also the ISO key left of Enter
inline constexpr uint8_t kScanZ = 0x2C;
inline constexpr uint8_t kScanX = 0x2D;
inline constexpr uint8_t kScanC = 0x2E;
inline constexpr uint8_t kScanV = 0x2F;
inline constexpr uint8_t kScanB = 0x30;
inline constexpr uint8_t kScanN = 0x31;
inline constexpr uint8_t kScanM = 0x32;
inline constexpr uint8_t kScanComma = 0x33;
inline constexpr uint8_t kScanPeriod = 0x34;
inline constexpr uint8_t kScanSlash = 0x35;  // keypad / too
inline constexpr uint8_t kScanKeypadMultiply = 0x37;
inline constexpr uint8_t kScanSpace = 0x39;
inline constexpr uint8_t kScanIntlBackslash = 0x56;  // the ISO key left of Z (< > on Danish)
// F1 .. F10.
inline constexpr uint8_t kScanF1 = 0x3B;
inline constexpr uint8_t kScanF2 = 0x3C;
inline constexpr uint8_t kScanF3 = 0x3D;
inline constexpr uint8_t kScanF4 = 0x3E;
inline constexpr uint8_t kScanF5 = 0x3F;
inline constexpr uint8_t kScanF6 = 0x40;
inline constexpr uint8_t kScanF7 = 0x41;
inline constexpr uint8_t kScanF8 = 0x42;
inline constexpr uint8_t kScanF9 = 0x43;
inline constexpr uint8_t kScanF10 = 0x44;
// The cursor and editing keys, which the keypad doubles.
inline constexpr uint8_t kScanHome = 0x47;  // keypad 7
inline constexpr uint8_t kScanUp = 0x48;    // keypad 8
inline constexpr uint8_t kScanPgUp = 0x49;  // keypad 9
inline constexpr uint8_t kScanKeypadMinus = 0x4A;
inline constexpr uint8_t kScanLeft = 0x4B;     // keypad 4
inline constexpr uint8_t kScanKeypad5 = 0x4C;  // keypad 5, no cursor key
inline constexpr uint8_t kScanRight = 0x4D;    // keypad 6
inline constexpr uint8_t kScanKeypadPlus = 0x4E;
inline constexpr uint8_t kScanEnd = 0x4F;   // keypad 1
inline constexpr uint8_t kScanDown = 0x50;  // keypad 2
inline constexpr uint8_t kScanPgDn = 0x51;  // keypad 3
inline constexpr uint8_t kScanIns = 0x52;   // keypad 0
inline constexpr uint8_t kScanDel = 0x53;   // keypad .

// The scan codes of the letter keys A .. Z, in the order of the alphabet.
inline constexpr std::array<uint8_t, 26> kLetterScan = {
    kScanA, kScanB, kScanC, kScanD, kScanE, kScanF, kScanG, kScanH, kScanI,
    kScanJ, kScanK, kScanL, kScanM, kScanN, kScanO, kScanP, kScanQ, kScanR,
    kScanS, kScanT, kScanU, kScanV, kScanW, kScanX, kScanY, kScanZ};
// The scan code of the F key 1 .. 10.
constexpr uint8_t FunctionKeyScan(int n) {
  return uint8_t(kScanF1 + n - 1);
}

}  // namespace machine
