#include "console/machine/headless/headless.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "console/machine/keys.h"
#include "console/machine/snapshot.h"
#include "runtime/ascii.h"
#include "runtime/cp865.h"

namespace machine {
namespace {

// ---- Key-script parsing ----

struct NamedKey {
  const char* name;  // lower case
  Key key;
};

constexpr NamedKey kNamedKeys[] = {
    {"enter", {kCharEnter, kScanEnter}},
    {"esc", {kCharEsc, kScanEsc}},
    {"tab", {kCharTab, kScanTab}},
    {"bs", {kCharBackspace, kScanBackspace}},
    {"up", {0, kScanUp}},
    {"down", {0, kScanDown}},
    {"left", {0, kScanLeft}},
    {"right", {0, kScanRight}},
    {"home", {0, kScanHome}},
    {"end", {0, kScanEnd}},
    {"pgup", {0, kScanPgUp}},
    {"pgdn", {0, kScanPgDn}},
    {"ins", {0, kScanIns}},
    {"del", {0, kScanDel}},
    {"f1", {0, kScanF1}},
    {"f2", {0, kScanF2}},
    {"f3", {0, kScanF3}},
    {"f4", {0, kScanF4}},
    {"f5", {0, kScanF5}},
    {"f6", {0, kScanF6}},
    {"f7", {0, kScanF7}},
    {"f8", {0, kScanF8}},
    {"f9", {0, kScanF9}},
    {"f10", {0, kScanF10}},
    {"lt", {'<', 0}},
};

constexpr const char* kBreakCodeMessage =
    "character 0 with scan code 0 is the Ctrl-Break code; write <Break>";

using rt::Lower;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of 1 or more hex digits, or -1 when one is not a digit; values past 0xFFFF are
// reported as 0x10000 so nothing overflows.
int HexValue(std::string_view digits) {
  if (digits.empty()) return -1;
  int value = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0) return -1;
    value = value > 0xFFF ? 0x10000 : value * 16 + d;
  }
  return value;
}

std::string Trim(std::string_view s) {
  const char* blanks = " \t";
  auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(blanks);
  return std::string(s.substr(first, last - first + 1));
}

