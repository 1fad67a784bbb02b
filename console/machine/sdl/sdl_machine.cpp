#define SDL_MAIN_HANDLED  // fontedit has its own main
#include "console/machine/sdl/sdl_machine.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "console/machine/host/chargen.h"
#include "console/machine/sdl/host_window.h"
#include "console/machine/sdl/keymap.h"
#include "console/machine/snapshot.h"
#include "runtime/hostfile.h"

namespace machine {
namespace {

constexpr uint64_t kBlinkHalfPeriodMs = 267;  // the cursor is on and off about twice a second
constexpr uint64_t kFlashMs = 120;            // the bell's flash
constexpr uint64_t kMaxWaitMs = 500;          // longest sleep before "no key" is answered
constexpr uint8_t kFlashAlpha = 96;
constexpr int kToneHz = 880;
constexpr int kToneMs = 90;
constexpr int kToneRate = 22050;
constexpr int16_t kToneAmplitude = 2500;
constexpr std::size_t kMaxSamples = 1 << 20;  // per statistic, so a long run stays bounded

double MsBetween(uint64_t from, uint64_t to) {
  return double(to - from) * 1000.0 / double(SDL_GetPerformanceFrequency());
}

template <class T>
void Record(std::vector<T>& samples, T value) {
  if (samples.size() < kMaxSamples) samples.push_back(value);
}

// The user (or a test) named SDL's video driver.
bool DriverRequested() {
  const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return hint && *hint;
}

// Why there is certainly no desktop to open a window on, or empty. Asked before SDL probes its
// drivers, which would fall back on one that shows nothing (and let the Wayland library print
// its own complaint first).
std::string DisplayMissing() {
#if defined(__unix__) && !defined(__APPLE__)
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (!DriverRequested() && !set("DISPLAY") && !set("WAYLAND_DISPLAY"))
    return "neither DISPLAY nor WAYLAND_DISPLAY is set";
#endif
  return {};
}

// Starts SDL's video on a driver that shows something; on failure the message for the user.
bool StartVideo(std::string& error) {
  if (std::string reason = DisplayMissing(); !reason.empty()) {
    error = NoDisplayMessage(reason);
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = NoDisplayMessage(SDL_GetError());
    SDL_Quit();
    return false;
  }
  // SDL falls back on drivers that show nothing; only a driver asked for by name may be one.
  const char* current = SDL_GetCurrentVideoDriver();
  const std::string driver = current ? current : "";
  if (!DriverRequested() && (driver == "offscreen" || driver == "dummy")) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) display = std::getenv("WAYLAND_DISPLAY");
    error = NoDisplayMessage(std::string("the display ") + (display ? display : "") +
                             " cannot be reached");
    SDL_Quit();
    return false;
  }
  return true;
}

}  // namespace

struct SdlMachine::Sdl {
  SDL_Window* window = nullptr;
  PresentWay way = PresentWay::Texture;
  SDL_Renderer* renderer = nullptr;  // none in the surface way
  SDL_Texture* texture = nullptr;
  int texture_w = 0;
  int texture_h = 0;
  SDL_Texture* panel = nullptr;
  int panel_w = 0;
  int panel_h = 0;
  // The surface way: the display's and the panel's pictures in the surface's pixels, at one
  // pixel per picture pixel, scaled into the surface at each frame; the panel's grey as last
  // converted; the surface's size at the last frame.
  std::vector<uint32_t> display_px;
  int display_w = 0;
  int display_h = 0;
  std::vector<uint32_t> panel_px;
  std::vector<uint8_t> panel_grey;
  int panel_px_w = 0;
  int panel_px_h = 0;
  int surface_w = 0;
  int surface_h = 0;
  bool audio_tried = false;
  SDL_AudioDeviceID audio = 0;
  // Full screen made here, where no window manager would act on SDL's request: the window
  // without its frame over the whole display, and where it was before.
  bool own_full_screen = false;
  SDL_Rect windowed{0, 0, 0, 0};

