// The machine services: the one place where the platform begins.
//
// The target machine has display firmware, a BIOS, operating-system calls and a 1 MiB memory
// map. `Machine` stands in for all of them: one member per service, values passed as arguments
// and results instead of registers. Display memory lives in the memory map:
//
//   graphics bitmap   segment 0xD000 (0xF000 when the graphics-parameter block says so), laid
//                     out in 16-pixel strips (BitmapGeometry and StripOffset below)
//   text screen       80 x 25 cells of (character, attribute): segment 0xB000, 160 bytes a row,
//                     in PC text mode; elsewhere where the text line table says (0xC000, 256
//                     bytes a row on this machine)
//   firmware data     the parameter blocks and the text line table, segment 0x0050
//
// Nothing above the console sees a backend. The three backends derive from Machine and supply
// the keyboard, the pointer and, but for the first, the presentation; everything else is
// common and lives here:
//
//   headless/  HeadlessMachine: types a key script, for the tests, fontedit-headless and
//              screenshots
//   sdl/       SdlMachine: an SDL2 window (fontedit)
//   web/       WebMachine: a canvas in a web page, built by emscripten (fontedit-web)
//
// The window and the page share host/: the picture of the display, the character generator
// and the key translation.
//
// Call order: a backend is constructed with its Config, installed with Install(), and then the
// program runs; services may be called in any order. The program's code calls the services
// only from its one thread; PressCtrlBreak() runs the break handler synchronously, as the
// interrupt would, from inside a keyboard service.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/machine/bitrows.h"
#include "console/machine/keys.h"  // Key and the names of its codes

namespace machine {

// A real-mode address. It resolves to (Segment * 16 + Offset) modulo 1 MiB, so it never
// reaches outside the memory map.
struct FarPtr {
  uint16_t Segment = 0;
  uint16_t Offset = 0;
};

constexpr uint32_t Linear(FarPtr p) {
  return ((uint32_t(p.Segment) << 4) + p.Offset) & 0xFFFFFu;
}

class Memory {
 public:
  static constexpr uint32_t kSize = 1u << 20;
  Memory();
  uint8_t& Byte(FarPtr p) { return bytes_[Linear(p)]; }
  uint8_t Byte(FarPtr p) const { return bytes_[Linear(p)]; }
  uint16_t Word(FarPtr p) const;  // little-endian, each byte resolved on its own
  void SetWord(FarPtr p, uint16_t value);
  // The first byte of a segment, valid for all 65,536 offsets. Only segments up to 0xF000
  // have a whole 64 KiB below the 1 MiB line; any other segment gives nullptr.
  uint8_t* SegmentBase(uint16_t segment);
  const uint8_t* SegmentBase(uint16_t segment) const;
  void Clear();

