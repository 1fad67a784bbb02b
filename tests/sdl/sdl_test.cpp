// The window backend: its pure parts (key translation, strip decode, text rendering, geometry)
// on their own, and the whole machine on SDL's dummy video driver, which needs no display.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "console/machine/host/chargen.h"
#include "console/machine/host/frame.h"
#include "console/machine/sdl/keymap.h"
#include "console/machine/sdl/sdl_machine.h"
#include "console/machine/snapshot.h"
#include "runtime/system.h"
#include "tests/support/program_end.h"

namespace {

using machine::Config;
using machine::Frame;
using machine::HostAction;
using machine::Key;
using machine::Variant;

constexpr Config kWide{};
// These are filled by position, so the order of Config's members matters. The first flag is false
// only in kNoGrey and the second is true only in kPcText; kWide takes the defaults.
constexpr Config kNarrow{Variant::Narrow560x256, true, false, false};
constexpr Config kNoGrey{Variant::Wide720x344, false, false, false};
constexpr Config kPcText{Variant::Wide720x344, true, true, false};

// The rectangle (x, y, w, h) of a frame as an ASCII picture: '#' lit, '.' ground, '?' any other
// grey.
std::vector<std::string> Picture(const Frame& f, int x0, int y0, int w, int h) {
  // The rectangle must lie inside the frame, since nothing is clipped. Each string is one pixel
  // row, which lets a failed comparison print as a picture.
  std::vector<std::string> rows;
  for (int y = y0; y < y0 + h; ++y) {
    std::string row;
    for (int x = x0; x < x0 + w; ++x) {
      uint8_t g = f.grey[std::size_t(y) * std::size_t(f.width_px) + std::size_t(x)];
      row += g == machine::kLitGrey ? '#' : g == machine::kGroundGrey ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// Rows follow one another without padding, so a pixel's index is y * width + x. Neither coordinate
// is checked.
uint8_t GreyAt(const Frame& f, int x, int y) {
  return f.grey[std::size_t(y) * std::size_t(f.width_px) + std::size_t(x)];
}

// ---- Keys ----

SDL_Keysym Sym(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod = KMOD_NONE) {
  SDL_Keysym k{};
  k.sym = sym;
  k.scancode = scancode;
  k.mod = mod;
  return k;
}

// Each case goes through TranslateKeyDown alone, with no window or event queue. The names state
// the condition that matters, such as Num Lock, which turns the keypad's 8 from an arrow into
// typed text.
TEST(KeyTranslation, HostKeysBecomeTheBiosCodes) {
  struct Case {
    const char* name;
    SDL_Keysym key;
    HostAction action;
    uint8_t ch, scan;
  } cases[] = {
      {"Up", Sym(SDLK_UP, SDL_SCANCODE_UP), HostAction::Key, 0, machine::kScanUp},
      {"Down", Sym(SDLK_DOWN, SDL_SCANCODE_DOWN), HostAction::Key, 0, machine::kScanDown},
      {"Left", Sym(SDLK_LEFT, SDL_SCANCODE_LEFT), HostAction::Key, 0, machine::kScanLeft},
      {"Right", Sym(SDLK_RIGHT, SDL_SCANCODE_RIGHT), HostAction::Key, 0, machine::kScanRight},
      {"Home", Sym(SDLK_HOME, SDL_SCANCODE_HOME), HostAction::Key, 0, machine::kScanHome},
      {"End", Sym(SDLK_END, SDL_SCANCODE_END), HostAction::Key, 0, machine::kScanEnd},
      {"PgUp", Sym(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP), HostAction::Key, 0, machine::kScanPgUp},
      {"PgDn", Sym(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN), HostAction::Key, 0, machine::kScanPgDn},
      {"Ins", Sym(SDLK_INSERT, SDL_SCANCODE_INSERT), HostAction::Key, 0, machine::kScanIns},
      {"Del", Sym(SDLK_DELETE, SDL_SCANCODE_DELETE), HostAction::Key, 0, machine::kScanDel},
      {"F1", Sym(SDLK_F1, SDL_SCANCODE_F1), HostAction::Key, 0, machine::kScanF1},
      {"F5", Sym(SDLK_F5, SDL_SCANCODE_F5), HostAction::Key, 0, machine::kScanF5},
      {"F10", Sym(SDLK_F10, SDL_SCANCODE_F10), HostAction::Key, 0, machine::kScanF10},
      {"Shift+Up is Up", Sym(SDLK_UP, SDL_SCANCODE_UP, KMOD_LSHIFT), HostAction::Key, 0,
       machine::kScanUp},
      {"keypad 8 without Num Lock", Sym(SDLK_KP_8, SDL_SCANCODE_KP_8), HostAction::Key, 0,
       machine::kScanUp},
      {"keypad . without Num Lock", Sym(SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD), HostAction::Key, 0,
       machine::kScanDel},
      {"Enter", Sym(SDLK_RETURN, SDL_SCANCODE_RETURN), HostAction::Key, machine::kCharEnter,
       machine::kScanEnter},
      {"keypad Enter", Sym(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER), HostAction::Key,
       machine::kCharEnter, machine::kScanEnter},
      {"Esc", Sym(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), HostAction::Key, machine::kCharEsc,
       machine::kScanEsc},
      {"Tab", Sym(SDLK_TAB, SDL_SCANCODE_TAB), HostAction::Key, machine::kCharTab,
       machine::kScanTab},
      {"Shift+Tab", Sym(SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT), HostAction::Key, 0,
       machine::kScanTab},
      {"Backspace", Sym(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE), HostAction::Key,
       machine::kCharBackspace, machine::kScanBackspace},
      {"Ctrl+A", Sym(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL), HostAction::Key, machine::CtrlChar('A'),
       machine::kScanA},
      {"Ctrl+Y", Sym(SDLK_y, SDL_SCANCODE_Y, KMOD_RCTRL), HostAction::Key, machine::kCharCtrlY,
       machine::kScanY},
      {"Ctrl+Z", Sym(SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL), HostAction::Key, machine::kCharCtrlZ,
       machine::kScanZ},
      {"Ctrl+Pause", Sym(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL), HostAction::CtrlBreak, 0, 0},
      {"F11", Sym(SDLK_F11, SDL_SCANCODE_F11), HostAction::ToggleFullScreen, 0, 0},
      {"F12", Sym(SDLK_F12, SDL_SCANCODE_F12), HostAction::Screenshot, 0, 0},
      // Keys that type come as text; the key event itself gives nothing.
      {"a", Sym(SDLK_a, SDL_SCANCODE_A), HostAction::None, 0, 0},
      {"Shift+a", Sym(SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT), HostAction::None, 0, 0},
      {"AltGr letter (Ctrl+Alt)", Sym(SDLK_q, SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_RALT),
       HostAction::None, 0, 0},
      {"keypad 8 with Num Lock", Sym(SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM), HostAction::None, 0,
       0},
      {"Pause alone", Sym(SDLK_PAUSE, SDL_SCANCODE_PAUSE), HostAction::None, 0, 0},
      {"a lone Shift", Sym(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), HostAction::None, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine::KeyTranslation t = machine::TranslateKeyDown(c.key);
    EXPECT_EQ(t.action, c.action);
    // The key is compared only for HostAction::Key; for the other actions the zeros in the table
    // are fillers and nothing is claimed about t.key.
    if (c.action == HostAction::Key) {
      EXPECT_EQ(t.key.Char, c.ch);
      EXPECT_EQ(t.key.Scan, c.scan);
    }
  }
}

// TranslateText appends one key for each character it can express, so a case may give several keys
// or none. The expected bytes are code page 865 values, for instance 0x9B for ø, and the literals
// rely on this source being read as UTF-8.
TEST(KeyTranslation, TypedTextBecomesCodePage865) {
  struct Case {
    const char* name;
    const char* utf8;
    std::vector<uint8_t> codes;
  } cases[] = {
      {"a letter", "a", {'a'}},
      {"two characters in one event", "A1", {'A', '1'}},
      {"the Danish letters", "æøåÆØÅ", {0x91, 0x9B, 0x86, 0x92, 0x9D, 0x8F}},
      {"other letters of the code page", "éü£", {0x82, 0x81, 0x9C}},
      {"a character the code page lacks is dropped", "a€b", {'a', 'b'}},
      {"symbols at control-character places are dropped", "§¶", {}},
      {"a broken sequence is dropped", "x\xC3", {'x'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Key> keys;
    machine::TranslateText(c.utf8, machine::kScanA, keys);
    std::vector<uint8_t> codes;
    for (Key k : keys) {
      codes.push_back(k.Char);
      // The scan code comes from the caller, not from the character: each key made from one text
      // gets the same one, even the digit in "A1".
      EXPECT_EQ(k.Scan, machine::kScanA);
    }
    EXPECT_EQ(codes, c.codes);
  }
}

TEST(KeyTranslation, TheDanishKeysKeepTheirPlacesScanCodes) {
  // æ, ø and å sit where a US keyboard has ;, ' and [.
  EXPECT_EQ(machine::PcScanCode(SDL_SCANCODE_SEMICOLON), 0x27);
  EXPECT_EQ(machine::PcScanCode(SDL_SCANCODE_APOSTROPHE), 0x28);
  EXPECT_EQ(machine::PcScanCode(SDL_SCANCODE_LEFTBRACKET), 0x1A);
  EXPECT_EQ(machine::PcScanCode(SDL_SCANCODE_NONUSBACKSLASH), 0x56);  // the key left of Z
  // A key with no place on the PC keyboard gives 0.
  EXPECT_EQ(machine::PcScanCode(SDL_SCANCODE_LGUI), 0);
  // SDL_NUM_SCANCODES is one past the last valid scancode, so this checks that a value outside the
  // table is answered with 0 and not looked up.
  EXPECT_EQ(machine::PcScanCode(SDL_Scancode(SDL_NUM_SCANCODES)), 0);
}

// ---- Graphics mode ----

struct VariantCase {
  const char* name;
  Config config;
  // Bytes from one strip to the next. A strip's rows take two bytes each: 2 * 344 = 688 of the 704
  // in the wide variant, which leaves 16 spare, and exactly 2 * 256 = 512 in the narrow one.
  int stride;
};
constexpr VariantCase kVariants[] = {{"720 x 344", kWide, 704}, {"560 x 256", kNarrow, 512}};

TEST(StripDecode, LeftBytesComeFromTheOddAddress) {
  for (const VariantCase& v : kVariants) {
    SCOPED_TRACE(v.name);
    machine::Machine m(v.config);
    uint8_t* bitmap = m.Mem().SegmentBase(m.GraphicsSegment());
    // The highest bit is the leftmost pixel, so 0x81 lights pixels 0 and 7. Together with 0xC0 at
    // the even address, which lights 8 and 9, it makes the first row of the picture below.
    bitmap[1] = 0x81;                 // strip 0, row 0, pixels 0..7
    bitmap[0] = 0xC0;                 // strip 0, row 0, pixels 8..15
    bitmap[v.stride + 2 + 1] = 0x80;  // strip 1, row 1, pixel 16
    bitmap[2 * 2] = 0x01;             // strip 0, row 2, pixel 15
    Frame f;
    machine::DecodeStrips(bitmap, v.stride, m.WidthPx(), m.HeightPx(), f);
    ASSERT_EQ(f.width_px, m.WidthPx());
    ASSERT_EQ(f.height_px, m.HeightPx());
    EXPECT_EQ(Picture(f, 0, 0, 18, 3), (std::vector<std::string>{
                                           "#......###........",
                                           "................#.",
                                           "...............#..",
                                       }));
  }
}

// Random bits compare two separate decoders, DecodeStrips and Machine::Pixel, at every pixel. This
// catches errors in strips or rows which the handful of bytes in the test above never touches.
TEST(StripDecode, AgreesWithTheMachinesOwnDecodeEverywhere) {
  for (const VariantCase& v : kVariants) {
    SCOPED_TRACE(v.name);
    machine::Machine m(v.config);
    uint8_t* bitmap = m.Mem().SegmentBase(m.GraphicsSegment());
    // The seed is fixed, so a failure shows the same bitmap on the next run.
    std::mt19937 random(7);
    for (int i = 0; i < m.GraphicsBytes(); ++i) bitmap[i] = uint8_t(random());
    Frame f;
    machine::DecodeStrips(bitmap, v.stride, m.WidthPx(), m.HeightPx(), f);
    // Only the first difference is reported in full; the rest are counted, since a wrong stride
    // would otherwise print thousands of lines.
    int differences = 0;
    for (int y = 0; y < m.HeightPx(); ++y)
      for (int x = 0; x < m.WidthPx(); ++x)
        if ((GreyAt(f, x, y) == machine::kLitGrey) != m.Pixel(x, y) && differences++ == 0)
          ADD_FAILURE() << "first difference at x " << x << ", y " << y;
    EXPECT_EQ(differences, 0);
  }
}

TEST(StripDecode, TheOnePassArgbDecodeIsTheGreyPictureInArgb) {
  // The window's texture decode against the grey decode, pixel for pixel, by every path the
  // processor has (AVX-512, AVX2, the table), for row spans inside and across the vector path's
  // bands of 8 rows, into rows that start at every 4-byte offset within a cache line.
  using machine::DecodeVectors;
  for (DecodeVectors limit : {DecodeVectors::Avx512, DecodeVectors::Avx2, DecodeVectors::None}) {
    // The limit is an upper bound for the whole process. Asking for the path in use afterwards
    // tells whether the processor really reached it.
    machine::LimitDecodeVectors(limit);
    const DecodeVectors path = machine::DecodeVectorsInUse();
    if (path != limit) continue;  // the processor lacks it; a lower limit covers what it takes
    for (const VariantCase& v : kVariants) {
      SCOPED_TRACE(testing::Message() << v.name << ", path " << int(path));
      machine::Machine m(v.config);
      uint8_t* bitmap = m.Mem().SegmentBase(m.GraphicsSegment());
      std::mt19937 random(3);
      for (int i = 0; i < m.GraphicsBytes(); ++i) bitmap[i] = uint8_t(random());
      Frame grey;
      // The grey decode is the reference here; the tests above have checked it against
      // Machine::Pixel.
      machine::DecodeStrips(bitmap, v.stride, m.WidthPx(), m.HeightPx(), grey);
      const int w = m.WidthPx(), h = m.HeightPx();
      // With a padding of 3 every lead from 0 to 15 is tried; with 0 and 16 only 0, 5, 10 and 15,
      // which keeps the number of combinations down.
      for (int pad : {0, 3, 16})  // a texture's rows may be padded
        for (int lead = 0; lead < 16; lead += pad == 3 ? 1 : 5) {
          const int pitch_px = w + pad;
          // Both ends of a span are included. The list has the whole picture, single rows at the
          // top and bottom, a full band (0..7), two full bands (8..23), and spans that start or
          // end inside a band, such as 3..12.
          for (auto [first, last] : {std::pair{0, h - 1}, {0, 0}, {h - 1, h - 1}, {17, 40},
                                     {0, 7}, {3, 12}, {8, 23}, {h - 9, h - 1}, {5, 11}}) {
            // The buffer starts as zeros, with lead pixels in front of the first row. Those zeros
            // and the ones in the padding show afterwards whether the decode wrote outside its
            // rows.
            std::vector<uint32_t> argb(
                std::size_t(lead) + std::size_t(pitch_px) * std::size_t(last - first + 1), 0);
            // The destination is the first pixel of row `first`, not of row 0, which is why the
            // checks index with y - first. The pitch is given in bytes, four to a pixel.
            machine::DecodeStripsArgb(bitmap, v.stride, w, first, last, argb.data() + lead,
                                      pitch_px * 4);
            for (int y = first; y <= last; ++y)
              for (int x = 0; x < w; ++x)
                ASSERT_EQ(argb[std::size_t(lead + (y - first) * pitch_px + x)],
                          machine::ArgbOfGrey(GreyAt(grey, x, y)))
                    << "x " << x << " y " << y << " rows " << first << ".." << last
                    << " lead " << lead << " pad " << pad;
            // A vector path that rounds its destination down to an aligned address would write
            // here.
            for (int i = 0; i < lead; ++i) ASSERT_EQ(argb[std::size_t(i)], 0u);
            for (int y = first; y < last; ++y)  // the padding stays as it was
              for (int x = w; x < pitch_px; ++x)
                ASSERT_EQ(argb[std::size_t(lead + (y - first) * pitch_px + x)], 0u);
          }
        }
    }
  }
  // Puts the highest limit back, because the setting outlives this test and would slow or change
  // the path of later ones in the same process.
  machine::LimitDecodeVectors(DecodeVectors::Avx512);
}

// ChangedRows gives one span, first to last, both included. Rows between two changed ones are part
// of it even when they are equal, and a first greater than last means that nothing differs.
TEST(StripDecode, ChangedRowsSpanEveryRowThatDiffers) {
  for (const VariantCase& v : kVariants) {
    SCOPED_TRACE(v.name);
    machine::Machine m(v.config);
    const int w = m.WidthPx(), h = m.HeightPx();
    std::vector<uint8_t> before(std::size_t(m.GraphicsBytes()), 0x5A);
    std::vector<uint8_t> after = before;
    // The lambda reads both buffers when called, so each edit of `after` below shows in the next
    // call.
    auto span = [&] { return machine::ChangedRows(before.data(), after.data(), v.stride, w, h); };
    EXPECT_GT(span().first, span().last);                    // nothing changed
    after[std::size_t(3 * v.stride + 2 * 100 + 1)] ^= 0x10;  // strip 3, row 100, left byte
    EXPECT_EQ(span().first, 100);
    EXPECT_EQ(span().last, 100);
    // The last strip, last row, even address, lowest bit: pixel w - 1 of row h - 1. For 720 x 344
    // that is strip 44 and row 343, the end of what the comparison must cover.
    after[std::size_t((w / 16 - 1) * v.stride + 2 * (h - 1))] ^= 1;  // the last pixel
    // The earlier changes are still in place, so the span now has to reach from row 7 across row
    // 100 to the bottom.
    after[std::size_t(2 * 7)] ^= 0x80;                               // strip 0, row 7
    EXPECT_EQ(span().first, 7);
    EXPECT_EQ(span().last, h - 1);
    // Bytes past the strips' rows are not part of the picture.
    after = before;
    // Only the wide variant has spare bytes. In the narrow one 2 * h equals the stride, and this
    // index would be the first byte of strip 1, a visible one.
    if (v.stride > 2 * h) after[std::size_t(2 * h)] ^= 1;
    EXPECT_GT(span().first, span().last);
  }
}

TEST(StripDecode, GraphicsModeShowsTheBitmapAtEitherSegment) {
  Config at_f000 = kWide;
  at_f000.graphics_at_F000 = true;
  machine::Machine m(at_f000);
  const uint8_t block[3] = {0, 0, 0xA0};
  m.SwitchToGraphics(block);
  // Strip 44 holds pixels 704 to 719, and 2 * 343 is the even address of the last row, so bit 0 is
  // pixel 719. A renderer that read the default segment would miss it.
  m.Mem().SegmentBase(0xF000)[44 * 704 + 2 * 343] = 0x01;  // the last pixel
  Frame f;
  machine::RenderDisplay(m, machine::kCharGenerator, {}, f);
  EXPECT_EQ(Picture(f, 717, 342, 3, 2), (std::vector<std::string>{"...", "..#"}));
}

// ---- Text mode ----

// Puts a character and a machine attribute into a cell, through the machine's text layout.
void PutCell(machine::Machine& m, int col, int row, uint8_t ch, uint8_t attribute) {
  machine::FarPtr p = m.TextRowAddress(row);
  p.Offset = uint16_t(p.Offset + 2 * col);
  m.Mem().SetWord(p, uint16_t(attribute << 8 | ch));
}

// The top level depends on the configuration: 12 for 720 x 344 but 4 for 560 x 256. Without the
// grey mapping the numbers act as PC colours, so they do not rise evenly: 7 is light grey (0xA0)
// and 8 the darker one (0x60).
TEST(TextMode, LevelsBecomeGreys) {
  struct Case {
    const char* name;
    Config config;
    int level;
    uint8_t grey;
  } cases[] = {
      {"720 x 344, level 0", kWide, 0, machine::kGroundGrey},
      {"720 x 344, level 4", kWide, 4, 0x60},
      {"720 x 344, level 8", kWide, 8, 0xA0},
      {"720 x 344, level 12 is the top", kWide, 12, machine::kLitGrey},
      {"720 x 344, level 15", kWide, 15, machine::kLitGrey},
      {"560 x 256, level 4 is the top", kNarrow, 4, machine::kLitGrey},
      {"560 x 256, level 0", kNarrow, 0, machine::kGroundGrey},
      {"no grey mapping, black", kNoGrey, 0, machine::kGroundGrey},
      {"no grey mapping, light grey", kNoGrey, 7, 0xA0},
      {"no grey mapping, dark grey", kNoGrey, 8, 0x60},
      {"no grey mapping, white", kNoGrey, 15, machine::kLitGrey},
      {"PC text mode, light grey", kPcText, 7, 0xA0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(machine::TextLevelGrey(c.level, c.config), c.grey);
  }
}

TEST(TextMode, ACellIsItsGlyphInThePalettesLevels) {
  machine::Machine m(kWide);
  uint8_t palette[16] = {0xC0, 0x0C};  // entry 1: level 0 on level 4 (reverse video)
  m.SetTextPalette(palette);
  // A cursor of shape 15, 15 is hidden, so it cannot cover the cells under test.
  m.SetCursorShape(15, 15);
  PutCell(m, 0, 0, 0xDD, 0x02);  // left half block, entry 0
  // 0x0A differs from 0x02 in bit 3 only, and that selects palette entry 1 in place of entry 0.
  PutCell(m, 1, 0, 0xDD, 0x0A);  // the same in entry 1
  Frame f;
  machine::RenderDisplay(m, machine::kCharGenerator, {}, f);
  // Text mode has a frame of its own size: 80 columns and 25 rows of 8 x 8 pixels, whatever the
  // graphics variant.
  ASSERT_EQ(f.width_px, 640);
  ASSERT_EQ(f.height_px, 200);
  // Character 0xDD fills the left four pixels of its cell, so one row shows both foreground and
  // background.
  EXPECT_EQ(Picture(f, 0, 0, 8, 2), (std::vector<std::string>{"####....", "####...."}));
  EXPECT_EQ(GreyAt(f, 8, 0), machine::kGroundGrey);  // entry 1's foreground, level 0
  EXPECT_EQ(GreyAt(f, 12, 0), 0x60);                 // its background, level 4
}

// In this mode the low four bits of the attribute are the foreground and the high four the
// background. A full block hides its background, so 0x70 must show black and 0x0F white.
TEST(TextMode, PcTextModeReadsThePcAttribute) {
  machine::Machine m(kPcText);
  m.SetCursorShape(15, 15);
  PutCell(m, 79, 24, 0xDB, 0x70);  // a full block, black on light grey
  PutCell(m, 78, 24, 0xDB, 0x0F);  // a full block, white on black
  Frame f;
  machine::RenderDisplay(m, machine::kCharGenerator, {}, f);
  // The last cell covers x 632 to 639 and y 192 to 199, so x 631 is the right edge of the cell
  // before it.
  EXPECT_EQ(GreyAt(f, 639, 199), machine::kGroundGrey);
  EXPECT_EQ(GreyAt(f, 631, 199), machine::kLitGrey);
}

TEST(TextMode, TheCursorIsDrawnWithItsShapeAndBlinks) {
  machine::Machine m(kWide);
  m.SetCursorPosition(0, 1, 2);  // row 1, column 2
  struct Case {
    const char* name;
    uint8_t start, end;
    bool cursor_on;
    std::vector<std::string> cell;
  } cases[] = {
      {"normal shape, on",
       6,
       7,
       true,
       {"........", "........", "........", "........", "........", "........", "########",
        "########"}},
      {"normal shape, off",
       6,
       7,
       false,
       {"........", "........", "........", "........", "........", "........", "........",
        "........"}},
      {"block",
       0,
       7,
       true,
       {"########", "########", "########", "########", "########", "########", "########",
        "########"}},
      {"an end past the cell is cut",
       5,
       12,
       true,
       {"........", "........", "........", "........", "........", "########", "########",
        "########"}},
      {"hidden",
       15,
       15,
       true,
       {"........", "........", "........", "........", "........", "........", "........",
        "........"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.SetCursorShape(c.start, c.end);
    Frame f;
    // The first flag is the cursor's blink phase, the second that of blinking text. They are
    // separate, so the text can stay on while the cursor is tested in both phases.
    machine::RenderDisplay(m, machine::kCharGenerator, {c.cursor_on, true}, f);
    // Column 2 of row 1 begins at x 16, y 8.
    EXPECT_EQ(Picture(f, 16, 8, 8, 8), c.cell);
  }
}

TEST(TextMode, BlinkingCellsLoseTheirGlyphInTheOffPhase) {
  machine::Machine m(kWide);
  m.SetCursorShape(15, 15);
  // The added 0x04 is the blink bit; a full block makes the cell's corner pixel enough to tell
  // glyph from background.
  PutCell(m, 0, 0, 0xDB, 0x02 | 0x04);
  Frame on, off;
  machine::RenderDisplay(m, machine::kCharGenerator, {true, true}, on);
  machine::RenderDisplay(m, machine::kCharGenerator, {true, false}, off);
  EXPECT_EQ(GreyAt(on, 0, 0), machine::kLitGrey);
  EXPECT_EQ(GreyAt(off, 0, 0), machine::kGroundGrey);
  // Depends on the cells' attributes and not on a phase: one blinking cell is enough.
  EXPECT_TRUE(machine::TextScreenBlinks(m));
}

TEST(ShownState, ChangesExactlyWithWhatIsShown) {
  machine::Machine m(kWide);
  std::vector<uint8_t> before, after;
  // Takes the state before and after an action and compares the two. The actions build on one
  // another: the last two pass only because an earlier one switched to graphics.
  auto changes = [&](auto&& act) {
    machine::CaptureShownState(m, before);
    act();
    machine::CaptureShownState(m, after);
    return before != after;
  };
  EXPECT_TRUE(changes([&] { PutCell(m, 5, 5, 'x', 0x02); }));
  EXPECT_TRUE(changes([&] { m.SetCursorPosition(0, 3, 4); }));
  EXPECT_TRUE(changes([&] { m.SetCursorShape(15, 15); }));
  EXPECT_TRUE(changes([&] {
    uint8_t palette[16] = {0x40};
    m.SetTextPalette(palette);
  }));
  const uint8_t block[3] = {0, 0, 0xA0};
  EXPECT_TRUE(changes([&] { m.SwitchToGraphics(block); }));
  // 0xD000 is where the wide variant keeps its bitmap by default, unlike the 0xF000 configuration
  // tested earlier.
  EXPECT_TRUE(changes([&] { m.Mem().SegmentBase(0xD000)[100] = 1; }));
  EXPECT_FALSE(changes([&] { PutCell(m, 5, 5, 'y', 0x02); }));  // text is not shown now
  EXPECT_FALSE(changes([&] { m.SetCursorPosition(0, 9, 9); }));
}

// ---- Geometry ----

TEST(Geometry, ThePictureKeepsTheMonitorsShapeInAnyWindow) {
  // 516 is 344 * 1.5, the height at which a 720 x 344 picture has the monitor's proportions.
  const machine::SizePx wide{720, 516};
  struct Case {
    const char* name;
    int out_w, out_h;
    machine::RectPx expected;
  } cases[] = {
      {"exactly the shape", 720, 516, {0, 0, 720, 516}},
      {"twice the shape (HiDPI)", 1440, 1032, {0, 0, 1440, 1032}},
      {"too wide: bars left and right", 2000, 516, {640, 0, 720, 516}},
      {"too tall: bars above and below", 720, 1016, {0, 250, 720, 516}},
      {"full HD", 1920, 1080, {206, 0, 1507, 1080}},
      {"tiny", 3, 2, {0, 0, 3, 2}},
      {"empty", 0, 516, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For full HD the height decides: 1080 * 720 / 516 is 1506.98, rounded to 1507, and the bars
    // share the remaining 413, which puts x at 206. An output with a side of zero gives an empty
    // rectangle and must not divide by it.
    machine::RectPx r = machine::FitDisplay(c.out_w, c.out_h, wide);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.w, c.expected.w);
    EXPECT_EQ(r.h, c.expected.h);
  }
}

TEST(Geometry, ThePanelGoesRightInAWideWindowAndBelowInATallOne) {
  // Both sizes are shapes, scaled by one common factor. Between them lies a gap of 8 at scale 1,
  // so side by side they need 720 + 8 + 200 = 928, and one over the other 516 + 8 + 150 = 674.
  const machine::SizePx display{720, 516}, panel{200, 150};
  struct Case {
    const char* name;
    int out_w, out_h;
    bool below;
    machine::RectPx display, panel;
  } cases[] = {
      {"exactly side by side", 928, 516, false, {0, 0, 720, 516}, {728, 0, 200, 150}},
      {"twice that", 1856, 1032, false, {0, 0, 1440, 1032}, {1456, 0, 400, 300}},
      {"exactly one over the other", 720, 674, true, {0, 0, 720, 516}, {0, 524, 200, 150}},
      {"tall: below, centred", 720, 1000, true, {0, 163, 720, 516}, {0, 687, 200, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the tall case the pair is centred as a whole: (1000 - 674) / 2 = 163, and the panel
    // begins at 163 + 516 + 8 = 687. At scale 2 the gap doubles too, so the panel starts at 1440 +
    // 16 = 1456.
    const machine::WindowLayout l = machine::LayoutWindow(c.out_w, c.out_h, display, panel);
    EXPECT_EQ(l.below, c.below);
    for (auto [got, want] : {std::pair{l.display, c.display}, std::pair{l.panel, c.panel}}) {
      EXPECT_EQ(got.x, want.x);
      EXPECT_EQ(got.y, want.y);
      EXPECT_EQ(got.w, want.w);
      EXPECT_EQ(got.h, want.h);
    }
  }
  // Without a panel the display alone is letterboxed, as before.
  const machine::WindowLayout alone = machine::LayoutWindow(2000, 516, display, {});
  // (2000 - 720) / 2, the same place that FitDisplay gives for this size; the missing panel must
  // not reserve a gap.
  EXPECT_EQ(alone.display.x, 640);
  EXPECT_EQ(alone.panel.w, 0);
}

TEST(Geometry, APointerPositionIsADisplayOrPanelPixelOrNothing) {
  const machine::WindowLayout l =
      machine::LayoutWindow(1856, 1032, {720, 516}, {200, 150});  // twice side by side
  struct Case {
    int ox, oy;
    machine::PointerEvent::Area area;
    int x, y;
  } cases[] = {
      {0, 0, machine::PointerEvent::Area::Display, 0, 0},
      {1439, 1031, machine::PointerEvent::Area::Display, 719, 343},
      {1440, 10, machine::PointerEvent::Area::None, 0, 0},  // the gap
      {1456, 0, machine::PointerEvent::Area::Panel, 0, 0},
      {1855, 299, machine::PointerEvent::Area::Panel, 199, 99},
      {1500, 300, machine::PointerEvent::Area::None, 0, 0},  // under the panel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ox) + "," + std::to_string(c.oy));
    // The layout holds shapes, while the two sizes given here are real pixels, so x and y scale
    // differently. At y 1031 the display gives 1031 * 344 / 1032 = 343, and at y 299 the panel
    // gives 299 * 100 / 300 = 99, both rounded down so that they stay inside.
    const machine::PointerEvent e = machine::LocatePointer(l, {720, 344}, {200, 100}, c.ox, c.oy);
    EXPECT_EQ(e.area, c.area);
    EXPECT_EQ(e.x, c.x);
    EXPECT_EQ(e.y, c.y);
  }
}

// 344 * 3 / 2 is 516 and 256 * 3 / 2 is 384; the width is left as it is.
TEST(Geometry, EachPixelIsShownOneAndAHalfTimesTallerThanWide) {
  EXPECT_EQ(machine::DisplayShape(machine::Machine(kWide)).w, 720);
  EXPECT_EQ(machine::DisplayShape(machine::Machine(kWide)).h, 516);
  EXPECT_EQ(machine::DisplayShape(machine::Machine(kNarrow)).w, 560);
  EXPECT_EQ(machine::DisplayShape(machine::Machine(kNarrow)).h, 384);
}

TEST(Geometry, TheFirstWindowFillsTheDesktopLessItsFrame) {
  const machine::SizePx wide{720, 516};
  machine::SizePx s = machine::InitialWindowSize(1920, 1040, wide);
  // 48 pixels of the height and 16 of the width are kept back for the window's frame.
  EXPECT_EQ(s.h, 1040 - 48);
  // Adding 258, half of 516, rounds to the nearest pixel: 992 * 720 / 516 gives 1384.
  EXPECT_EQ(s.w, (992 * 720 + 258) / 516);
  s = machine::InitialWindowSize(800, 1200, wide);  // a portrait screen: the width decides
  // A width of 784 needs a height of only about 562, well within 1200, so here the height sets no
  // limit.
  EXPECT_EQ(s.w, 800 - 16);
  s = machine::InitialWindowSize(0, 0, wide);  // nothing known: the shape itself
  EXPECT_EQ(s.w, 720);
  EXPECT_EQ(s.h, 516);
}

// ---- Names ----

TEST(Messages, ScreenshotsAreNamedAfterTheTime) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so month 2 is March and must appear as 03.
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 8;
  t.tm_sec = 7;
  EXPECT_EQ(machine::ScreenshotName(t, 0), "fontedit-20240305-090807.png");
  // The second argument is the attempt: 0 adds nothing to the name, higher numbers become a
  // suffix.
  EXPECT_EQ(machine::ScreenshotName(t, 2), "fontedit-20240305-090807-2.png");
}

// ---- The whole machine, on SDL's dummy driver ----

// A folder of this test run's own (runs of the plain and sanitizer builds may overlap).
std::filesystem::path ScratchFolder(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("sdl_test_" + name + "_" + std::to_string(getpid()));
}

// KeyboardStatus is expected to end the program here instead of returning, and ExitCodeOf hands
// back the code it ended with.
int ExitCodeOfLookingAgain(machine::SdlMachine& m) {
  return ts::ExitCodeOf([&m] { m.KeyboardStatus(); });
}

// A global, because the break vector is given a plain function that cannot capture the test. SetUp
// clears it, so that one test's break is not seen by the next.
bool g_break_ran = false;
void NoteBreak() {
  g_break_ran = true;
}

// Each test gets a freshly opened machine on SDL's dummy drivers. The helpers put events into
// SDL's own queue, and the machine meets them when a test calls its input methods, so the real
// path from event to key is exercised.
class Window : public testing::Test {
 protected:
  void SetUp() override {
    // Must come before Open, where SDL picks its drivers. The last argument replaces a value
    // already set by whoever runs the tests.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The runtime's state is shared by the whole process; it is reset so that a program end in an
    // earlier test does not carry over.
    rt::System() = rt::SystemState{};
    g_break_ran = false;
    std::string error;
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a machine
    // that did not open.
    ASSERT_TRUE(m.Open(error)) << error;
    m.SetBreakVector(NoteBreak);
  }

  // Sends the key event alone. As with a real keyboard, a key that types a character needs a
  // PushText after it; without one, a letter yields no key.
  void PushKeyDown(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod = KMOD_NONE,
                   bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym = Sym(sym, scancode, mod);
    SDL_PushEvent(&e);
  }

  void PushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event holds its text in a fixed array, so longer text is cut, with the terminator kept.
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
  }

  void Push(uint32_t type) {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
  }

  void EnterGraphics() {
    const uint8_t block[3] = {0, 0, 0xA0};
    m.SwitchToGraphics(block);
  }

  // Drains the queue through the program's own calls. The look that finds it empty takes a moment,
  // because KeyboardStatus waits before it answers no.
  std::vector<Key> ReadAll() {
    std::vector<Key> keys;
    while (m.KeyboardStatus()) keys.push_back(m.ReadKeyboard());
    return keys;
  }

  machine::SdlMachine m;
};

TEST_F(Window, KeyEventsAndTextReachTheProgramInOrder) {
  PushKeyDown(SDLK_UP, SDL_SCANCODE_UP);
  PushKeyDown(SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE);  // the ø key of a Danish keyboard
  PushText("ø");
  PushKeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN);
  PushKeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, true);  // held down: repeats
  std::vector<Key> keys = ReadAll();
  // Five events give four keys: the key event for ø yields nothing itself and only lends its scan
  // code to the text behind it. The repeat counts as a further Enter.
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].Char, 0);
  EXPECT_EQ(keys[0].Scan, machine::kScanUp);
  EXPECT_EQ(keys[1].Char, 0x9B);
  EXPECT_EQ(keys[1].Scan, machine::kScanQuote);
  EXPECT_EQ(keys[2].Char, machine::kCharEnter);
  EXPECT_EQ(keys[3].Char, machine::kCharEnter);
}

TEST_F(Window, TypedTextCarriesTheScanCodeOfItsOwnKeyOnly) {
  PushKeyDown(SDLK_a, SDL_SCANCODE_A);
  PushText("a");
  // This key must clear the remembered scan code. If it did not, the æ that follows would still
  // carry the one of A, as the 0 expected below shows.
  PushKeyDown(SDLK_UNKNOWN, SDL_SCANCODE_INTERNATIONAL1);  // a key the PC keyboard lacks
  PushText("æ");
  std::vector<Key> keys = ReadAll();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].Scan, machine::kScanA);
  EXPECT_EQ(keys[1].Char, 0x91);
  EXPECT_EQ(keys[1].Scan, 0);
}

TEST_F(Window, F11AndF12StayWithTheWindow) {
  const std::filesystem::path folder = ScratchFolder("shots");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path here = std::filesystem::current_path();
  // F12 takes no folder, so the screenshot lands in the current directory. The test moves there to
  // find it and to leave nothing behind elsewhere.
  std::filesystem::current_path(folder);
  PushKeyDown(SDLK_F12, SDL_SCANCODE_F12);
  PushKeyDown(SDLK_F11, SDL_SCANCODE_F11);
  // The second F11 undoes the first, so full screen is off again.
  PushKeyDown(SDLK_F11, SDL_SCANCODE_F11);
  PushKeyDown(SDLK_a, SDL_SCANCODE_A);
  PushText("a");
  std::vector<Key> keys = ReadAll();
  // Restored before the first ASSERT, which could leave the test early and strand later tests in a
  // folder that may be gone.
  std::filesystem::current_path(here);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].Char, 'a');
  int pngs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    pngs += entry.path().extension() == ".png";
  EXPECT_EQ(pngs, 1);
  std::filesystem::remove_all(folder);
}

TEST_F(Window, AScreenshotIsThePictureAsShownAndNeverOverwrites) {
  EnterGraphics();
  // A screenshot is taken of the frame last shown, so one has to be built first.
  m.Refresh();
  const std::filesystem::path folder = ScratchFolder("shot");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::string error;
  std::string first = m.WriteScreenshot(folder.string(), error);
  std::string second = m.WriteScreenshot(folder.string(), error);
  // WriteScreenshot returns the name it used; an empty one means failure, with the reason in
  // error.
  ASSERT_FALSE(first.empty()) << error;
  ASSERT_FALSE(second.empty()) << error;
  // Both calls usually fall within one second, where the time alone would give the same name
  // twice.
  EXPECT_NE(first, second);
  // The shown frame keeps the machine's 344 rows; stretching them to 516 is left to the display.
  EXPECT_EQ(m.ShownFrame().width_px, 720);  // one PNG pixel per machine pixel
  EXPECT_EQ(m.ShownFrame().height_px, 344);
  std::filesystem::remove_all(folder);
}

TEST_F(Window, AScreenshotTakesTheNextFreeNameAndKeepsWhatHoldsTheOthers) {
  EnterGraphics();
  m.Refresh();
  const std::filesystem::path folder = ScratchFolder("shot-taken");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The first two names of this second and the next (the clock may turn meanwhile) are held:
  // by a file, and by a link to nowhere, which a test of existence takes for a free name.
  const std::time_t now = std::time(nullptr);
  for (const std::time_t t : {now, now + 1}) {
    std::tm local{};
    localtime_r(&t, &local);
    std::ofstream(folder / machine::ScreenshotName(local, 0)) << "kept";
    // std::filesystem::exists follows a link, so it answers false for this one although the name
    // is taken. Opening the name for writing would create the link's target.
    std::filesystem::create_symlink("nowhere", folder / machine::ScreenshotName(local, 1));
  }
  std::string error;
  const std::string shot = m.WriteScreenshot(folder.string(), error);
  ASSERT_FALSE(shot.empty()) << error;
  // Names 0 and 1 are held in both possible seconds, so the first free one ends in -2 whichever
  // second the clock shows.
  EXPECT_TRUE(shot.ends_with("-2.png")) << shot;
  // Sorts the entries by suffix: -1 are the links, -2 the new screenshot, and those without a
  // number the files, whose content must be unchanged.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with("-1.png")) {
      EXPECT_TRUE(entry.is_symlink()) << name;
      EXPECT_FALSE(std::filesystem::exists(entry.path())) << name;  // still dangling
    } else if (!name.ends_with("-2.png")) {
      std::ifstream in(entry.path());
      std::string content;
      in >> content;
      EXPECT_EQ(content, "kept") << name;
    }
  }
  std::filesystem::remove_all(folder);
}