  ~Sdl() {
    if (audio) SDL_CloseAudioDevice(audio);
    if (texture) SDL_DestroyTexture(texture);
    if (panel) SDL_DestroyTexture(panel);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

const char* PresentWayName(PresentWay way) {
  switch (way) {
    case PresentWay::Texture:
      return "texture";
    case PresentWay::Software:
      return "software";
    case PresentWay::Surface:
      return "surface";
  }
  return "texture";
}

PresentWay DefaultPresentWay(const std::string& video_driver) {
  // Measured under Xvfb (bench/README.md): the accelerated renderer (Mesa's software OpenGL
  // there) shows a key's frame sooner than the window surface, whose every update waits for the
  // X server's answer, and far sooner than SDL's software renderer. Drivers not measured take
  // the same way; Open falls back from it where it is missing.
  struct Measured {
    const char* driver;
    PresentWay way;
  };
  static constexpr Measured kMeasured[] = {{"x11", PresentWay::Texture}};
  for (const Measured& m : kMeasured)
    if (video_driver == m.driver) return m.way;
  return PresentWay::Texture;
}

namespace {

// The window's surface, when its pixels are 32-bit words with the colours in the low three
// bytes (so a grey's ArgbOfGrey is its pixel whatever the order of red, green and blue).
SDL_Surface* UsableSurface(SDL_Window* window, bool& exists) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  exists = surface != nullptr;
  if (!surface) return nullptr;
  switch (surface->format->format) {
    case SDL_PIXELFORMAT_ARGB8888:
    case SDL_PIXELFORMAT_RGB888:
    case SDL_PIXELFORMAT_ABGR8888:
    case SDL_PIXELFORMAT_BGR888:
      return surface;
    default:
      return nullptr;
  }
}

// Rows first..last (from the top) of a picture of w x h pixels, stretched to rectangle r of the
// surface (nearest neighbour, as ComposeWindowPicture does): the output rows painted, first >
// last when none.
RowSpan PaintRows(SDL_Surface* surface, const uint32_t* src, int w, int h, const RectPx& r,
                  RowSpan rows) {
  RowSpan painted{r.h, -1};
  if (w <= 0 || h <= 0 || r.w <= 0 || r.h <= 0 || rows.first > rows.last) return RowSpan{};
  std::vector<int> column(std::size_t(r.w));
  for (int x = 0; x < r.w; ++x) column[std::size_t(x)] = int(int64_t(x) * w / r.w);
  auto* base = static_cast<uint8_t*>(surface->pixels);
  const uint32_t* last_row = nullptr;
  int sy_before = -1;
  for (int y = 0; y < r.h; ++y) {
    const int sy = int(int64_t(y) * h / r.h);
    if (sy < rows.first || sy > rows.last) continue;
    auto* dst = reinterpret_cast<uint32_t*>(base + std::ptrdiff_t(r.y + y) * surface->pitch) + r.x;
    if (sy == sy_before) {
      std::memcpy(dst, last_row, std::size_t(r.w) * sizeof *dst);
    } else {
      const uint32_t* row = src + std::size_t(sy) * std::size_t(w);
      for (int x = 0; x < r.w; ++x) dst[x] = row[column[std::size_t(x)]];
    }
    last_row = dst;
    sy_before = sy;
    painted.first = std::min(painted.first, y);
    painted.last = std::max(painted.last, y);
  }
  if (painted.last < 0) return RowSpan{};
  return painted;
}

// The bell's flash over rectangle r: the lit grey at kFlashAlpha, as the renderer blends it.
void BlendFlash(SDL_Surface* surface, const RectPx& r, uint8_t lit, uint8_t alpha) {
  auto* base = static_cast<uint8_t*>(surface->pixels);
  for (int y = 0; y < r.h; ++y) {
    auto* p = base + std::ptrdiff_t(r.y + y) * surface->pitch + std::ptrdiff_t(r.x) * 4;
    for (int i = 0; i < 4 * r.w; ++i)
      if (i % 4 != 3) p[i] = uint8_t((p[i] * (255 - alpha) + lit * alpha + 127) / 255);
  }
}

RowSpan Union(RowSpan a, RowSpan b) {
  if (a.first > a.last) return b;
  if (b.first > b.last) return a;
  return {std::min(a.first, b.first), std::max(a.last, b.last)};
}

}  // namespace

std::string NoDisplayMessage(const std::string& reason) {
  return "fontedit: no display to open a window on (" + reason +
         "); fontedit-headless runs the editor without one";
}

std::string ScreenshotName(const std::tm& t, int n) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", (t.tm_year + 1900) % 10000,
                (t.tm_mon + 1) % 100, t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100,
                t.tm_sec % 100);
  std::string name = std::string("fontedit-") + stamp;
  if (n > 0) name += "-" + std::to_string(n);
  return name + ".png";
}

SdlMachine::SdlMachine(const Config& config) : Machine(config) {}

SdlMachine::~SdlMachine() {
  Close();
}

