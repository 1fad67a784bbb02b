// fontedit: the font editor in a window.
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/pages.h"
#include "app/recovery.h"
#include "console/machine/sdl/sdl_machine.h"
#include "console/machine/snapshot.h"
#include "formats/formats.h"
#include "runtime/heap.h"
#include "runtime/system.h"
#include "tools/bundled/bundled.h"

namespace {

// Turns the command line into one of three outcomes: a short job that ends at once (help, version,
// installing the bundled fonts, listing recovery copies), a usage error with status 2, or a run of
// the editor in an SDL window. Arguments are handled in stages, each leaving fewer for the next:
// recovery options first, then a lone font name, then the options that must stand alone. For a
// run, the machine is opened and installed and the recovery folder and font formats are set before
// the editor body starts; its result becomes the exit status.
constexpr const char* kUsage =
    "usage: fontedit [--help | --version | --init [--replace]] [--recovery DIR] [--recover]\n"
    "\n"
    "Opens the font editor in a window. It reads and writes fonts in the current folder,\n"
    "which must hold the system font 8x8font.SET and the start-up font normal.set.\n"
    "\n"
    "  --init       copies the bundled 8x8font.SET and normal.set into the current folder,\n"
    "               keeping any already there that loads, and ends; one that does not\n"
    "               load is named\n"
    "  --init --replace\n"
    "               the same, and a bundled font there that does not load is kept as\n"
    "               NAME.bak and replaced by the bundled one\n"
    "  --recovery DIR  keeps the copies of unsaved fonts in DIR (by default\n"
    "               $XDG_STATE_HOME/fontedit/recovery, ~/.local/state/fontedit/recovery\n"
    "               when it is unset); the panel lists those left by earlier runs\n"
    "  --recover    lists the copies kept there, with their records, and ends\n"
    "  FONT         opens a font of any format fontedit-font reads whole (BDF, PCF, PSF,\n"
    "               .hex, ...): the editor shows one page of 256 codes at a time, the\n"
    "               panel lists the pages, and its button writes the whole font back\n"
    "\n"
    "  F11          full screen on and off\n"
    "  F12          writes the picture as the window shows it (the display at its 4:3\n"
    "               shape and the panel of the whole font) to\n"
    "               fontedit-YYYYMMDD-HHMMSS.png in the current folder\n"
    "  Ctrl+Break   ends the editor at once (status 255)\n"
    "  the mouse    draws on the grid of the character editor, chooses menu items and\n"
    "               goes to a character clicked in the panel\n"
    "  closing the window ends the editor as Afslut does; with unsaved changes it asks\n"
    "               first whether to save them\n"
    "\n"
    "fontedit-headless runs the same editor without a window, typing a key script: for\n"
    "scripted edits, tests and screenshots, and where there is no display\n"
    "(see fontedit-headless --help).\n";

}  // namespace

int main(int argc, char** argv) {
  // --recovery DIR and --recover go with any start; the other options stand alone.
  std::string recovery = app::DefaultRecoveryFolder();
  bool recover = false;
  // Next free place in argv for an argument this loop leaves alone. It never passes i, so no
  // unread argument is overwritten: with "--recovery d x.bdf", x.bdf moves from place 3 to place 1
  // and kept ends at 2.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--recovery") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "fontedit: --recovery needs a folder\n");
        return 2;
      }
      // The extra step of i consumes the folder, so even a folder named "--recover" is taken as a
      // name. If the option is repeated, the last folder wins.
      recovery = argv[++i];
    } else if (a == "--recover") {
      recover = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (recover && argc == 1) {
    // Only the default can be empty here, since the loop refuses an empty DIR.
    if (recovery.empty()) {
      std::fprintf(stderr,
                   "fontedit: no recovery folder (neither XDG_STATE_HOME nor HOME is set)\n");
      return 1;
    }
    app::PrintRecoveryCopies(recovery, stdout);
    return 0;
  }
  // One argument that is no option: a font to open whole.
  std::string whole;
  // A font whose name begins with '-' must be given with a path, such as ./-x.bdf, or it is taken
  // for an option.
  if (argc == 2 && argv[1][0] != '-') {
    whole = argv[1];
    argc = 1;
  }
  if (argc > 1) {
    std::string a = argv[1];
    if (argc == 2 && (a == "--help" || a == "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argc == 2 && a == "--version") {
      std::puts("fontedit " FONTEDIT_VERSION);
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argc == 2 && a == "--init") return bundled::InitCurrentFolder("fontedit", stdout);
    if (argc == 3 && a == "--init" && std::string(argv[2]) == "--replace")
      return bundled::InitCurrentFolder("fontedit", stdout, /*replace=*/true);
    // The first argument that has no place: one after a valid option (or pair), or the first.
    const bool known = a == "--help" || a == "-h" || a == "--version" || a == "--init";
    // Reading argv[2] is in bounds: a lone --init has already returned. Likewise a pair here means
    // at least four entries, because exactly three returned above, so argv[3] exists below.
    const bool pair = a == "--init" && std::string(argv[2]) == "--replace";
    std::fprintf(stderr, "fontedit: unexpected argument '%s' (fontedit --help tells the usage)\n",
                 !known ? argv[1] : pair ? argv[3] : argv[2]);
    return 2;
  }

  std::string error;
  // Done before the window opens, so a font that can't be used ends the run with only a message.
  if (!whole.empty() && !app::SetWholeFont(whole, error)) {
    std::fprintf(stderr, "fontedit: %s\n", error.c_str());
    return 1;
  }
  machine::SdlMachine m;
  if (!m.Open(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  machine::Install(&m);
  app::SetRecoveryFolder(recovery);
  app::SetFontFormats({bundled::ImportFont, formats::WriteSetBytesAs});
  int code = rt::RunProgram(app::FontEditorBody);
  m.Close();
  app::ReportKeptCopies("fontedit", stderr);
  // Still reads m after Close, so the machine must outlive its window.
  if (!m.InGraphicsMode()) machine::PrintNonBlankRows(m, stdout);
  bundled::HintMissingFonts("fontedit", code);
  // m is a local object; the installed pointer must be cleared before it goes out of scope.
  machine::Install(nullptr);
  return code;
}