TEST_F(Window, AFrameIsPresentedOnlyWhenThePictureChanges) {
  EnterGraphics();
  m.Refresh();
  // Counts are compared with this one, not with zero, since frames may have been presented before
  // this point.
  const int frames = m.Stats().frames;
  m.Refresh();
  m.Refresh();
  EXPECT_EQ(m.Stats().frames, frames);

  // Offset 1 is the left byte of strip 0, row 0. Writing to memory gives the machine no notice;
  // Refresh has to find the change itself.
  m.Mem().SegmentBase(m.GraphicsSegment())[1] = 0x80;  // the top-left pixel
  m.Refresh();
  EXPECT_EQ(m.Stats().frames, frames + 1);
  EXPECT_EQ(m.ShownFrame().grey[0], machine::kLitGrey);

  m.SwitchToText();
  m.Refresh();
  // The switch of mode counts as a single new frame, though both the picture and its size change.
  EXPECT_EQ(m.Stats().frames, frames + 2);
  EXPECT_EQ(m.ShownFrame().width_px, 640);
}

TEST_F(Window, ACursorThatMovesIsPresentedAtOnce) {
  m.Refresh();
  const int frames = m.Stats().frames;
  // Only the cursor moves and no cell changes, so the frame has to come from the cursor's
  // position. It should also be lit in that frame and not wait for its next blink.
  m.SetCursorPosition(0, 10, 10);
  m.Refresh();
  EXPECT_EQ(m.Stats().frames, frames + 1);
  EXPECT_EQ(GreyAt(m.ShownFrame(), 80, 87), machine::TextLevelGrey(12, kWide));
}