bool SdlMachine::Open(std::string& error) {
  if (sdl_) return true;
  SDL_SetMainReady();
  // Xlib sets the title's UTF-8 property only in a locale it can convert in, and the C locale
  // a program starts in is none; the characters themselves are the program's own business.
  if (const char* l = std::setlocale(LC_CTYPE, "");
      l == nullptr || std::strcmp(l, "C") == 0 || std::strcmp(l, "POSIX") == 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
  // An editor should not keep the screen saver away.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
#ifdef SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE
  // Closing the window comes as its window event alone; SDL_QUIT stays for signals and the
  // desktop's log-out. Otherwise one close would come twice at once, and the second would read
  // as a program that does not listen (RequestClose) and end it with Ctrl-Break.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
#endif
  if (!StartVideo(error)) return false;
  auto sdl = std::make_unique<Sdl>();  // from here its destructor ends SDL again

  const SizePx shape = DisplayShape(*this);
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
    usable = SDL_Rect{0, 0, 2 * shape.w, 2 * shape.h};
  const SizePx size = InitialWindowSize(usable.w, usable.h, shape);
  sdl->window = SDL_CreateWindow(Title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 size.w, size.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!sdl->window) {
    error = std::string("fontedit: cannot open a window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(sdl->window, shape.w / 4, shape.h / 4);
  const char* driver = SDL_GetCurrentVideoDriver();
  PresentWay way = has_requested_way_ ? requested_way_ : DefaultPresentWay(driver ? driver : "");
  if (way == PresentWay::Surface) {
    bool exists = false;
    if (!UsableSurface(sdl->window, exists))
      way = exists ? PresentWay::Software : PresentWay::Texture;  // no renderer of our own on it
  }
  if (way == PresentWay::Texture)
    sdl->renderer = SDL_CreateRenderer(sdl->window, -1, SDL_RENDERER_ACCELERATED);
  if (way != PresentWay::Surface && !sdl->renderer) {
    way = PresentWay::Software;
    sdl->renderer = SDL_CreateRenderer(sdl->window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl->renderer) {
      error = std::string("fontedit: cannot draw into the window: ") + SDL_GetError();
      return false;
    }
  }
  sdl->way = way;
  SDL_StartTextInput();
  sdl_ = std::move(sdl);
  shown_valid_ = false;
  repaint_ = true;
  blink_epoch_ms_ = SDL_GetTicks64();
  Refresh();
  return true;
}

void SdlMachine::Close() {
  sdl_.reset();
  arrivals_.clear();
  taken_.clear();
}

// ---- Keyboard ----

bool SdlMachine::InputStatus() {
  if (sdl_) PumpEvents();
  if (HasInput()) {
    Refresh();
    return true;
  }
  if (!sdl_ || close_requested_) {
    // The first empty look may be a loop draining the keyboard after the break; a second one
    // is a program waiting for a key that no window will ever send.
    if (++empty_looks_after_close_ >= 2) RaiseCtrlC();
    return false;
  }
  RunIdleTask();
  Refresh();
  WaitForEvent();
  PumpEvents();
  if (!HasInput()) RunIdleTask();  // woken by its deadline
  return HasInput();
}

Key SdlMachine::ReadKeyboard() {
  while (!KeyboardStatus()) {
  }
  empty_looks_after_close_ = 0;
  if (!arrivals_.empty()) {
    KeyTimes t = arrivals_.front();
    t.read = SDL_GetPerformanceCounter();
    taken_.push_back(t);
    arrivals_.pop_front();
  }
  Key key = TakeKey();
  if (!HasInput()) arrivals_.clear();  // keys queued past QueueKey have no event time
  return key;
}

// The event's time stamp (SDL's milliseconds) on the performance counter's scale.
uint64_t StampedAt(uint32_t stamp_ms, uint64_t now) {
  const uint32_t age_ms = SDL_GetTicks() - stamp_ms;
  const uint64_t age = uint64_t(age_ms) * SDL_GetPerformanceFrequency() / 1000;
  return age_ms < 1000 && age <= now ? now - age : now;
}

void SdlMachine::QueueKey(Key key) {
  const uint64_t now = SDL_GetPerformanceCounter();
  arrivals_.push_back({StampedAt(event_stamp_ms_, now), now, 0});
  EnqueueKey(key);
}

void SdlMachine::PressBreak() {
  const uint64_t now = SDL_GetPerformanceCounter();
  arrivals_.push_back({StampedAt(event_stamp_ms_, now), now, 0});
  PressCtrlBreak();
}

void SdlMachine::RequestClose() {
  if (close_requested_) return;
  if (!CloseRequestQueued()) {
    // The program takes it at its next key wait, and ends or asks about unsaved work.
    EnqueueCloseRequest();
    return;
  }
  // Closed again before the program took the first request: it is not listening, so end it.
  close_requested_ = true;
  SDL_HideWindow(sdl_->window);  // gone at once, even if the program takes a moment to end
  PressBreak();
}

CloseAnswer SdlMachine::AskBeforeClose(const CloseQuestion& q) {
  if (!sdl_) return CloseAnswer::Cancel;
  // Enter saves, Esc goes back: the choice that loses nothing is the easy one.
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, q.save.c_str()},
      {0, 1, q.discard.c_str()},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, q.cancel.c_str()},
  };
  const SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING,
                               sdl_->window,
                               q.title.c_str(),
                               q.message.c_str(),
                               3,
                               buttons,
                               nullptr};
  int chosen = 2;
  if (SDL_ShowMessageBox(&box, &chosen) != 0) {
    std::fprintf(stderr, "fontedit: cannot ask before closing: %s\n", SDL_GetError());
    return CloseAnswer::Cancel;
  }
  repaint_ = true;
  return chosen == 0 ? CloseAnswer::Save : chosen == 1 ? CloseAnswer::Discard : CloseAnswer::Cancel;
}

