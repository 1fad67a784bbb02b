// The machine in a web page: what the browser build of fontedit runs on (emscripten).
//
// Display: the picture of host/frame.h, put into the page's canvas at the machine's own pixel
// size; the page stretches the canvas to the monitor's 4:3 shape with sharp (nearest-neighbour)
// scaling. A picture goes to the canvas only when it changed: display memory, the mode, the
// palette, the cursor or its blink.
// Keyboard: the page hands every keydown to KeyDown(), which translates it with the window's
// table (host/keymap.h); Ctrl+Pause/Break, and the page's own break button, press Ctrl-Break.
// Pointer: the left button on the display's canvas or the panel's (the whole font, drawn by
// the program, beside the display) reaches the program as the window's mouse does (Pointer()).
// The program's title is the page's.
// While no key waits, the program's look at the keyboard yields to the browser (the build uses
// asyncify) until a key arrives or the blink or the bell's flash needs a new picture: an idle
// page does not spin. The bell flashes the canvas and sounds a short tone.
//
// The page's side of these calls (present, bell, wait, idle) is `Module.fonteditPage`, set by
// the page's script before the program starts. Everything runs on the browser's one thread;
// KeyDown() runs while the program sleeps in its key wait.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "console/machine/host/frame.h"
#include "console/machine/machine.h"

namespace machine {

// Modifier bits of KeyDown().
inline constexpr unsigned kWebCtrl = 1;
inline constexpr unsigned kWebShift = 2;
inline constexpr unsigned kWebAlt = 4;  // Alt or AltGr
inline constexpr unsigned kWebNumLock = 8;

class WebMachine : public Machine {
 public:
  explicit WebMachine(const Config& config = {});
  ~WebMachine() override;

  bool InputStatus() override;
  Key ReadKeyboard() override;

  // A keydown: `code` and `key` as the browser's KeyboardEvent has them, `modifiers` of the bits
  // above, `time_ms` the event's time (performance.now()). True when the key meant something to
  // the program (the page then keeps the browser from acting on it too).
  bool KeyDown(std::string_view code, std::string_view key, unsigned modifiers, double time_ms);
  void PressBreak(double time_ms);
  // A pointer event: `area` where it happened (a release may come from outside both pictures),
  // `fx`, `fy` the place as fractions (0 to 1) of that picture's width and height from its top
  // left corner.
  void Pointer(PointerEvent::Kind kind, PointerEvent::Area area, double fx, double fy);

  // Puts the picture into the canvas now if it changed since the last one.
  void Refresh();
  const Frame& ShownFrame() const { return frame_; }

 protected:
  void OnBell() override;
  void OnDisplayStateChanged() override;
  void OnTitleChanged() override;

 private:
  void QueueKey(Key key, double time_ms);
  void PresentPanel();
  void Wait();
  TextPhase CurrentPhase() const;

  Frame frame_;
  std::vector<uint32_t> rgba_;
  std::vector<uint8_t> shown_state_;
  std::vector<uint8_t> state_;
  TextPhase shown_phase_;
  bool shown_valid_ = false;
  uint64_t shown_panel_ = 0;  // PanelGeneration() of the panel on the page
  std::vector<uint32_t> panel_rgba_;
  double blink_epoch_ms_ = 0;
  std::deque<double> arrivals_;  // the event time of each queued key
  std::vector<double> taken_;    // event times of keys taken since the last new picture
};

// The machine the page's key handlers reach (the one constructed last), or null.
WebMachine* TheWebMachine();

}  // namespace machine