 private:
  std::unique_ptr<uint8_t[]> bytes_;
};

enum class Variant : uint8_t { Wide720x344, Narrow560x256 };

struct Config {
  Variant variant = Variant::Wide720x344;  // 560 x 256 has two grey levels, 720 x 344 four
  bool grey_mapping = true;                // screen-parameter byte 18, bit 0
  bool pc_text = false;                    // the "VPC" queue exists: PC text mode at 0xB000
  bool graphics_at_F000 = false;           // graphics-parameter byte 53 = 0
};

// The pointer, at a pixel of the display or of the panel beside it (x from the left, y from the
// TOP of that picture). Press, Move and Release are the left button; RightPress and RightRelease
// the right one. Moves are reported only while a button is held. A release may come from outside
// both pictures (Area::None), so a stroke always ends; a press there is never reported. Wheel is a
// turn of the wheel by `Steps` notches (positive away from the user) with the pointer there; Drop
// is a file dropped there (Machine::DroppedFile() names it once it is taken). Code written for
// the left button alone looks only at Press, Move and Release, and so the others mean nothing to
// it.
struct PointerEvent {
  enum class Kind : uint8_t {
    Press,
    Move,
    Release,
    RightPress,
    RightRelease,
    Wheel,
    Drop
  } kind = Kind::Press;
  enum class Area : uint8_t { None, Display, Panel } area = Area::None;
  int16_t x = 0;      // pixels from the left of its area
  int16_t y = 0;      // pixels from the top
  int16_t steps = 0;  // Kind::Wheel
};

// What the host's window shows beside the display: a picture the program draws (the font
// editor's view of the whole font), one grey byte per pixel, top row first, in the display's
// own pixels (a window stretches it as it stretches the display). Empty: no panel.
// A button of the panel: a named rectangle of its pixels that a script can click by name.
struct PanelButton {
  std::string name;
  int x_px = 0, y_px = 0, width_px = 0, height_px = 0;
};
struct PanelPicture {
  int width_px = 0;
  int height_px = 0;
  std::vector<uint8_t> grey;
  std::vector<PanelButton> buttons;
};

// The question a window asks before it closes on unsaved work, and its answers. Texts in UTF-8.
struct CloseQuestion {
  std::string title;
  std::string message;
  std::string save;
  std::string discard;
  std::string cancel;
};
enum class CloseAnswer : uint8_t { Save, Discard, Cancel };

struct CursorPos {
  uint8_t Column = 0;
  uint8_t Row = 0;
};

struct LineTableInfo {
  FarPtr Table;      // 25 little-endian words: the offset of each text row
  uint16_t Segment;  // the segment of those offsets
};

using InterruptHandler = void (*)();

inline constexpr uint16_t kFirmwareSegment = 0x0050;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr uint16_t kPcTextSegment = 0xB000;
inline constexpr uint16_t kPcTextRowStride = kTextColumns * 2;  // 160: the cells, nothing more
inline constexpr uint16_t kTextSegment = 0xC000;
inline constexpr uint16_t kTextRowStride = 256;  // outside PC text mode

// The graphics bitmap of each variant. This is the one description of its layout; everything
// that lays out, draws into or decodes the strips asks here.
//
//   - vertical strips 16 pixels wide: strip k holds columns 16 k .. 16 k + 15 and starts at byte
//     k * StripStride (in 720 x 344 a strip uses 688 of its 704 bytes);
//   - within a strip each pixel row is one 2-byte word, the TOP row first: row r from the top is
//     the word at byte 2 r;
//   - within a word the byte at +1 holds the strip's left eight pixels and the byte at +0 the
//     right eight, so a word read as a little-endian integer has the leftmost pixel in bit 15;
//   - within a byte bit 7 is the leftmost pixel.
//
// The display layer counts y from the bottom; its row from the top is MaxY - y.
struct BitmapGeometry {
  int16_t WidthPx;
  int16_t HeightPx;
  uint16_t StripStride;  // bytes from one strip to the next
  int Strips;
  int Bytes;  // graphics memory the bitmap uses
};

inline constexpr BitmapGeometry kWideGeometry{720, 344, 704, 45, 45 * 704};
inline constexpr BitmapGeometry kNarrowGeometry{560, 256, 512, 35, 35 * 512};

constexpr const BitmapGeometry& GeometryOf(Variant v) {
  return v == Variant::Wide720x344 ? kWideGeometry : kNarrowGeometry;
}

inline constexpr int kStripWidthPx = 16;
inline constexpr int kStripRowBytes = 2;  // one word per pixel row
inline constexpr int kStripLeftByte = 1;  // the word's byte holding the left eight pixels
inline constexpr int kStripRightByte = 0;

// The word of row `row_from_top` in the strip that holds pixel column x (x >= 0), as a byte
// offset from the bitmap's start; `stride` is the geometry's StripStride.
constexpr int StripWordOffset(int stride, int x, int row_from_top) {
  return (x / kStripWidthPx) * stride + row_from_top * kStripRowBytes;
}

// The byte that holds pixel (x, row_from_top); the pixel is its bit PixelBit(x).
constexpr int StripOffset(int stride, int x, int row_from_top) {
  return StripWordOffset(stride, x, row_from_top) +
         (x % kStripWidthPx < 8 ? kStripLeftByte : kStripRightByte);
}

// PixelBit(x), the bit of pixel x in its byte, is bitrows.h's: a strip's bytes are rows of
// one-bit pixels as a glyph's are.

class Machine {
 public:
  explicit Machine(const Config& config);
  virtual ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ---- Display firmware ----
  // Shows the text screen.
  void SwitchToText();
  // Shows the graphics bitmap; `block` is 0, then the 16-bit segment of the program's graphics
  // buffer, low byte first (recorded, not otherwise used).
  void SwitchToGraphics(const uint8_t (&block)[3]);
  // The graphics-parameter block; byte 53 = 0: graphics memory at 0xF000, else at 0xD000.
  FarPtr GetGraphicsParameters();
  // The screen-parameter block; byte 18 bit 0: grey mapping, bit 1: the 720 x 344 variant
  // with four grey levels (clear: 560 x 256 with two).
  FarPtr GetScreenParameters();
  // The text line table: where each of the 25 text rows starts.
  LineTableInfo GetTextLineTable();
  // The text cursor, 0-based column and row.
  CursorPos GetTextCursor() const;
  // The 16 palette entries. An entry holds the foreground level in bits 4..7 and the
  // background level in bits 0..2; a cell's attribute selects an entry with bits 3..6.
  void SetTextPalette(const uint8_t (&palette)[16]);
  void GetTextPalette(uint8_t (&palette)[16]) const;
  // The attribute in use when the program started, in the palette form (also in PC text mode).
  uint8_t GetTextAttribute() const;