void SdlMachine::OnTitleChanged() {
  if (sdl_) SDL_SetWindowTitle(sdl_->window, Title().c_str());
}

void SdlMachine::HandlePointer(const SDL_Event& e) {
  using Kind = PointerEvent::Kind;
  int x = 0, y = 0;
  Kind kind = Kind::Move;
  int16_t steps = 0;
  if (e.type == SDL_MOUSEMOTION) {
    const bool left = button_down_ && (e.motion.state & SDL_BUTTON_LMASK) != 0;
    const bool right = right_down_ && (e.motion.state & SDL_BUTTON_RMASK) != 0;
    if (!left && !right) return;
    x = e.motion.x;
    y = e.motion.y;
  } else if (e.type == SDL_MOUSEWHEEL) {
    const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
    if (notches == 0) return;
    steps = int16_t(std::clamp(notches, -99, 99));
    SDL_GetMouseState(&x, &y);
    kind = Kind::Wheel;
  } else {
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    if (e.button.button == SDL_BUTTON_LEFT) {
      kind = down ? Kind::Press : Kind::Release;
      if (!down && !button_down_) return;
    } else if (e.button.button == SDL_BUTTON_RIGHT) {
      kind = down ? Kind::RightPress : Kind::RightRelease;
      if (!down && !right_down_) return;
    } else {
      return;
    }
    x = e.button.x;
    y = e.button.y;
  }
  // Mouse positions are in window points; the layout is in output pixels (HiDPI).
  int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
  SDL_GetWindowSize(sdl_->window, &win_w, &win_h);
  if (!OutputSize(out_w, out_h) || win_w <= 0 || win_h <= 0) return;
  const int ox = int(int64_t(x) * out_w / win_w);
  const int oy = int(int64_t(y) * out_h / win_h);
  PointerEvent p = LocatePointer(layout_, {WidthPx(), HeightPx()},
                                 {Panel().width_px, Panel().height_px}, ox, oy);
  p.kind = kind;
  p.steps = steps;
  switch (kind) {
    case Kind::Press:
    case Kind::RightPress:
      if (p.area == PointerEvent::Area::None) return;  // on the bars: nothing
      (kind == Kind::Press ? button_down_ : right_down_) = true;
      break;
    case Kind::Release:
      button_down_ = false;
      break;
    case Kind::RightRelease:
      right_down_ = false;
      break;
    case Kind::Wheel:
    case Kind::Move:
      if (p.area == PointerEvent::Area::None) return;  // over the bars: nothing
      break;
    case Kind::Drop:
      break;
  }
  EnqueuePointer(p);
}

void SdlMachine::PumpEvents() {
  SDL_Event e;
  while (sdl_ && SDL_PollEvent(&e)) HandleEvent(e);
}

void SdlMachine::WaitForEvent() {
  const uint64_t now = SDL_GetTicks64();
  uint64_t wait = kMaxWaitMs;
  if (TextScreenBlinks(*this)) {
    uint64_t since = now - blink_epoch_ms_;
    wait = std::min(wait, kBlinkHalfPeriodMs - since % kBlinkHalfPeriodMs);
  }
  if (flash_shown_) wait = std::min(wait, flash_until_ms_ > now ? flash_until_ms_ - now : 0);
  if (IdleDeadline() != Clock::time_point::max()) {
    const auto left = IdleDeadline() - Clock::now();
    const auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    wait = std::min<uint64_t>(wait, left_ms > 0 ? uint64_t(left_ms) : 0);
  }
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, int(std::max<uint64_t>(wait, 1)))) HandleEvent(e);
}