// A pixel coordinate of a pointer event: decimal digits, 0..9999.
bool ParseCoordinate(std::string_view digits, int& value) {
  if (digits.empty() || digits.size() > 4) return false;
  value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// The words after blanks.
std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

// <click X Y> <press X Y> <move X Y> <release X Y> and <close ANSWER>; `rest` follows the word.
// A click becomes a press, whose event this is, and a release that the parser adds after it.
// A key name as written, for messages.
std::string Shown(std::string_view name) {
  // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on "<" + std::string(...).
  std::string shown = "<";
  shown.append(name);
  shown += '>';
  return shown;
}

bool ResolveHostEvent(const std::string& word, std::string_view rest, std::string_view name,
                      ScriptEvent& event, std::string& message) {
  const std::vector<std::string> args = Words(rest);
  event = ScriptEvent{};
  if (word == "close") {
    static constexpr std::pair<const char*, CloseAnswer> kAnswers[] = {
        {"save", CloseAnswer::Save},
        {"discard", CloseAnswer::Discard},
        {"cancel", CloseAnswer::Cancel}};
    event.kind = ScriptEvent::Kind::Close;
    if (args.empty()) return true;  // answered Cancel, should the program ask
    for (const auto& [name, answer] : kAnswers) {
      if (args.size() == 1 && args[0] == name) {
        event.answer = answer;
        return true;
      }
    }
    message = Shown(name) + ": the answer is save, discard or cancel";
    return false;
  }
  event.kind = ScriptEvent::Kind::Pointer;
  event.pointer = word == "move"                         ? PointerEvent::Kind::Move
                  : word == "release"                    ? PointerEvent::Kind::Release
                  : word == "rrelease"                   ? PointerEvent::Kind::RightRelease
                  : word == "rpress" || word == "rclick" ? PointerEvent::Kind::RightPress
                  : word == "wheel"                      ? PointerEvent::Kind::Wheel
                                                         : PointerEvent::Kind::Press;
  if (event.pointer == PointerEvent::Kind::Wheel) {
    // <wheel X Y N>: N notches, positive away from the user, -99 to 99 and not 0.
    const std::string n = args.size() == 3 ? args[2] : std::string();
    const bool minus = !n.empty() && n[0] == '-';
    int steps = 0;
    if (args.size() != 3 || !ParseCoordinate(args[0], event.x_px) ||
        !ParseCoordinate(args[1], event.y_px) ||
        !ParseCoordinate(std::string_view(n).substr(minus ? 1 : 0), steps) || steps == 0 ||
        steps > 99) {
      message = Shown(name) +
                ": write <wheel X Y N> with X and Y in pixels, 0 to 9999, and N notches, "
                "-99 to 99 and not 0";
      return false;
    }
    event.steps = minus ? -steps : steps;
    return true;
  }
  if (args.size() != 2 || !ParseCoordinate(args[0], event.x_px) ||
      !ParseCoordinate(args[1], event.y_px)) {
    message = Shown(name) + ": write <" + word + " X Y> with X and Y in pixels, 0 to 9999";
    return false;
  }
  return true;
}

// The event a name between '<' and '>' stands for; false with `message` set when it is none.
bool ResolveName(std::string_view name, ScriptEvent& event, std::string& message) {
  const std::string lower = Lower(name);
  if (lower.empty()) {
    message = "empty key name <> (write <lt> for the character '<')";
    return false;
  }
  for (const NamedKey& k : kNamedKeys) {
    if (lower == k.name) {
      event = ScriptEvent{ScriptEvent::Kind::Key, k.key, {}};
      return true;
    }
  }
  if (lower == "break") {
    event = ScriptEvent{ScriptEvent::Kind::Break, kBreakKey, {}};
    return true;
  }
  if (lower.size() == 3 && lower[0] == 'c' && lower[1] == '-' && lower[2] >= 'a' &&
      lower[2] <= 'z') {
    const char letter = char(lower[2] - 'a' + 'A');
    event = ScriptEvent{
        ScriptEvent::Kind::Key, Key{CtrlChar(letter), kLetterScan[std::size_t(letter - 'A')]}, {}};
    return true;
  }
  if (lower.rfind("shot", 0) == 0 && (lower.size() == 4 || lower[4] == ' ' || lower[4] == '\t')) {
    std::string file = Trim(name.substr(4));
    if (file.empty()) {
      message = "a shot needs a file name: <shot FILE>";
      return false;
    }
    event = ScriptEvent{ScriptEvent::Kind::Shot, Key{}, std::move(file)};
    return true;
  }
  if (lower.rfind("drop", 0) == 0 && (lower.size() == 4 || lower[4] == ' ' || lower[4] == '\t')) {
    std::string file = Trim(name.substr(4));
    if (file.empty()) {
      message = "a drop needs a file name: <drop FILE>";
      return false;
    }
    event = ScriptEvent{ScriptEvent::Kind::Drop, Key{}, std::move(file)};
    return true;
  }
  if (lower.rfind("button", 0) == 0 && (lower.size() == 6 || lower[6] == ' ' || lower[6] == '\t')) {
    std::string button = Trim(std::string_view(lower).substr(6));
    if (button.empty() || button.find_first_of(" \t") != std::string::npos) {
      message = Shown(name) + ": write <button NAME> with the name of one of the panel's buttons";
      return false;
    }
    event = ScriptEvent{ScriptEvent::Kind::Button, Key{}, std::move(button)};
    return true;
  }
  if (lower.rfind("page", 0) == 0 && (lower.size() == 4 || lower[4] == ' ' || lower[4] == '\t')) {
    // The button of the page of a font opened whole that holds code point HEX.
    const std::string digits = Trim(std::string_view(lower).substr(4));
    long cp = digits.empty() || digits.size() > 6 ? -1 : 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) cp = -1;
      if (cp >= 0) cp = cp * 16 + d;
    }
    if (cp < 0 || cp > 0x10FFFF) {
      message = Shown(name) + ": write <page HEX> with a code point in hex, up to 10FFFF";
      return false;
    }
    char button[16];
    std::snprintf(button, sizeof button, "page-%04lx", cp / 256 * 256);
    event = ScriptEvent{ScriptEvent::Kind::Button, Key{}, button};
    return true;
  }
  {
    const std::size_t blank = std::min(lower.find_first_of(" \t"), lower.size());
    const std::string word = lower.substr(0, blank);
    if (word == "click" || word == "press" || word == "move" || word == "release" ||
        word == "rclick" || word == "rpress" || word == "rrelease" || word == "wheel" ||
        word == "close")
      return ResolveHostEvent(word, std::string_view(lower).substr(blank), name, event, message);
  }
  if ((lower[0] == 'x' || lower[0] == 'e') && lower.size() > 1) {
    const std::string_view digits = std::string_view(lower).substr(1);
    const int value = HexValue(digits);
    const bool extended = lower[0] == 'e';
    if (value < 0 && digits.size() <= 2) {
      message = Shown(name) + ": '" + std::string(name.substr(1)) + "' is not a hex code";
      return false;
    }
    if (value > 0xFF) {
      message = Shown(name) + ": the code is more than FF";
      return false;
    }
    if (value == 0) {
      message = Shown(name) + ": " + kBreakCodeMessage;
      return false;
    }
    if (value > 0) {
      const auto code = static_cast<uint8_t>(value);
      event = ScriptEvent{ScriptEvent::Kind::Key, extended ? Key{0, code} : Key{code, 0}, {}};
      return true;
    }
  }
  message = "unknown key name " + Shown(name) + " (write <lt> for the character '<')";
  return false;
}