TEST_F(Window, TheBellFlashesTheWindowBriefly) {
  EnterGraphics();
  m.Refresh();
  const int frames = m.Stats().frames;
  m.SystemConsoleOutput(7);
  // There was no Refresh between the two lines: SystemConsoleOutput presents the flash itself, so
  // it shows even when the program is busy afterwards.
  EXPECT_EQ(m.Stats().frames, frames + 1);  // the flash, at once
  EXPECT_EQ(m.Bells(), 1);
  // Longer than the flash lasts, so the next Refresh has to draw the plain picture again although
  // the bitmap is the same.
  SDL_Delay(200);
  m.Refresh();
  EXPECT_EQ(m.Stats().frames, frames + 2);  // and the picture without it
}

TEST_F(Window, CtrlBreakRunsTheBreakHandlerAndQueuesTheBreakKey) {
  PushKeyDown(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL);
  // The handler runs while the event is being read, not when it is pushed. The key that follows
  // has both codes zero, a pair which sdl_demo compares with kBreakKey.
  std::vector<Key> keys = ReadAll();
  EXPECT_TRUE(g_break_ran);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].Char, 0);
  EXPECT_EQ(keys[0].Scan, 0);
}

TEST_F(Window, ClosingTheWindowQueuesACloseRequestForTheProgram) {
  PushKeyDown(SDLK_a, SDL_SCANCODE_A);
  PushText("a");
  Push(SDL_QUIT);
  // InputStatus reports every kind of input, where KeyboardStatus looks for keys. The close
  // request queues behind the letter typed before it, so that input is not lost.
  ASSERT_TRUE(m.InputStatus());
  EXPECT_EQ(m.ReadKeyboard().Char, 'a');
  ASSERT_TRUE(m.InputStatus());
  EXPECT_EQ(m.NextInput(), machine::Machine::InputKind::Close);
  // A single close is a request the program may answer in its own time; the break handler is left
  // for the second one, tested next.
  EXPECT_FALSE(g_break_ran);
  m.TakeCloseRequest();
}