void SdlMachine::HandleEvent(const SDL_Event& e) {
  event_stamp_ms_ = e.common.timestamp;
  switch (e.type) {
    case SDL_QUIT:
      RequestClose();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        RequestClose();
        break;
      }
      repaint_ = true;  // exposed, resized, shown, restored: paint again
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED && repaint_stamp_ == 0)
        repaint_stamp_ = StampedAt(event_stamp_ms_, SDL_GetPerformanceCounter());
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (sdl_->texture) SDL_DestroyTexture(sdl_->texture);
      if (sdl_->panel) SDL_DestroyTexture(sdl_->panel);
      sdl_->texture = nullptr;
      sdl_->panel = nullptr;
      shown_panel_ = 0;
      shown_valid_ = false;
      repaint_ = true;
      break;
    case SDL_KEYDOWN: {
      const SDL_KeyboardEvent& k = e.key;
      // The text this press types follows it; a key the PC keyboard lacks gives it scan code 0
      // rather than the code of some earlier key.
      last_scan_ = PcScanCode(k.keysym.scancode);
      KeyTranslation t = TranslateKeyDown(k.keysym);
      switch (t.action) {
        case HostAction::Key:
          QueueKey(t.key);
          break;
        case HostAction::CtrlBreak:
          if (!k.repeat) PressBreak();
          break;
        case HostAction::ToggleFullScreen:
          if (!k.repeat) ToggleFullScreen();
          break;
        case HostAction::Screenshot:
          if (!k.repeat) TakeScreenshot();
          break;
        case HostAction::None:
          break;
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
      HandlePointer(e);
      break;
    case SDL_DROPFILE:
      // A file dragged onto the window from a file manager: the program decides what it means.
      if (e.drop.file != nullptr) {
        EnqueueDrop(PointerEvent{}, e.drop.file);
        SDL_free(e.drop.file);
      }
      break;
    case SDL_TEXTINPUT: {
      std::vector<Key> keys;
      TranslateText(e.text.text, last_scan_, keys);
      for (Key k : keys) QueueKey(k);
      break;
    }
    default:
      break;
  }
}

// ---- Display ----

TextPhase SdlMachine::CurrentPhase() const {
  uint64_t half_periods = (SDL_GetTicks64() - blink_epoch_ms_) / kBlinkHalfPeriodMs;
  return TextPhase{half_periods % 2 == 0, (half_periods / 2) % 2 == 0};
}

void SdlMachine::OnDisplayStateChanged() {
  // A cursor that moved or changed shape shows at once instead of in the middle of its blink.
  if (sdl_) blink_epoch_ms_ = SDL_GetTicks64();
}

void SdlMachine::Refresh() {
  if (!sdl_ || close_requested_) return;
  CaptureShownState(*this, state_);
  const TextPhase phase = CurrentPhase();
  const bool memory_changed = !shown_valid_ || state_ != shown_state_;
  const bool phase_changed =
      TextScreenBlinks(*this) &&
      (phase.cursor_on != shown_phase_.cursor_on || phase.blink_on != shown_phase_.blink_on);
  const bool flash = SDL_GetTicks64() < flash_until_ms_;
  const bool panel_changed = PanelGeneration() != shown_panel_;
  if (!memory_changed && !phase_changed && !repaint_ && flash == flash_shown_ && !panel_changed)
    return;
  if (panel_changed) {
    UploadPanel();
    FitWindowToPanel();
  }

  const uint64_t start = SDL_GetPerformanceCounter();
  uint64_t decoded = start, uploaded = start;
  const bool nothing_shown =
      sdl_->way == PresentWay::Surface ? sdl_->display_px.empty() : !sdl_->texture;
  if (memory_changed || phase_changed || nothing_shown) {
    UploadFrame(phase, decoded, uploaded);
    Record(stats_.frame_build_ms, MsBetween(start, uploaded));
    shown_state_.swap(state_);
    shown_phase_ = phase;
    shown_valid_ = true;
  }
  Present(flash);
  if (repaint_stamp_ != 0) {
    if (!memory_changed && !phase_changed && !panel_changed)
      Record(stats_.bare_present_ms, MsBetween(repaint_stamp_, SDL_GetPerformanceCounter()));
    repaint_stamp_ = 0;
  }
  if (memory_changed) {
    const uint64_t now = SDL_GetPerformanceCounter();
    for (const KeyTimes& t : taken_) {
      Record(stats_.key_to_frame_ms, MsBetween(t.stamped, now));
      Record(stats_.key_parts,
             KeyParts{MsBetween(t.stamped, t.arrived), MsBetween(t.arrived, t.read),
                      MsBetween(t.read, start), MsBetween(start, decoded),
                      MsBetween(decoded, uploaded), MsBetween(uploaded, now)});
    }
    taken_.clear();
  }
}

