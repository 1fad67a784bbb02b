// The headless backend: a machine in memory whose keyboard types a key script.
//
// It serves the end-to-end tests, the scripted runner and screenshots. A script is a list of
// events, handed out in order as the program asks for keys:
//
//   Key    queued (EnqueueKey) when the program looks for a key and none is queued
//   Break  Ctrl-Break: the break vector's handler runs and the key (0, 0) is queued
//   Shot   the display is written to a file (WriteSnapshot) the moment the event is reached,
//          that is after the previous key was taken and before the next one is handed out
//   Pointer  a press, move or release of the left button, queued like a key; its X and Y are
//          pixels of the window picture (WriteWindowPicture): the display, and right of it the
//          panel; elsewhere the event is outside both (a press there is dropped)
//   Button a click on the panel's button of that name, wherever the panel draws it when the
//          event is reached; a button the panel does not show is reported (ButtonErrors)
//   Close  the window is closed: a close request is queued; the answer to the question about
//          unsaved work, if the program asks it, is the event's own
//
// When the script is used up and the program waits for a key, the out-of-keys hook runs once
// and then Ctrl-Break is pressed, so a scripted run always ends (with the status of
// rt::CtrlCHandler).
// A program that ignores that break and waits on is ended through RaiseCtrlC. A single look at
// an empty keyboard (a loop that drains the keyboard) answers "no key" and is not yet waiting;
// only a program that keeps asking is.
//
// The key-script notation is described for users in docs/keyscript.md.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine/machine.h"

namespace machine {

struct ScriptEvent {
  enum class Kind { Key, Break, Shot, Pointer, Close, Button, Drop } kind = Kind::Key;
  Key key;           // Kind::Key
  std::string file;  // Kind::Shot: the file to write, in the host's (UTF-8) spelling; Kind::Button:
                     // the button's name; Kind::Drop: the file dropped
  PointerEvent::Kind pointer = PointerEvent::Kind::Press;  // Kind::Pointer, at x_px, y_px
  int x_px = 0;
  int y_px = 0;
  int steps = 0;  // PointerEvent::Kind::Wheel
  CloseAnswer answer = CloseAnswer::Cancel;  // Kind::Close
};

struct ScriptError {
  int line = 0;    // 1-based
  int column = 0;  // 1-based, in characters (not bytes) of the line
  std::string message;
};

// Reads a key script's events one at a time, in order, from text that outlives the reader, so
// a long script is never held as a list of events (a 16 MiB script is 16 million of them).
class KeyScriptReader {
 public:
  KeyScriptReader() = default;
  explicit KeyScriptReader(std::string_view utf8);
  // The next event: true with `event` set; false at the end of the script, or at a fault, which
  // `error` then describes (its message stays empty at the end).
  bool Next(ScriptEvent& event, ScriptError& error);

 private:
  bool TypedKey(ScriptEvent& event, ScriptError& error);
  bool NamedKey(ScriptEvent& event, ScriptError& error);
  bool Fail(int column, std::string message, ScriptError& error) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
  bool release_pending_ = false;  // a click's release, after its press
  ScriptEvent release_;
};

// Parses a key script (UTF-8). On success `out` holds its events and the result is true; on a
// malformed script the result is false, `error` says where and why, and `out` is left empty.
bool ParseKeyScript(std::string_view utf8, std::vector<ScriptEvent>& out, ScriptError& error);
// Checks a whole key script without keeping its events; their number in `events`.
bool CheckKeyScript(std::string_view utf8, std::size_t& events, ScriptError& error);

class HeadlessMachine : public Machine {
 public:
  explicit HeadlessMachine(const Config& config = {});

  // Replaces the script and starts it from its first event; the out-of-keys state starts
  // afresh. Keys already queued stay queued.
  void SetScript(std::vector<ScriptEvent> events);
  // Checks `script` whole and sets it; its events are read from a copy of the text as the
  // program asks for keys. False on a malformed script (the old script stays), with the fault
  // in LastScriptError().
  bool SetKeys(std::string_view script);
  const ScriptError& LastScriptError() const { return last_error_; }

  // Runs once, when the program waits for a key and the script has none left, just before the
  // final Ctrl-Break (the runner writes its --screen file there).
  void SetOutOfKeysHook(std::function<void()> hook) { out_of_keys_hook_ = std::move(hook); }

  // True when input is queued, or the script provides some now. Shot events on the way are
  // written; see the top of this file for the end of the script.
  bool InputStatus() override;
  // The next key. Never blocks forever: at the end of the script it ends the program.
  Key ReadKeyboard() override;
  // The answer of the last close event reached.
  CloseAnswer AskBeforeClose(const CloseQuestion& question) override;

  // Script events not yet reached.
  std::size_t EventsLeft() const { return events_total_ - events_reached_; }
  // Ctrl-Breaks pressed by this backend: the script's <Break>s and the final one.
  int BreaksPressed() const { return breaks_pressed_; }
  // True once the script ran out while the program waited (the hook has run).
  bool RanOutOfKeys() const { return ran_out_; }
  // Files written by shot events, and one message for each shot that failed.
  const std::vector<std::string>& ShotsWritten() const { return shots_written_; }
  const std::vector<std::string>& ShotErrors() const { return shot_errors_; }
  // One message for each <button NAME> the panel did not show when it was reached.
  const std::vector<std::string>& ButtonErrors() const { return button_errors_; }

 private:
  // Hands out script events up to and including the next key or break; false when none left.
  bool FeedNextKey();
  // The next script event, from the list or the text; false when none is left.
  bool NextEvent(ScriptEvent& event);
  void TakeShot(const std::string& file);

  // The script: a list of events (SetScript), or a checked text read as it goes (SetKeys).
  std::vector<ScriptEvent> events_;
  std::string text_;
  KeyScriptReader reader_;
  bool from_text_ = false;
  std::size_t events_total_ = 0;
  std::size_t events_reached_ = 0;
  ScriptError last_error_;
  std::function<void()> out_of_keys_hook_;
  // Looks at an empty keyboard, with the script used up, since the last key was handed out.
  int idle_looks_ = 0;
  bool ran_out_ = false;
  CloseAnswer close_answer_ = CloseAnswer::Cancel;
  int breaks_pressed_ = 0;
  std::vector<std::string> shots_written_;
  std::vector<std::string> shot_errors_;
  std::vector<std::string> button_errors_;
};

}  // namespace machine