TEST_F(Window, ClosingAgainBeforeTheProgramTookTheRequestIsCtrlBreak) {
  // Two requests arrive with no TakeCloseRequest between them, which turns the second into a
  // Ctrl-Break: the handler runs and a break key is queued.
  Push(SDL_QUIT);
  Push(SDL_QUIT);
  ASSERT_TRUE(m.KeyboardStatus());  // the request in front is no key
  EXPECT_TRUE(g_break_ran);
  Key k = m.ReadKeyboard();
  EXPECT_EQ(k.Char, 0);
  EXPECT_EQ(k.Scan, 0);
  EXPECT_FALSE(m.KeyboardStatus());           // a loop draining the keyboard sees it empty
  // The first empty answer lets a draining loop finish. The next look would wait for a key for
  // ever, so it ends the program with 255, the code sdl_demo also returns for a break.
  EXPECT_EQ(ExitCodeOfLookingAgain(m), 255);  // waiting on for a key that cannot come
}

TEST_F(Window, TheLeftButtonIsReportedAtDisplayPixelsThroughTheLetterbox) {
  EnterGraphics();
  // SDL numbers its windows from 1, which reaches the machine's window without an accessor.
  SDL_SetWindowSize(SDL_GetWindowFromID(1), 1440, 1032);  // twice the shape, no bars
  m.Refresh();
  // Read after Refresh, so that the layout matches the new window size.
  const machine::RectPx d = m.Layout().display;
  const auto button = [&](uint32_t type, int x, int y, uint8_t which = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.button = which;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  };
  const auto motion = [&](int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
  };
  int win_w = 0, win_h = 0;
  SDL_GetWindowSize(SDL_GetWindowFromID(1), &win_w, &win_h);
  ASSERT_GT(d.w, 0);
  // Window points to the pixel at the same place of the display.
  const auto at = [&](int px, int py) {
    // Aims at the middle of a pixel, so rounding cannot slip to its neighbour. At a width of 1440,
    // pixel 10 gives 21 * 1440 / 1440 = 21, and 21 / 2 is 10 again.
    return std::pair<int, int>{(d.x + (2 * px + 1) * d.w / (2 * 720)) * win_w / std::max(1, win_w),
                               (d.y + (2 * py + 1) * d.h / (2 * 344)) * win_h / std::max(1, win_h)};
  };
  // The event itself claims the left button is held, but the machine has seen no press, and it
  // goes by that. This motion must therefore be missing from the four events below.
  motion(at(5, 5).first, at(5, 5).second);  // no button held: nothing
  button(SDL_MOUSEBUTTONDOWN, at(10, 20).first, at(10, 20).second, SDL_BUTTON_RIGHT);
  button(SDL_MOUSEBUTTONDOWN, at(10, 20).first, at(10, 20).second);
  motion(at(719, 343).first, at(719, 343).second);
  button(SDL_MOUSEBUTTONUP, at(0, 0).first, at(0, 0).second);
  std::vector<machine::PointerEvent> events;
  // Stops at the first input that is not a pointer event, because TakePointer may only take one of
  // those.
  while (m.InputStatus() && m.NextInput() == machine::Machine::InputKind::Pointer)
    events.push_back(m.TakePointer());
  // The right button is an event of its own kind, which code for the left button passes over.
  ASSERT_EQ(events.size(), 4u);
  using Kind = machine::PointerEvent::Kind;
  EXPECT_EQ(events[0].kind, Kind::RightPress);
  EXPECT_EQ(events[0].x, 10);
  EXPECT_EQ(events[1].kind, Kind::Press);
  EXPECT_EQ(events[1].area, machine::PointerEvent::Area::Display);
  EXPECT_EQ(events[1].x, 10);
  EXPECT_EQ(events[1].y, 20);
  EXPECT_EQ(events[2].kind, Kind::Move);
  EXPECT_EQ(events[2].x, 719);
  EXPECT_EQ(events[2].y, 343);
  EXPECT_EQ(events[3].kind, Kind::Release);
  EXPECT_EQ(events[3].x, 0);
  // The right button's release; a file dropped on the window, with its path.
  button(SDL_MOUSEBUTTONUP, at(3, 4).first, at(3, 4).second, SDL_BUTTON_RIGHT);
  SDL_Event drop{};
  drop.type = SDL_DROPFILE;
  // SDL expects the path to be memory from its own allocator, which the receiver of the event
  // releases, so a literal would not do.
  drop.drop.file = SDL_strdup("/tmp/a font.bdf");
  SDL_PushEvent(&drop);
  events.clear();
  while (m.InputStatus() && m.NextInput() == machine::Machine::InputKind::Pointer) {
    events.push_back(m.TakePointer());
    if (events.back().kind == Kind::Drop) {
      // Read directly after taking the event, while the path belongs to the drop at hand.
      EXPECT_EQ(m.DroppedFile(), "/tmp/a font.bdf");
    }
  }
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Kind::RightRelease);
  EXPECT_EQ(events[0].x, 3);
  EXPECT_EQ(events[1].kind, Kind::Drop);
}