// Decodes the display straight into the texture. After a key in graphics mode only the rows
// that changed since the last picture are decoded and uploaded: state_ (the new picture's
// state) and shown_state_ (the last one's) hold the bitmap after their mode byte.
void SdlMachine::UploadFrame(TextPhase phase, uint64_t& decoded, uint64_t& uploaded) {
  Sdl& s = *sdl_;
  const bool graphics = InGraphicsMode();
  const int w = graphics ? WidthPx() : kTextWidthPx;
  const int h = graphics ? HeightPx() : kTextHeightPx;
  bool whole = !shown_valid_ || !graphics || shown_state_.empty() || shown_state_[0] != 1 ||
               shown_state_.size() != state_.size();
  if (s.way == PresentWay::Surface) {
    if (s.display_w != w || s.display_h != h) {
      s.display_px.assign(std::size_t(w) * std::size_t(h), 0);
      s.display_w = w;
      s.display_h = h;
      whole = true;
    }
    RowSpan rows{0, h - 1};
    if (!whole) {
      rows = ChangedRows(shown_state_.data() + 1, state_.data() + 1,
                         GeometryOf(config().variant).StripStride, w, h);
      if (rows.first > rows.last) return;
    }
    DecodeDisplayArgb(*this, kCharGenerator, phase,
                      s.display_px.data() + std::size_t(rows.first) * std::size_t(w), w * 4,
                      rows.first, rows.last, frame_);
    decoded = uploaded = SDL_GetPerformanceCounter();
    pending_display_ = Union(pending_display_, rows);
    frame_stale_ = graphics;
    return;
  }
  if (!s.texture || s.texture_w != w || s.texture_h != h) {
    if (s.texture) SDL_DestroyTexture(s.texture);
    s.texture =
        SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!s.texture) return;
    SDL_SetTextureScaleMode(s.texture, SDL_ScaleModeNearest);
    s.texture_w = w;
    s.texture_h = h;
    whole = true;
  }
  RowSpan rows{0, h - 1};
  if (!whole) {
    rows = ChangedRows(shown_state_.data() + 1, state_.data() + 1,
                       GeometryOf(config().variant).StripStride, w, h);
    if (rows.first > rows.last) return;  // the same picture
  }
  const SDL_Rect band{0, rows.first, w, rows.last - rows.first + 1};
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(s.texture, &band, &pixels, &pitch) != 0) return;
  DecodeDisplayArgb(*this, kCharGenerator, phase, static_cast<uint32_t*>(pixels), pitch, rows.first,
                    rows.last, frame_);
  decoded = SDL_GetPerformanceCounter();
  SDL_UnlockTexture(s.texture);
  uploaded = SDL_GetPerformanceCounter();
  frame_stale_ = graphics;
}

const Frame& SdlMachine::ShownFrame() const {
  if (frame_stale_ && shown_state_.size() > 1 && shown_state_[0] == 1) {
    DecodeStrips(shown_state_.data() + 1, GeometryOf(config().variant).StripStride, WidthPx(),
                 HeightPx(), frame_);
    frame_stale_ = false;
  }
  return frame_;
}

void SdlMachine::UploadPanel() {
  Sdl& s = *sdl_;
  shown_panel_ = PanelGeneration();
  const PanelPicture& p = Panel();
  if (p.width_px <= 0 || p.height_px <= 0) return;
  if (s.way == PresentWay::Surface) {
    // Only the rows that differ from the panel last converted.
    const auto w = std::size_t(p.width_px);
    const bool same_size = s.panel_px_w == p.width_px && s.panel_px_h == p.height_px;
    if (!same_size) {
      s.panel_px.assign(w * std::size_t(p.height_px), 0);
      s.panel_grey.assign(w * std::size_t(p.height_px), 0);
      s.panel_px_w = p.width_px;
      s.panel_px_h = p.height_px;
    }
    for (int y = 0; y < p.height_px; ++y) {
      const uint8_t* src = p.grey.data() + std::size_t(y) * w;
      uint8_t* kept = s.panel_grey.data() + std::size_t(y) * w;
      if (same_size && std::memcmp(src, kept, w) == 0) continue;
      std::memcpy(kept, src, w);
      uint32_t* dst = s.panel_px.data() + std::size_t(y) * w;
      for (std::size_t x = 0; x < w; ++x) dst[x] = ArgbOfGrey(src[x]);
      pending_panel_ = Union(pending_panel_, RowSpan{y, y});
    }
    return;
  }
  if (!s.panel || s.panel_w != p.width_px || s.panel_h != p.height_px) {
    if (s.panel) SDL_DestroyTexture(s.panel);
    s.panel = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                p.width_px, p.height_px);
    if (!s.panel) return;
    SDL_SetTextureScaleMode(s.panel, SDL_ScaleModeNearest);
    s.panel_w = p.width_px;
    s.panel_h = p.height_px;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(s.panel, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < p.height_px; ++y) {
    uint32_t* dst =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + std::ptrdiff_t(y) * pitch);
    const uint8_t* src = p.grey.data() + std::size_t(y) * std::size_t(p.width_px);
    for (int x = 0; x < p.width_px; ++x) dst[x] = ArgbOfGrey(src[x]);
  }
  SDL_UnlockTexture(s.panel);
}

