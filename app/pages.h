// A font of any size opened whole: the font as its format's reader gives it (every glyph, code,
// metric and the file's own bytes) kept in host memory, outside the heap budget, and one page of
// it at a time in slot 1 for the editor: 256 consecutive codes (code points P*256 .. P*256+255 of
// a Unicode font; the 256 codes of an 8-bit one) as a font of the editor's own kind, whose cell
// is the union of the page's glyphs. The panel lists the pages; a click on one keeps the current
// page's changes in the whole font and opens it; "write-back" writes the whole font to its file
// in its own format, the glyphs edited replaced and the rest of the file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/machine/machine.h"

namespace app {

// ---- For the programs, before the run ----

// Reads the font (a host path) whole for the next run, which opens its first page that the
// editor can hold; false with the reason (English, for the terminal) when it cannot be read.
bool SetWholeFont(const std::string& host_path, std::string& error);

// ---- Inside the editor ----

// At the start of the main body, once the start-up font is in slot 1: the font given to
// SetWholeFont, if any, opened at its first page that fits.
void OpenWholeFontAtStart();
// A font dropped on the window that SetWholeFont read during the run (the web page reads the
// font the user opens whole, then drops it): true when `host_path` is that font. It is opened
// after the menus' run (ActOnPagePick), as a dropped font is loaded.
bool TakeDroppedWholeFont(const std::string& host_path);
// A font dropped or clicked on the desktop, read whole and held while the user is asked how to
// open it: true when read with a page that fits; false with `why` (Danish) empty when it is no
// font read whole, else why no page of it can be opened. OpenHeldWholeFont has it opened after
// the menus' run, as TakeDroppedWholeFont's; ForgetHeldWholeFont lets it go.
bool HoldWholeFont(const std::string& host_path, std::string& why);
void OpenHeldWholeFont();
void ForgetHeldWholeFont();
// Whether slot 1 holds a page of a font opened whole.
bool WholeFontOpen();
// Slot 1 was given another font (OpenFont): the whole font is closed unless that font is one
// of its pages.
void NoteSlotReplaced();
// The font's file name and the page, for the title ("ter-u16n.bdf, U+0400").
std::string WholeFontTitle();
// Whether the whole font holds changes not yet written back (the current page's included).
bool WholeFontUnwritten();

// Opens the page that starts at `first_code` (a multiple of 256), the current page's changes
// kept first; false, with the reason in the status line, when it cannot be opened.
bool OpenPage(long first_code);
// Writes the whole font back to its file; false, with the reason in the status line, when it
// was not written.
bool WriteBack();

// The panel's lines for the whole font, appended to `panel`: the button "write-back" and one
// for each page that holds glyphs ("page-0400").
void AddPageLines(machine::PanelPicture& panel);
// A press on the panel: true when it hit one of those buttons, which ActOnPagePick then does
// (and opens a font SetWholeFont read during the run).
bool PressOnPageButton(const machine::PointerEvent& e);
void ActOnPagePick();

// ---- The whole font's recovery copy (recovery.cpp writes and reads it) ----

// The file's name (UTF-8) and its path from the root, while a page of a whole font is open.
std::string WholeFontFileName();
std::string WholeFontSource();
// The copy of the whole font with every change not yet written back (the current page's too,
// which stays unfolded): the source file's path, size and hash, each edited glyph, the page
// open, and each page that holds an edit as the .set the editor would save for it. Its size
// grows with the edits, not with the font. Empty while no page of a whole font is open.
std::vector<uint8_t> WholeFontCopy();

// A page of a copy, as a font of the editor's own: its name (code page 865, "ter-u16n-U0400")
// and the .set bytes.
struct PageCopy {
  long first_code = 0;
  std::string name;
  std::vector<uint8_t> set_bytes;
};
enum class WholeRecovery {
  Opened,            // the font is open whole again, its edits in, at the copy's page
  NotOpened,         // the page could not be opened (the status line says why)
  Damaged,           // the copy is not one
  SourceGone,        // the font's file is no longer there: `pages` holds the edited pages
  SourceChanged,     // it is another file than the copy's edits were made against: `pages` too
  SourceUnreadable,  // it is there but cannot be read as a font: `pages` too
};
struct RecoveredWhole {
  WholeRecovery result = WholeRecovery::Damaged;
  std::string source;           // the font's file as the copy names it (host path)
  std::vector<PageCopy> pages;  // when the source is gone or changed
};
// Brings a copy back: the font read whole again from its file and its edits put in, when the
// file is the one they were made against; slot 1 is left alone otherwise.
RecoveredWhole RecoverWholeFont(std::span<const uint8_t> copy);

// The blocks of Unicode.
struct UnicodeBlock {
  uint32_t first, last;
  const char* name;
};
extern const UnicodeBlock kUnicodeBlocks[];
extern const std::size_t kUnicodeBlockCount;

}  // namespace app
