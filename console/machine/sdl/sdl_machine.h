// The machine in an SDL2 window: what fontedit runs on.
//
// Display: the picture of frame.h, stretched to the monitor's shape, letterboxed into the window
// with nearest-neighbour scaling; a frame is presented only when the picture changed (display
// memory, the mode, the palette, the cursor or its blink), or the window needs painting again,
// in one of the PresentWays below.
// Keyboard: keymap.h; the program's look at the keyboard pumps the window's events, and while
// no key waits it sleeps in SDL's event wait, so a polling loop never spins. F11 toggles full
// screen, F12 writes the picture as the window shows it (the display at its 4:3 shape and the
// panel beside it) to a time-stamped PNG in the current folder. Ctrl+Pause/Break presses
// Ctrl-Break. Closing the window queues a close request (closing it again while the program has
// not taken that one presses Ctrl-Break); the program's question about unsaved work is a
// native message box. The left mouse button becomes pointer events at display or panel pixels,
// through the scaling and letterbox of the window; a press on the bars is nothing. The bell
// flashes the window and, where an audio device opens, sounds a short tone.
//
// Order: construct, Open() (false: no window; the message says why), Install(), run the
// program, Close() (or let the destructor close it). Everything runs on the program's thread.
// This header keeps SDL to itself.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "console/machine/machine.h"
#include "console/machine/host/frame.h"

union SDL_Event;

namespace machine {

// Measurements the window takes of itself (the figures of its benchmark).
// Where the time from a key to its frame goes, for one key (milliseconds).
struct KeyParts {
  double event_ms = 0;    // from the event's time stamp to the window taking it (1 ms steps)
  double to_program_ms = 0;  // from the window taking the event to the program reading the key
  double program_ms = 0;  // from the program reading the key to the picture being looked at
  double decode_ms = 0;   // display memory into the texture's pixels
  double upload_ms = 0;   // the texture handed to the renderer
  double present_ms = 0;  // drawing the window and presenting it
};

struct WindowStats {
  int frames = 0;                       // frames presented
  std::vector<double> key_to_frame_ms;  // for each key: from its event to the frame after it
  std::vector<double> frame_build_ms;   // for each new picture: decode and texture upload
  std::vector<KeyParts> key_parts;      // for each key, the parts of its key_to_frame_ms
  // For each repaint the window was asked for (an expose) while the picture stayed the same:
  // from its event to the frame, the platform's own cost of showing a frame.
  std::vector<double> bare_present_ms;
};

// The ways to show a frame. Texture: the accelerated renderer with a streaming texture;
// Software: SDL's software renderer with the same texture; Surface: the window's own surface,
// the picture scaled into it here and only the rows that changed handed to the window
// (SDL_UpdateWindowSurfaceRects).
enum class PresentWay : uint8_t { Texture, Software, Surface };
const char* PresentWayName(PresentWay way);
// The way for an SDL video driver, chosen by measurement (bench/sdl_run, figures in
// bench/README.md); Texture where none was measured.
PresentWay DefaultPresentWay(const std::string& video_driver);

class SdlMachine : public Machine {
 public:
  explicit SdlMachine(const Config& config = {});
  ~SdlMachine() override;

  // Starts SDL's video and opens the first window, as large as fits the desktop. On failure
  // the result is false and `error` is one line for the user (NoDisplayMessage when there is
  // no display at all).
  bool Open(std::string& error);
  // The way to present, asked for before Open() (otherwise DefaultPresentWay of the driver).
  // Open falls back on one that works: Surface on Texture (no window surface) or on Software
  // (a surface of a pixel layout not handled here), Texture on Software.
  void RequestPresentWay(PresentWay way) { requested_way_ = way; has_requested_way_ = true; }
  // The way in use (after Open()).
  PresentWay Way() const;
  // Closes the window and ends SDL. Without a window the keyboard holds only the keys queued
  // with EnqueueKey, and a program that goes on waiting for one is ended as by Ctrl-C.
  void Close();
  bool IsOpen() const { return sdl_ != nullptr; }

  bool InputStatus() override;
  Key ReadKeyboard() override;