void SdlMachine::FitWindowToPanel() {
  // Once, when the first panel comes: the first window was made for the display alone. A window
  // the user has made full screen or maximised keeps its size.
  if (window_fitted_ || Panel().width_px <= 0) return;
  window_fitted_ = true;
  if ((SDL_GetWindowFlags(sdl_->window) &
       (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED)) != 0)
    return;
  const SizePx shape = LayoutShape(DisplayShape(*this), PanelShape(*this), false);
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, shape.w, shape.h};
  const SizePx size = InitialWindowSize(usable.w, usable.h, shape);
  SDL_SetWindowSize(sdl_->window, size.w, size.h);
  SDL_SetWindowPosition(sdl_->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  repaint_ = true;
}

PresentWay SdlMachine::Way() const {
  return sdl_ ? sdl_->way : PresentWay::Texture;
}

bool SdlMachine::OutputSize(int& w, int& h) const {
  if (sdl_->renderer) return SDL_GetRendererOutputSize(sdl_->renderer, &w, &h) == 0;
  SDL_GetWindowSizeInPixels(sdl_->window, &w, &h);
  return w > 0 && h > 0;
}

void SdlMachine::Present(bool flash) {
  if (sdl_->way == PresentWay::Surface)
    PresentSurface(flash);
  else
    PresentRenderer(flash);
  flash_shown_ = flash;
  repaint_ = false;
  ++stats_.frames;
}

// Paints what changed into the window's surface and hands the window those rows only; the whole
// window when it must be painted again, the layout moved, or the flash comes or goes.
void SdlMachine::PresentSurface(bool flash) {
  Sdl& s = *sdl_;
  SDL_Surface* surface = SDL_GetWindowSurface(s.window);
  if (!surface) return;
  const WindowLayout layout =
      LayoutWindow(surface->w, surface->h, DisplayShape(*this), PanelShape(*this));
  const auto same = [](const RectPx& a, const RectPx& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
  };
  const bool whole = repaint_ || flash || flash != flash_shown_ || surface->w != s.surface_w ||
                     surface->h != s.surface_h || !same(layout.display, layout_.display) ||
                     !same(layout.panel, layout_.panel);
  layout_ = layout;
  s.surface_w = surface->w;
  s.surface_h = surface->h;
  RowSpan display_rows = pending_display_, panel_rows = pending_panel_;
  if (whole) {
    display_rows = {0, s.display_h - 1};
    panel_rows = {0, s.panel_px_h - 1};
  }
  pending_display_ = pending_panel_ = RowSpan{};
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  const RowSpan d = PaintRows(surface, s.display_px.data(), s.display_w, s.display_h,
                              layout.display, display_rows);
  RowSpan p{};
  if (layout.panel.w > 0 && s.panel_px_w > 0)
    p = PaintRows(surface, s.panel_px.data(), s.panel_px_w, s.panel_px_h, layout.panel,
                  panel_rows);
  if (flash) BlendFlash(surface, layout.display, kLitGrey, kFlashAlpha);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole) {
    SDL_UpdateWindowSurface(s.window);
    return;
  }
  SDL_Rect rects[2];
  int n = 0;
  if (d.first <= d.last)
    rects[n++] = {layout.display.x, layout.display.y + d.first, layout.display.w,
                  d.last - d.first + 1};
  if (p.first <= p.last)
    rects[n++] = {layout.panel.x, layout.panel.y + p.first, layout.panel.w, p.last - p.first + 1};
  if (n > 0) SDL_UpdateWindowSurfaceRects(s.window, rects, n);
}

void SdlMachine::PresentRenderer(bool flash) {
  Sdl& s = *sdl_;
  int out_w = 0;
  int out_h = 0;
  if (SDL_GetRendererOutputSize(s.renderer, &out_w, &out_h) != 0) return;
  layout_ = LayoutWindow(out_w, out_h, DisplayShape(*this), PanelShape(*this));
  const RectPx& r = layout_.display;
  const SDL_Rect dst{r.x, r.y, r.w, r.h};
  SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);  // the bars around the monitor's picture
  SDL_RenderClear(s.renderer);
  if (s.texture) SDL_RenderCopy(s.renderer, s.texture, nullptr, &dst);
  if (s.panel && layout_.panel.w > 0) {
    const SDL_Rect pdst{layout_.panel.x, layout_.panel.y, layout_.panel.w, layout_.panel.h};
    SDL_RenderCopy(s.renderer, s.panel, nullptr, &pdst);
  }
  if (flash) {
    SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(s.renderer, kLitGrey, kLitGrey, kLitGrey, kFlashAlpha);
    SDL_RenderFillRect(s.renderer, &dst);
    SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_NONE);
  }
  SDL_RenderPresent(s.renderer);
}

