// Recovery copies: while slot 1's glyphs differ from the font as loaded, made or last saved (the
// title's "•"), an up-to-date copy of it is kept as an ordinary .set file (the font library's own
// bytes) in a recovery folder, with a small text record beside it. The copy is written at the
// latest a second after a change (the machine's idle task, woken by its deadline), and at once
// before the font is dropped ("Afslut", "Hent font", "ny Font", "Luk uden at gemme", Ctrl-Break
// and every other end of the program). It goes away when the font is saved or undone back to its
// saved state; a copy kept because the font was dropped stays until it is brought back (a click
// on its button in the panel) or removed.
//
// While slot 1 holds a page of a font opened whole (pages.h), the copy is one of the whole font
// instead, every page's changes not yet written back in it, and it goes when the font is written
// back; brought back, it opens the font whole again.
//
// Files, in the folder: SESSION-N.set (or SESSION-N.whole, a font opened whole) and SESSION-N.txt
// for each copy, SESSION.lock held for the whole run. SESSION is the start time and the process id,
// so two editors never write each other's copies; the lock tells the copy of a live editor from one
// a killed editor left.
//
// Nothing here stops or slows the editor: a copy that cannot be written is said once (the panel's
// status line, standard error) and the editor goes on. All of it lives in host memory, outside the
// heap budget, and none of it touches the display.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine/machine.h"

namespace app {

// ---- For the programs, around the run ----

// The folder the next run keeps its copies in (a host path); empty: none are kept.
void SetRecoveryFolder(std::string host_path);
const std::string& RecoveryFolder();
// $XDG_STATE_HOME/fontedit/recovery, or ~/.local/state/fontedit/recovery when it is unset or not
// absolute; empty when neither it nor HOME is known.
std::string DefaultRecoveryFolder();
// Lists the copies in `folder` with their records (fontedit --recover); the number listed.
int PrintRecoveryCopies(const std::string& folder, std::FILE* out);
// After the run: one line for each copy kept in it, on `out`.
void ReportKeptCopies(const char* program, std::FILE* out);

// ---- Inside the editor ----

// At the start of the main body: the session's lock, the copies left by earlier runs (the panel
// lists them), the machine's idle task and the exit procedure that keeps the font at every end.
void StartRecovery();
// After every change to slot 1 (from UpdateHostWindow): arms the copy's deadline, or removes the
// copy once nothing is unsaved.
void NoteFontChanged();
// Just before slot 1's font is replaced: its unsaved changes are kept now. When the replacement
// then fails, ReplacementFailed makes the kept copy the font's current one again.
void KeepBeforeReplacing(std::string_view why);
void ReplacementFailed();
// The window closes with "Luk uden at gemme": the reason the exit procedure records.
void SetEndReason(std::string_view why);

// The status line under the panel (UTF-8): what just happened to files.
void SetFileStatus(std::string utf8);
const std::string& FileStatus();
// "Gem font" wrote the font to `file` (or could not, ok false).
void ReportSaved(const std::string& file, bool ok);

// The panel's lines under the font: the status line and a button for each kept copy. Appended to
// `panel` (the font's picture), which may grow wider for them.
void AddRecoveryLines(machine::PanelPicture& panel);
// A press on the panel: true when it hit a copy's button, which BringBackPicked then loads.
bool PressOnRecoveryButton(const machine::PointerEvent& e);
// After the menus' run: loads the copy whose button was pressed, as "Hent font" would (the
// current font's unsaved changes kept first), under its original name, marked unsaved. A copy of
// a font opened whole opens it whole again with its edits, at the page it was left on; when its
// file is gone or changed, the font in memory stays and the copy's edited pages are kept as
// copies of their own (.set), which the status line says.
void BringBackPicked();

// The copies the panel offers, newest first (tests and the panel).
struct OfferedCopy {
  std::string copy_path;  // the copy: a .set, or a font opened whole (.whole)
  bool whole = false;
  std::string source;       // a whole font's file, from the root
  std::string record_path;  // its record
  std::string font;         // the font's file name, UTF-8
  std::string name;         // its name as the editor held it (what fontNavn shows)
  std::string folder;       // the folder it was edited in
  std::string why;
  std::string session;
  long long time_s = 0;  // when it was written, seconds since 1970
  long long order = 0;   // the same in nanoseconds, for copies of one second
};
const std::vector<OfferedCopy>& OfferedCopies();

}  // namespace app
