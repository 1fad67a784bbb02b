#include "console/machine/web/web_machine.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "console/machine/host/chargen.h"
#include "console/machine/host/keymap.h"

// The page's side: Module.fonteditPage, see index.html's script.
EM_JS(void, fontedit_page_present,
      (const uint32_t* rgba, int width, int height, int shape_w, int shape_h), {
  Module.fonteditPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height,
                              shape_w, shape_h);
});
EM_JS(void, fontedit_page_panel, (const uint32_t* rgba, int width, int height), {
  Module.fonteditPage.panel(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, fontedit_page_title, (const char* utf8), {
  Module.fonteditPage.title(UTF8ToString(utf8));
});
EM_JS(void, fontedit_page_bell, (), { Module.fonteditPage.bell(); });
EM_JS(void, fontedit_page_idle, (), { Module.fonteditPage.idle(); });
EM_JS(void, fontedit_page_key_to_frame, (double ms), { Module.fonteditPage.keyToFrame(ms); });
EM_JS(double, fontedit_page_now, (), { return performance.now(); });
// Resolves when a key arrives or after `ms` milliseconds, whichever is first.
EM_ASYNC_JS(void, fontedit_page_wait, (double ms), { await Module.fonteditPage.wait(ms); });

namespace machine {
namespace {

constexpr double kBlinkHalfPeriodMs = 267;  // as the window: about twice a second
constexpr double kMaxWaitMs = 500;          // longest sleep before "no key" is answered
constexpr std::size_t kMaxArrivals = 4096;  // keys the page may queue ahead of the program

WebMachine* g_web_machine = nullptr;

// Canvas pixels are R, G, B, A bytes: one grey level in all three, fully opaque.
void GreyToRgba(const std::vector<uint8_t>& grey, std::vector<uint32_t>& rgba) {
  rgba.resize(grey.size());
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const uint32_t g = grey[i];
    rgba[i] = 0xFF000000u | (g << 16) | (g << 8) | g;
  }
}

// The pixel of a picture `size` pixels wide (or high) at the fraction `f` of it.
int16_t PixelAt(double f, int size) {
  if (!(f >= 0)) return 0;  // also NaN
  const double p = std::floor(f * size);
  return int16_t(std::clamp(p, 0.0, double(std::max(size - 1, 0))));
}

// The number of characters in UTF-8 text (broken bytes count as one each).
std::size_t Utf8Length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

WebMachine* TheWebMachine() {
  return g_web_machine;
}

WebMachine::WebMachine(const Config& config) : Machine(config) {
  blink_epoch_ms_ = fontedit_page_now();
  g_web_machine = this;
}

WebMachine::~WebMachine() {
  if (g_web_machine == this) g_web_machine = nullptr;
}

// ---- Keyboard ----

bool WebMachine::InputStatus() {
  Refresh();
  if (HasInput()) return true;
  RunIdleTask();
  fontedit_page_idle();
  Wait();
  Refresh();
  if (!HasInput()) RunIdleTask();  // woken by its deadline
  return HasInput();
}

Key WebMachine::ReadKeyboard() {
  while (!KeyboardStatus()) {
  }
  if (!arrivals_.empty()) {
    taken_.push_back(arrivals_.front());
    arrivals_.pop_front();
  }
  Key key = TakeKey();
  if (!HasInput()) arrivals_.clear();  // keys queued past QueueKey have no event time
  return key;
}

void WebMachine::Wait() {
  double wait = kMaxWaitMs;
  if (TextScreenBlinks(*this)) {
    const double since = fontedit_page_now() - blink_epoch_ms_;
    wait = std::min(wait, kBlinkHalfPeriodMs - std::fmod(since, kBlinkHalfPeriodMs));
  }
  if (IdleDeadline() != Clock::time_point::max()) {
    const std::chrono::duration<double, std::milli> left = IdleDeadline() - Clock::now();
    wait = std::min(wait, std::max(left.count(), 0.0));
  }
  fontedit_page_wait(std::max(wait, 1.0));
}

bool WebMachine::KeyDown(std::string_view code, std::string_view key, unsigned modifiers,
                         double time_ms) {
  HostKey k;
  k.usage = UsageOfCode(code);
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') k.letter = key[0];
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') k.letter = char(key[0] - 'A' + 'a');
  k.ctrl = (modifiers & kWebCtrl) != 0;
  k.shift = (modifiers & kWebShift) != 0;
  k.alt = (modifiers & kWebAlt) != 0;
  k.num_lock = (modifiers & kWebNumLock) != 0;
  const uint8_t scan = PcScanCode(k.usage);
  const KeyTranslation t = TranslateKeyDown(k);
  switch (t.action) {
    case HostAction::Key:
      QueueKey(t.key, time_ms);
      return true;
    case HostAction::CtrlBreak:
      PressBreak(time_ms);
      return true;
    case HostAction::ToggleFullScreen:  // the browser's own: full screen, developer tools
    case HostAction::Screenshot:
      return false;
    case HostAction::None:
      break;
  }
  // The browser gives a key that types its character as `key` (a name such as "Shift" or
  // "Dead" for the others). Ctrl without AltGr types nothing: such a key is a shortcut.
  if (Utf8Length(key) != 1 || (k.ctrl && !k.alt)) return false;
  std::vector<Key> keys;
  TranslateText(key, scan, keys);
  for (Key typed : keys) QueueKey(typed, time_ms);
  return !keys.empty();
}

void WebMachine::QueueKey(Key key, double time_ms) {
  if (arrivals_.size() >= kMaxArrivals) return;  // a stuck program; the type-ahead is full
  arrivals_.push_back(time_ms);
  EnqueueKey(key);
}

void WebMachine::PressBreak(double time_ms) {
  if (arrivals_.size() < kMaxArrivals) arrivals_.push_back(time_ms);
  PressCtrlBreak();
}

// ---- Display ----

TextPhase WebMachine::CurrentPhase() const {
  const double since = std::max(0.0, fontedit_page_now() - blink_epoch_ms_);
  const auto half_periods = static_cast<uint64_t>(since / kBlinkHalfPeriodMs);
  return TextPhase{half_periods % 2 == 0, (half_periods / 2) % 2 == 0};
}

void WebMachine::OnDisplayStateChanged() {
  // A cursor that moved or changed shape shows at once instead of in the middle of its blink.
  blink_epoch_ms_ = fontedit_page_now();
}

void WebMachine::Refresh() {
  if (PanelGeneration() != shown_panel_) PresentPanel();
  CaptureShownState(*this, state_);
  const TextPhase phase = CurrentPhase();
  const bool memory_changed = !shown_valid_ || state_ != shown_state_;
  const bool phase_changed =
      TextScreenBlinks(*this) &&
      (phase.cursor_on != shown_phase_.cursor_on || phase.blink_on != shown_phase_.blink_on);
  if (!memory_changed && !phase_changed) return;

  RenderDisplay(*this, kCharGenerator, phase, frame_);
  GreyToRgba(frame_.grey, rgba_);
  const SizePx shape = DisplayShape(*this);
  fontedit_page_present(rgba_.data(), frame_.width_px, frame_.height_px, shape.w, shape.h);
  shown_state_.swap(state_);
  shown_phase_ = phase;
  shown_valid_ = true;
  if (memory_changed) {
    const double now = fontedit_page_now();
    for (double t : taken_) fontedit_page_key_to_frame(now - t);
    taken_.clear();
  }
}

void WebMachine::PresentPanel() {
  shown_panel_ = PanelGeneration();
  const PanelPicture& p = Panel();
  const bool shown = p.width_px > 0 && p.height_px > 0 &&
                     p.grey.size() == std::size_t(p.width_px) * std::size_t(p.height_px);
  if (shown) GreyToRgba(p.grey, panel_rgba_);
  fontedit_page_panel(panel_rgba_.data(), shown ? p.width_px : 0, shown ? p.height_px : 0);
}

void WebMachine::OnTitleChanged() {
  fontedit_page_title(Title().c_str());
}

// ---- Pointer ----

void WebMachine::Pointer(PointerEvent::Kind kind, PointerEvent::Area area, double fx, double fy) {
  PointerEvent e;
  e.kind = kind;
  e.area = area;
  if (area == PointerEvent::Area::Display) {
    e.x = PixelAt(fx, WidthPx());
    e.y = PixelAt(fy, HeightPx());
  } else if (area == PointerEvent::Area::Panel) {
    if (Panel().width_px <= 0 || Panel().height_px <= 0) return;  // no panel to press on
    e.x = PixelAt(fx, Panel().width_px);
    e.y = PixelAt(fy, Panel().height_px);
  } else if (kind != PointerEvent::Kind::Release) {
    return;  // a press or move outside both pictures is never reported
  }
  EnqueuePointer(e);
}

// ---- Bell ----

void WebMachine::OnBell() {
  Refresh();
  fontedit_page_bell();
}

}  // namespace machine

// ---- The page's key handlers ----

extern "C" {

EMSCRIPTEN_KEEPALIVE int fontedit_key_down(const char* code, const char* key, int modifiers,
                                           double time_ms) {
  machine::WebMachine* m = machine::TheWebMachine();
  if (!m || !code || !key) return 0;
  return m->KeyDown(code, key, unsigned(modifiers), time_ms) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void fontedit_break(double time_ms) {
  if (machine::WebMachine* m = machine::TheWebMachine()) m->PressBreak(time_ms);
}

// kind: 0 press, 1 move, 2 release; area: 0 outside both pictures, 1 the display, 2 the panel.
EMSCRIPTEN_KEEPALIVE void fontedit_pointer(int kind, int area, double fx, double fy) {
  using machine::PointerEvent;
  machine::WebMachine* m = machine::TheWebMachine();
  if (!m || kind < 0 || kind > 2 || area < 0 || area > 2) return;
  m->Pointer(PointerEvent::Kind(kind), PointerEvent::Area(area), fx, fy);
}

// The middle of the panel's button `name` (as the key notation's <button NAME> names it), as
// x * 65536 + y in panel pixels; -1 when the panel shows none of that name. The page's tests
// click the page list and "write-back" there, as a user does.
EMSCRIPTEN_KEEPALIVE int fontedit_panel_button(const char* name) {
  machine::WebMachine* m = machine::TheWebMachine();
  if (!m || !name) return -1;
  for (const machine::PanelButton& b : m->Panel().buttons)
    if (b.name == name) return (b.x_px + b.width_px / 2) * 65536 + b.y_px + b.height_px / 2;
  return -1;
}

}  // extern "C"