void SdlMachine::ToggleFullScreen() {
  Sdl& s = *sdl_;
  SDL_Window* w = s.window;
  if (s.own_full_screen) {
    s.own_full_screen = false;
    SDL_SetWindowBordered(w, SDL_TRUE);
    SDL_SetWindowSize(w, s.windowed.w, s.windowed.h);
    SDL_SetWindowPosition(w, s.windowed.x, s.windowed.y);
  } else if ((SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    SDL_SetWindowFullscreen(w, 0);
  } else if (WindowManagerDoesFullScreen(w)) {
    SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    // SDL would record the display's size for a window that keeps its own, and the picture,
    // laid out for the one, would be cut off in the other. Resized here, the window tells SDL
    // its real size as any resize does, and the picture follows.
    SDL_Rect display{0, 0, 0, 0};
    const int index = SDL_GetWindowDisplayIndex(w);
    if (index < 0 || SDL_GetDisplayBounds(index, &display) != 0) return;
    SDL_GetWindowPosition(w, &s.windowed.x, &s.windowed.y);
    SDL_GetWindowSize(w, &s.windowed.w, &s.windowed.h);
    s.own_full_screen = true;
    SDL_SetWindowBordered(w, SDL_FALSE);
    SDL_SetWindowPosition(w, display.x, display.y);
    SDL_SetWindowSize(w, display.w, display.h);
  }
  repaint_ = true;
}

Frame SdlMachine::WindowPicture() {
  if (ShownFrame().grey.empty()) RenderDisplay(*this, kCharGenerator, CurrentPhase(), frame_);
  return ComposeWindowPicture(ShownFrame(), Panel(), DisplayShape(*this), layout_.below);
}

std::string SdlMachine::WriteScreenshot(const std::string& folder, std::string& error) {
  const Frame picture = WindowPicture();
  std::vector<uint8_t> png;
  if (!EncodePngGray(picture.width_px, picture.height_px, picture.grey, png, &error)) return {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Each name is taken only while it is free, so a file that appears meanwhile (another
  // screenshot, a link) is never replaced: on refusal the next name is tried.
  rt::HostWriteOptions options;
  options.keep_existing = true;
  for (int n = 0; n < 1000; ++n) {
    const std::string path = (std::filesystem::path(folder) / ScreenshotName(local, n)).string();
    const rt::HostWriteResult r = rt::WriteHostFile(path, png, options);
    if (r.ok) return path;
    if (r.error != EEXIST) {
      error = r.message;
      return {};
    }
  }
  error = "too many screenshots for one second";
  return {};
}

void SdlMachine::TakeScreenshot() {
  std::string error;
  std::string path = WriteScreenshot(".", error);
  const std::string name = std::filesystem::path(path).filename().string();
  if (path.empty()) {
    std::fprintf(stderr, "fontedit: no screenshot: %s\n", error.c_str());
    PostFileNotice("Billedet kunne ikke gemmes: " + error);
  } else {
    std::fprintf(stderr, "fontedit: screenshot %s\n", name.c_str());
    PostFileNotice("Billede gemt som " + name);
  }
  RunIdleTask();  // the panel says so now
}

// ---- Bell ----

void SdlMachine::OnBell() {
  if (!sdl_) return;
  flash_until_ms_ = SDL_GetTicks64() + kFlashMs;
  Refresh();
  Beep();
}

void SdlMachine::Beep() {
  Sdl& s = *sdl_;
  if (!s.audio_tried) {
    // Opened at the first bell only: a session without one never touches the audio system.
    s.audio_tried = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      SDL_AudioSpec want{};
      want.freq = kToneRate;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = 512;
      s.audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
      if (s.audio) SDL_PauseAudioDevice(s.audio, 0);
    }
  }
  if (!s.audio) return;
  // A square wave; a bell that rings again cuts the previous tone short instead of queueing.
  std::vector<int16_t> tone(std::size_t(kToneRate) * kToneMs / 1000);
  const int half_wave = kToneRate / (2 * kToneHz);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = (int(i) / half_wave) % 2 == 0 ? kToneAmplitude : int16_t(-kToneAmplitude);
  SDL_ClearQueuedAudio(s.audio);
  SDL_QueueAudio(s.audio, tone.data(), Uint32(tone.size() * sizeof(int16_t)));
}

}  // namespace machine