  // ---- Operating system ----
  // A character to the system console; only 7, the bell, is sent by the program.
  void SystemConsoleOutput(uint8_t ch);
  // Opens a named queue; the request holds words 0 at 0 and 4 and the 8-byte name at 8. True
  // when the queue exists: "VPC     " exists exactly in PC text mode.
  bool SystemOpenQueue(const uint8_t (&request)[16]);

  // ---- BIOS video ----
  // 0x0607 is the normal cursor, 0x0F0F (start 15, end 15) shows none.
  void SetCursorShape(uint8_t start, uint8_t end);
  void SetCursorPosition(uint8_t page, uint8_t row, uint8_t column);
  // The active video page.
  uint8_t GetVideoPage() const;

  // ---- BIOS keyboard ----
  // True when a key waits. Pointer events and close requests in front of it are thrown away:
  // a reader of keys has no use for them. Waits as InputStatus does.
  bool KeyboardStatus();
  // Removes and returns the next key, waiting for one (through KeyboardStatus) if none waits.
  virtual Key ReadKeyboard();

  // ---- Host input beyond the keyboard ----
  // The target machine has no pointer and no window; the host does. Keys, pointer events and
  // close requests wait in one queue, in the order they happened.
  enum class InputKind : uint8_t { Key, Pointer, Close };
  // True when anything waits. A backend that has nothing may wait a short while before it says
  // so (a window sleeps in its event wait), so a polling caller never spins.
  virtual bool InputStatus();
  // What waits in front (only when InputStatus() or HasInput() said something does).
  InputKind NextInput() const;
  // Removes the pointer event or close request in front. Taking a Drop keeps its file's host
  // path (UTF-8) for DroppedFile() until the next one is taken.
  PointerEvent TakePointer();
  const std::string& DroppedFile() const { return dropped_file_; }
  void TakeCloseRequest();
  // Asked when the user closes the window on unsaved work. The base machine answers Cancel.
  virtual CloseAnswer AskBeforeClose(const CloseQuestion& question);
  // The window's title (UTF-8) and the panel beside the display; a backend without a window
  // keeps them for whoever looks.
  void SetTitle(const std::string& utf8);
  const std::string& Title() const { return title_; }
  void SetPanel(PanelPicture picture);
  const PanelPicture& Panel() const { return panel_; }
  // Counts SetPanel calls, so a backend sees that the panel changed.
  uint64_t PanelGeneration() const { return panel_generation_; }

  // ---- Host work while the program waits ----
  // A task of the host side (the editor's recovery copies) that runs when the program looks for
  // input and nothing is queued, and at its deadline: a backend that sleeps while it waits wakes
  // by the deadline at the latest, so the task needs no polling. The task must not touch display
  // memory or the keyboard queue. Null: none; a deadline of time_point::max(): none.
  using Clock = std::chrono::steady_clock;
  using IdleTask = void (*)();
  void SetIdleTask(IdleTask task) { idle_task_ = task; }
  void SetIdleDeadline(Clock::time_point when) { idle_deadline_ = when; }
  Clock::time_point IdleDeadline() const { return idle_deadline_; }
  // Runs the task (backends call it when they find nothing queued, before they sleep).
  void RunIdleTask();
  // A line the host side wrote a file with (the window's screenshot), for the program's panel;
  // taken once.
  void PostFileNotice(std::string utf8) { file_notice_ = std::move(utf8); }
  std::string TakeFileNotice() { return std::exchange(file_notice_, {}); }

  // ---- Interrupts ----
  // Software interrupt 0x23: the run-time's Ctrl-C handler, which ends the program with 255.
  [[noreturn]] void RaiseCtrlC();
  // Vector 0x1B, run on Ctrl-Break. Null: nothing runs.
  InterruptHandler GetBreakVector() const { return break_vector_; }
  void SetBreakVector(InterruptHandler handler) { break_vector_ = handler; }