// Number of bytes the shortest UTF-8 form of `cp` takes.
std::size_t Utf8Length(char32_t cp) {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// A pixel of the window picture: the display at (0, 0), the panel right of it, top-aligned.
PointerEvent PointerAt(const Machine& m, PointerEvent::Kind kind, int x, int y) {
  PointerEvent e;
  e.kind = kind;
  const PanelPicture& panel = m.Panel();
  if (x < m.WidthPx() && y < m.HeightPx()) {
    e.area = PointerEvent::Area::Display;
  } else if (x >= m.WidthPx() && x - m.WidthPx() < panel.width_px && y < panel.height_px) {
    e.area = PointerEvent::Area::Panel;
    x -= m.WidthPx();
  }
  if (e.area != PointerEvent::Area::None) {
    e.x = static_cast<int16_t>(x);
    e.y = static_cast<int16_t>(y);
  }
  return e;
}

// Looks in a row at an empty keyboard that count as waiting: one look is a poll (a loop that
// drains the keyboard stops there), a second one in a row is a program waiting for a key.
constexpr int kLooksThatWait = 2;

}  // namespace

KeyScriptReader::KeyScriptReader(std::string_view utf8) : text_(utf8) {
  // A byte-order mark some editors put in front of UTF-8 is not a key.
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

bool KeyScriptReader::Next(ScriptEvent& event, ScriptError& error) {
  if (release_pending_) {
    release_pending_ = false;
    event = std::move(release_);
    return true;
  }
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '\n' || c == '\r') {
      // LF, CR LF and a lone CR each end a line.
      ++pos_;
      if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
      ++line_;
      column_ = 1;
    } else if (c == '<') {
      return NamedKey(event, error);
    } else {
      return TypedKey(event, error);
    }
  }
  return false;
}

bool KeyScriptReader::Fail(int column, std::string message, ScriptError& error) const {
  error = ScriptError{line_, column, std::move(message)};
  return false;
}

bool KeyScriptReader::TypedKey(ScriptEvent& event, ScriptError& error) {
  const std::size_t start = pos_;
  const char32_t cp = rt::DecodeUtf8(text_, pos_);
  const std::size_t length = pos_ - start;
  const bool malformed = (cp == 0xFFFD && text_.substr(start, length) != "\xEF\xBF\xBD") ||
                         length != Utf8Length(cp) || (cp >= 0xD800 && cp <= 0xDFFF);
  if (malformed) return Fail(column_, "the bytes here are not valid UTF-8", error);
  const int code = rt::UnicodeToCp865(cp);
  if (code < 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "U+%04X has no code in code page 865", unsigned(cp));
    return Fail(column_, buf, error);
  }
  if (code == 0) return Fail(column_, kBreakCodeMessage, error);
  event = ScriptEvent{ScriptEvent::Kind::Key, Key{static_cast<uint8_t>(code), 0}, {}};
  ++column_;
  return true;
}

bool KeyScriptReader::NamedKey(ScriptEvent& event, ScriptError& error) {
  const int open_column = column_;
  const std::size_t name_start = pos_ + 1;
  std::size_t end = name_start;
  int name_chars = 0;
  while (end < text_.size() && text_[end] != '>') {
    const char c = text_[end];
    if (c == '\n' || c == '\r' || c == '<')
      return Fail(open_column, "'<' is not closed by '>' (write <lt> for the character '<')",
                  error);
    // Count characters, not bytes, for the columns after this key.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++name_chars;
    ++end;
  }
  if (end >= text_.size())
    return Fail(open_column, "'<' is not closed by '>' (write <lt> for the character '<')", error);
  std::string message;
  if (!ResolveName(text_.substr(name_start, end - name_start), event, message))
    return Fail(open_column, std::move(message), error);
  // A click is a press and a release at the same place, with either button.
  const std::string head = Lower(text_.substr(name_start, 6));
  const bool click = event.kind == ScriptEvent::Kind::Pointer && head.rfind("click", 0) == 0;
  const bool rclick = event.kind == ScriptEvent::Kind::Pointer && head == "rclick";
  if (click || rclick) {
    release_ = event;
    release_.pointer = click ? PointerEvent::Kind::Release : PointerEvent::Kind::RightRelease;
    release_pending_ = true;
  }
  pos_ = end + 1;
  column_ += name_chars + 2;
  return true;
}

bool ParseKeyScript(std::string_view utf8, std::vector<ScriptEvent>& out, ScriptError& error) {
  std::vector<ScriptEvent> events;
  error = ScriptError{};
  KeyScriptReader reader(utf8);
  ScriptEvent event;
  while (reader.Next(event, error)) events.push_back(std::move(event));
  if (!error.message.empty()) {
    out.clear();
    return false;
  }
  out = std::move(events);
  return true;
}