  // Presents a frame now if the picture changed since the last one.
  void Refresh();
  // The picture of the display last presented, as the program drew it (no stretch, no flash).
  const Frame& ShownFrame() const;
  // The window's picture at scale 1: ShownFrame() stretched to the monitor's shape and the
  // panel where the window shows it.
  Frame WindowPicture();
  // Writes WindowPicture() as a PNG named after the local time into `folder`, never over an
  // existing file. The path written, or empty (then `error` says why).
  std::string WriteScreenshot(const std::string& folder, std::string& error);
  const WindowStats& Stats() const { return stats_; }
  // Where the display and the panel were last presented, in output pixels.
  const WindowLayout& Layout() const { return layout_; }

  CloseAnswer AskBeforeClose(const CloseQuestion& question) override;

 protected:
  void OnBell() override;
  void OnDisplayStateChanged() override;
  void OnTitleChanged() override;

 private:
  struct Sdl;  // SDL's objects

  void PumpEvents();
  void HandleEvent(const SDL_Event& e);
  void WaitForEvent();
  void RequestClose();
  void PressBreak();
  void QueueKey(Key key);
  void Present(bool flash);
  void PresentRenderer(bool flash);
  void PresentSurface(bool flash);
  bool OutputSize(int& w, int& h) const;
  // Decode and upload; the time stamps after each (performance counter).
  void UploadFrame(TextPhase phase, uint64_t& decoded, uint64_t& uploaded);
  void UploadPanel();
  void HandlePointer(const SDL_Event& e);
  void FitWindowToPanel();
  void Beep();
  TextPhase CurrentPhase() const;
  void ToggleFullScreen();
  void TakeScreenshot();

  std::unique_ptr<Sdl> sdl_;
  // The grey picture of shown_state_: kept by text mode's decode, made from the saved bitmap
  // only when asked for in graphics mode.
  mutable Frame frame_;
  mutable bool frame_stale_ = false;
  std::vector<uint8_t> shown_state_;
  std::vector<uint8_t> state_;  // scratch for the comparison
  TextPhase shown_phase_;
  bool shown_valid_ = false;
  bool repaint_ = true;  // the window needs painting, whatever the picture
  bool flash_shown_ = false;
  uint64_t flash_until_ms_ = 0;
  uint64_t blink_epoch_ms_ = 0;  // the cursor's blink starts afresh when it moves
  bool close_requested_ = false;
  WindowLayout layout_;
  uint64_t shown_panel_ = 0;     // PanelGeneration() of the panel texture
  bool window_fitted_ = false;   // grown once to make room for the first panel
  bool button_down_ = false;     // the left button went down on the display or the panel
  bool right_down_ = false;      // the right button likewise
  int empty_looks_after_close_ = 0;
  uint8_t last_scan_ = 0;          // the scan code of the key just pressed, for its text
  // A queued key's times (performance counter): the event's own stamp seen from here, and
  // when the window took it from SDL and the program read it.
  struct KeyTimes {
    uint64_t stamped = 0;
    uint64_t arrived = 0;
    uint64_t read = 0;
  };
  std::deque<KeyTimes> arrivals_;  // of each queued key
  std::vector<KeyTimes> taken_;    // of the keys read since the last new picture
  uint32_t event_stamp_ms_ = 0;    // SDL's time stamp of the event being handled
  uint64_t repaint_stamp_ = 0;     // an expose's event time, until its frame is presented
  PresentWay requested_way_ = PresentWay::Texture;
  bool has_requested_way_ = false;
  // The surface way: rows (from the top) of the display and of the panel decoded since the
  // last frame and not yet painted into the surface.
  RowSpan pending_display_;
  RowSpan pending_panel_;
  WindowStats stats_;
};

// The one line fontedit prints when SDL finds no display; `reason` is SDL's own.
std::string NoDisplayMessage(const std::string& reason);

// "fontedit-YYYYMMDD-HHMMSS.png", with "-N" before the extension for N > 0.
std::string ScreenshotName(const std::tm& local_time, int n);

}  // namespace machine