TEST_F(Window, ThePanelIsShownBesideTheDisplayAndInTheScreenshot) {
  EnterGraphics();
  machine::PanelPicture p;
  p.width_px = 100;
  p.height_px = 40;
  // One byte for each pixel, row by row, so its size must be width times height. The grey 0x55
  // differs from the display's, which makes the panel easy to recognise.
  p.grey.assign(100 * 40, 0x55);
  m.SetPanel(p);
  m.Refresh();
  EXPECT_GT(m.Layout().panel.w, 0);
  const machine::Frame f = m.WindowPicture();
  // WindowPicture joins display, gap and panel at the shown shape, so its height is 516 and not
  // 344, and the rows of the panel are stretched as well.
  EXPECT_EQ(f.width_px, 720 + machine::kPanelGapPx + 100);
  EXPECT_EQ(f.height_px, 516);
  EXPECT_EQ(f.grey[std::size_t(720 + machine::kPanelGapPx)], 0x55);       // the panel's corner
  // The panel's 40 rows are shown 60 high, in rows 0 to 59, so row 60 is the first one below it.
  // 728 is its first column, 720 plus the gap of 8.
  EXPECT_EQ(f.grey[std::size_t(60) * std::size_t(f.width_px) + 728], 0);  // below it: black
}

// Without a window no key can arrive except those queued by the program, so waiting would never
// end. Queued keys are still delivered, one empty answer is given, and the next look ends the
// program with 255.
TEST(NoWindow, AProgramWaitingForAKeyIsEndedAsByCtrlC) {
  rt::System() = rt::SystemState{};
  machine::SdlMachine m;  // never opened
  m.EnqueueKey(Key{'x', machine::kScanX});
  ASSERT_TRUE(m.KeyboardStatus());
  EXPECT_EQ(m.ReadKeyboard().Char, 'x');
  EXPECT_FALSE(m.KeyboardStatus());
  EXPECT_EQ(ExitCodeOfLookingAgain(m), 255);
}