  // ---- Backend side ----
  // Ctrl-Break on the keyboard: the break vector's handler runs and the key the BIOS stores for
  // it (both codes 0) is queued.
  void PressCtrlBreak();
  void EnqueueKey(Key key) { input_.push_back(Input{InputKind::Key, key, {}, {}}); }
  void EnqueuePointer(PointerEvent e) { input_.push_back(Input{InputKind::Pointer, {}, e, {}}); }
  // A file dropped at `where` (its kind is made Drop), by its host path.
  void EnqueueDrop(PointerEvent where, std::string host_path) {
    where.kind = PointerEvent::Kind::Drop;
    input_.push_back(Input{InputKind::Pointer, {}, where, std::move(host_path)});
  }
  void EnqueueCloseRequest() { input_.push_back(Input{InputKind::Close, {}, {}, {}}); }
  bool HasInput() const { return !input_.empty(); }
  bool CloseRequestQueued() const;
  // The whole type-ahead: keys, pointer events and close requests.
  void DiscardKeys() { input_.clear(); }

  // ---- Observation (backends, the runner, tests) ----
  Memory& Mem() { return mem_; }
  const Memory& Mem() const { return mem_; }
  const Config& config() const { return config_; }
  bool InGraphicsMode() const { return graphics_mode_; }
  const BitmapGeometry& Geometry() const { return GeometryOf(config_.variant); }
  int WidthPx() const;   // 720 or 560
  int HeightPx() const;  // 344 or 256
  uint16_t GraphicsSegment() const;
  // Pixel of the bitmap, x from the left and y from the TOP row, decoded from the strips.
  bool Pixel(int x, int y_from_top) const;
  // Bytes of graphics memory the bitmap uses: 31680 or 17920.
  int GraphicsBytes() const;
  // Cell (character, attribute) of the text screen, through this machine's text layout.
  uint16_t TextCell(int column, int row) const;
  FarPtr TextRowAddress(int row) const;
  // The 25 text rows in UTF-8, trailing blanks cut.
  std::vector<std::string> TextRowsUtf8() const;
  uint8_t PaletteEntry(int i) const { return palette_[i & 15]; }
  CursorPos CursorPosition() const { return cursor_; }
  uint8_t CursorStart() const { return cursor_start_; }
  uint8_t CursorEnd() const { return cursor_end_; }
  bool CursorVisible() const { return cursor_start_ <= cursor_end_ && cursor_start_ < 8; }
  int Bells() const { return bells_; }
  int PaletteSends() const { return palette_sends_; }
  int GraphicsSwitches() const { return graphics_switches_; }
  int TextSwitches() const { return text_switches_; }
  uint16_t GraphicsBufferSegment() const { return switch_segment_; }

 protected:
  // Hooks for a backend: the bell rang; the mode, palette or cursor changed; the title changed.
  virtual void OnBell() {}
  virtual void OnDisplayStateChanged() {}
  virtual void OnTitleChanged() {}
  // Removes the front key (a key must be in front).
  Key TakeKey();

 private:
  void WriteFirmwareData();
  void ClearTextScreen();

  struct Input {
    InputKind kind;
    Key key;
    PointerEvent pointer;
    std::string file;  // a Drop's host path
  };

  Config config_;
  Memory mem_;
  std::deque<Input> input_;
  std::string title_ = "fontedit";
  PanelPicture panel_;
  uint64_t panel_generation_ = 0;
  IdleTask idle_task_ = nullptr;
  Clock::time_point idle_deadline_ = Clock::time_point::max();
  bool in_idle_task_ = false;
  std::string file_notice_;
  std::string dropped_file_;
  bool graphics_mode_ = false;
  uint8_t palette_[16]{};
  uint8_t start_attribute_ = 0;
  CursorPos cursor_;
  uint8_t cursor_start_ = 6;
  uint8_t cursor_end_ = 7;
  uint8_t page_ = 0;
  int bells_ = 0;
  int palette_sends_ = 0;
  int graphics_switches_ = 0;
  int text_switches_ = 0;
  uint16_t switch_segment_ = 0;
  InterruptHandler break_vector_ = nullptr;
};

// The machine the program runs on. Install(nullptr) removes it.
void Install(Machine* machine);
Machine& TheMachine();
bool HasMachine();

}  // namespace machine