bool CheckKeyScript(std::string_view utf8, std::size_t& events, ScriptError& error) {
  error = ScriptError{};
  events = 0;
  KeyScriptReader reader(utf8);
  ScriptEvent event;
  while (reader.Next(event, error)) ++events;
  return error.message.empty();
}

// ---- The backend ----

HeadlessMachine::HeadlessMachine(const Config& config) : Machine(config) {}

void HeadlessMachine::SetScript(std::vector<ScriptEvent> events) {
  events_ = std::move(events);
  from_text_ = false;
  text_.clear();
  text_.shrink_to_fit();
  reader_ = KeyScriptReader();
  events_total_ = events_.size();
  events_reached_ = 0;
  idle_looks_ = 0;
  ran_out_ = false;
}

bool HeadlessMachine::SetKeys(std::string_view script) {
  std::size_t count = 0;
  if (!CheckKeyScript(script, count, last_error_)) return false;
  SetScript({});
  text_.assign(script);
  reader_ = KeyScriptReader(text_);
  from_text_ = true;
  events_total_ = count;
  return true;
}

bool HeadlessMachine::NextEvent(ScriptEvent& event) {
  if (events_reached_ == events_total_) return false;
  if (from_text_) {
    ScriptError error;  // none: the text was checked whole
    if (!reader_.Next(event, error)) return false;
  } else {
    event = std::move(events_[events_reached_]);
  }
  ++events_reached_;
  return true;
}

void HeadlessMachine::TakeShot(const std::string& file) {
  std::string error;
  if (WriteSnapshot(*this, file, &error))
    shots_written_.push_back(file);
  else
    shot_errors_.push_back(error);
}

bool HeadlessMachine::FeedNextKey() {
  ScriptEvent event;
  while (NextEvent(event)) {
    switch (event.kind) {
      case ScriptEvent::Kind::Shot:
        TakeShot(event.file);
        break;
      case ScriptEvent::Kind::Break:
        ++breaks_pressed_;
        PressCtrlBreak();
        return true;
      case ScriptEvent::Kind::Key:
        EnqueueKey(event.key);
        return true;
      case ScriptEvent::Kind::Pointer: {
        PointerEvent e = PointerAt(*this, event.pointer, event.x_px, event.y_px);
        e.steps = static_cast<int16_t>(event.steps);
        // A press or a turn of the wheel outside both pictures is no event; a move or release
        // there still is.
        if (e.area == PointerEvent::Area::None &&
            (e.kind == PointerEvent::Kind::Press || e.kind == PointerEvent::Kind::RightPress ||
             e.kind == PointerEvent::Kind::Wheel))
          break;
        EnqueuePointer(e);
        return true;
      }
      case ScriptEvent::Kind::Drop:
        EnqueueDrop(PointerEvent{}, event.file);
        return true;
      case ScriptEvent::Kind::Button: {
        // Wherever the panel draws it now: a press and a release at its middle.
        const PanelButton* b = nullptr;
        for (const PanelButton& candidate : Panel().buttons)
          if (candidate.name == event.file) b = &candidate;
        if (b == nullptr) {
          button_errors_.push_back("<button " + event.file + ">: the panel shows no button " +
                                   event.file);
          break;
        }
        PointerEvent e;
        e.area = PointerEvent::Area::Panel;
        e.x = static_cast<int16_t>(b->x_px + b->width_px / 2);
        e.y = static_cast<int16_t>(b->y_px + b->height_px / 2);
        EnqueuePointer(e);
        e.kind = PointerEvent::Kind::Release;
        EnqueuePointer(e);
        return true;
      }
      case ScriptEvent::Kind::Close:
        close_answer_ = event.answer;
        EnqueueCloseRequest();
        return true;
    }
  }
  return false;
}

CloseAnswer HeadlessMachine::AskBeforeClose(const CloseQuestion&) {
  return close_answer_;
}

bool HeadlessMachine::InputStatus() {
  // The program looks for input with none queued, as a waiting one would in a window.
  if (!HasInput()) RunIdleTask();
  if (HasInput() || FeedNextKey()) {
    idle_looks_ = 0;
    return true;
  }
  if (++idle_looks_ < kLooksThatWait) return false;
  idle_looks_ = 0;
  if (ran_out_) RaiseCtrlC();  // it ignored the break: end it, a run must not hang
  ran_out_ = true;
  if (out_of_keys_hook_) out_of_keys_hook_();
  ++breaks_pressed_;
  PressCtrlBreak();
  return HasInput();
}

Key HeadlessMachine::ReadKeyboard() {
  // Ends: every second look at an empty keyboard either queues the break or ends the program.
  while (!KeyboardStatus()) {
  }
  return TakeKey();
}

}  // namespace machine