TEST_F(Window, WaitingForAKeySleepsInsteadOfSpinning) {
  EnterGraphics();
  m.Refresh();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(m.KeyboardStatus());
  // Only a lower bound is checked: a loaded computer may take longer, but an answer in less than
  // 100 ms would let a polling program use a whole processor.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

// Refresh may update just the rows that changed. Comparing the entire frame with one rendered
// afresh shows whether the rows left alone are still right.
TEST_F(Window, AChangeOfAFewRowsShowsTheWholeNewPicture) {
  EnterGraphics();
  uint8_t* bitmap = m.Mem().SegmentBase(m.GraphicsSegment());
  for (int i = 0; i < m.GraphicsBytes(); ++i) bitmap[i] = uint8_t(i * 7);
  m.Refresh();
  // Strip 5, row 200, right byte. The pattern put 0x30 there (3920 * 7, cut to eight bits), so the
  // write does change the row.
  bitmap[5 * 704 + 2 * 200] = 0xFF;  // one row changes
  m.Refresh();
  Frame want;
  machine::RenderDisplay(m, machine::kCharGenerator, {}, want);
  EXPECT_EQ(m.ShownFrame().grey, want.grey);
}

TEST_F(Window, KeyToFrameLatencyIsMeasured) {
  EnterGraphics();
  m.Refresh();
  PushKeyDown(SDLK_DOWN, SDL_SCANCODE_DOWN);
  ASSERT_TRUE(m.KeyboardStatus());
  m.ReadKeyboard();
  // A change is needed, since Refresh presents no frame for an equal picture and the key's time
  // would then have no frame to end it.
  m.Mem().SegmentBase(m.GraphicsSegment())[3] = 0xFF;  // the program's answer to the key
  m.Refresh();
  // One key followed by one new frame gives one measurement. It is only checked not to be
  // negative, because its size depends on the computer.
  ASSERT_EQ(m.Stats().key_to_frame_ms.size(), 1u);
  EXPECT_GE(m.Stats().key_to_frame_ms[0], 0.0);
  EXPECT_FALSE(m.Stats().frame_build_ms.empty());
}

// Sets an environment variable (null: removes it) for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied, because the pointer from getenv may no longer hold after the setenv
    // below.
    if (const char* old = std::getenv(name)) old_ = old;
    // Kept apart from old_, so that a variable set to an empty text is restored as such and not
    // removed.
    had_ = std::getenv(name) != nullptr;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Restores whatever the constructor found, also when an ASSERT leaves the scope early.
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // The pointer is kept, not the text, so the name must outlive the object; string literals do.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// Every case must fail before a window exists and explain itself in one line that a terminal user
// can act on, naming fontedit-headless as well as the reason.
TEST(NoDisplay, OpenFailsWithOneLineNamingTheReason) {
  struct Case {
    const char* name;
    const char* driver;
    const char* display;
    const char* reason;
  } cases[] = {
      {"no desktop at all", nullptr, nullptr, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"X asked for, no server", "x11", nullptr, ""},
      // SDL would fall back on its offscreen driver, which shows nothing.
      {"DISPLAY names no server", nullptr, ":97", "the display :97 cannot be reached"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv driver("SDL_VIDEODRIVER", c.driver);
    ScopedEnv display("DISPLAY", c.display);
    // Removed in all cases; on a Wayland desktop SDL could otherwise open a real window and the
    // expected failure would not come.
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    machine::SdlMachine m;
    std::string error;
    EXPECT_FALSE(m.Open(error));
    EXPECT_FALSE(m.IsOpen());
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_NE(error.find("fontedit-headless"), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace

// ---- The window surface way ----

// The grey the window's surface shows at output pixel (x, y).
uint8_t SurfaceGrey(SDL_Window* window, int x, int y) {
  // Fetched anew for each pixel, because a resized window invalidates its old surface.
  SDL_Surface* s = SDL_GetWindowSurface(window);
  uint32_t px = 0;
  // pitch is the length of a row in bytes and may exceed four times the width. memcpy reads the
  // pixel without assuming that its address suits a uint32_t.
  std::memcpy(&px, static_cast<const uint8_t*>(s->pixels) + std::ptrdiff_t(y) * s->pitch + 4 * x,
              4);
  // In a grey pixel the three colour bytes are equal, so the lowest one is enough.
  return uint8_t(px & 0xFF);
}

TEST(SurfaceWay, TheSurfaceShowsTheStretchedPictureAndEveryChangedRow) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  rt::System() = rt::SystemState{};
  machine::SdlMachine m;
  // Has to be asked for before Open, which settles how frames are presented.
  m.RequestPresentWay(machine::PresentWay::Surface);
  std::string error;
  ASSERT_TRUE(m.Open(error)) << error;
  ASSERT_EQ(m.Way(), machine::PresentWay::Surface);
  SDL_Window* window = SDL_GetWindowFromID(1);
  SDL_SetWindowSize(window, 1000, 900);  // letterboxed: bars above and below
  const uint8_t block[3] = {0, 0, 0xA0};
  m.SwitchToGraphics(block);
  uint8_t* bitmap = m.Mem().SegmentBase(m.GraphicsSegment());
  std::mt19937 random(5);
  for (int i = 0; i < m.GraphicsBytes(); ++i) bitmap[i] = uint8_t(random());
  machine::PanelPicture panel;
  panel.width_px = 60;
  panel.height_px = 30;
  panel.grey.assign(60 * 30, 0x40);
  m.SetPanel(panel);
  SDL_SetWindowSize(window, 1000, 900);  // the panel's first showing grows the window; undo it

  // Every output pixel of the display and the panel, against the picture stretched as the
  // screenshot stretches it.
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    // Refresh draws what changed since the previous check, so each later call tests a partial
    // update on top of the surface left by the one before.
    m.Refresh();
    Frame want;
    machine::RenderDisplay(m, machine::kCharGenerator, {}, want);
    const machine::RectPx d = m.Layout().display, p = m.Layout().panel;
    ASSERT_GT(d.w, 0);
    ASSERT_GT(p.w, 0);
    int wrong = 0;
    for (int y = 0; y < d.h; ++y)
      for (int x = 0; x < d.w; ++x) {
        // Each output pixel takes the source pixel found by rounding down. With a display 900
        // wide, for example, x 5 shows source column 5 * 720 / 900 = 4.
        const uint8_t g = GreyAt(want, int(int64_t(x) * 720 / d.w), int(int64_t(y) * 344 / d.h));
        if (SurfaceGrey(window, d.x + x, d.y + y) != g && wrong++ == 0)
          ADD_FAILURE() << "display differs first at " << x << ", " << y;
      }
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) {
        // The order of the operations matters: y * 30 / p.h is first rounded down to a whole panel
        // row, and only then multiplied by the row length of 60.
        const uint8_t g =
            m.Panel().grey[std::size_t(int64_t(y) * 30 / p.h * 60 + int64_t(x) * 60 / p.w)];
        if (SurfaceGrey(window, p.x + x, p.y + y) != g && wrong++ == 0)
          ADD_FAILURE() << "panel differs first at " << x << ", " << y;
      }
    // Where the layout leaves a bar, the row just above the display must still be black, so a
    // partial update has not spilled over its edge.
    if (d.y > 0) {
      EXPECT_EQ(SurfaceGrey(window, d.x, d.y - 1), 0) << "the bar above";
    }
    EXPECT_EQ(wrong, 0);
  };
  check("first frame");
  // Strip 3, row 100, right byte: pixels 56 to 63. Flipping the bits with ^= changes the row
  // whatever the random data was.
  bitmap[3 * 704 + 2 * 100] ^= 0xFF;  // one row of one strip, then rows of the whole width
  check("one row changed");
  // The left byte of row 300 in each of the 45 strips, followed by a byte in row 301, so the
  // changed span is two rows high and as wide as the picture.
  for (int k = 0; k < 45; ++k) bitmap[k * 704 + 2 * 300 + 1] ^= 0x5A;
  bitmap[20 * 704 + 2 * 301] ^= 0x81;
  check("two rows changed");
  // Row 12, column 7 of the test's own copy. The window learns of it through SetPanel, and the
  // display's bitmap stays as it was, so only the panel needs drawing.
  panel.grey[std::size_t(12 * 60 + 7)] = 0xC0;
  m.SetPanel(panel);
  check("a panel row changed");
  m.Close();
}

// The way asked for is a wish, not a condition: Open still succeeds, and Way tells which one is
// really in use, here the software renderer.
TEST(SurfaceWay, AWayTheDriverCannotGiveFallsBack) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  rt::System() = rt::SystemState{};
  machine::SdlMachine m;
  m.RequestPresentWay(machine::PresentWay::Texture);  // the dummy driver has no accelerated one
  std::string error;
  ASSERT_TRUE(m.Open(error)) << error;
  EXPECT_EQ(m.Way(), machine::PresentWay::Software);
  m.Close();
}
