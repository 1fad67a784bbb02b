// fontedit-headless: the font editor on an in-memory machine, typing a key script.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/recovery.h"
#include "console/machine/headless/headless.h"
#include "console/machine/snapshot.h"
#include "runtime/heap.h"
#include "runtime/system.h"
#include "tools/bundled/bundled.h"

namespace {

constexpr const char* kUsage =
    "usage: fontedit-headless [--keys TEXT | SCRIPT | -] [--screen FILE]\n"
    "                         [--window-screen FILE.png] [--variant 720x344|560x256]\n"
    "                         [--no-grey] [--pc-text] [--heap BYTES] [--init [--replace]]\n"
    "                         [--recovery DIR]\n"
    "\n"
    "Runs the font editor in the current folder on an in-memory machine that types a key\n"
    "script. The folder must hold 8x8font.SET and normal.set; fonts are read and written\n"
    "there, as in the window.\n"
    "\n"
    "  --keys TEXT      the key script itself\n"
    "  SCRIPT           a file holding the key script (at most 16 MiB; a pipe will do);\n"
    "                   - reads it from standard input\n"
    "  --screen FILE    write the display to FILE when the script runs out (before the\n"
    "                   final Ctrl-Break) or when the program ends by itself:\n"
    "                   .pbm or .png for the graphics bitmap, .txt for the text screen\n"
    "  --window-screen FILE.png\n"
    "                   write the picture the window shows, at the same moment: the\n"
    "                   display and, right of it, the panel of the whole font\n"
    "  --variant V      the display: 720x344 (four grey levels, the default) or 560x256\n"
    "  --no-grey        grey mapping of text attributes off\n"
    "  --pc-text        PC text mode (text screen at segment 0xB000)\n"
    "  --heap BYTES     heap budget (default 524288)\n"
    "  --init           copy the bundled 8x8font.SET and normal.set into the current folder\n"
    "                   first, keeping any already there that loads (one that does not\n"
    "                   is named); without a key script, only that\n"
    "  --replace        with --init: a bundled font there that does not load is kept as\n"
    "                   NAME.bak and replaced by the bundled one\n"
    "  --recovery DIR   keep copies of unsaved fonts in DIR, as the window does\n"
    "\n"
    "Key scripts: every character is the key that types it (UTF-8, Danish letters\n"
    "included); line breaks are ignored; named keys in <...>: <Enter> <Esc> <Tab> <BS>\n"
    "<Up> <Down> <Left> <Right> <Home> <End> <PgUp> <PgDn> <Ins> <Del> <F1>..<F10>\n"
    "<C-A>..<C-Z> <Break> <lt> <xNN> <eNN> <shot FILE>; the pointer in pixels of the\n"
    "window picture: <click X Y> <press X Y> <move X Y> <release X Y>; closing the\n"
    "window: <close> <close save> <close discard> <close cancel>; a panel button by its\n"
    "name: <button NAME>. See docs/keyscript.md.\n"
    "\n"
    "When the program waits for a key and the script has none left, Ctrl-Break is pressed,\n"
    "so the run ends with status 255. When the program ends in text mode, the text screen's\n"
    "non-blank rows are printed on standard output. The exit status is the program's, or 1\n"
    "when it ended with 0 and a picture could not be written. --screen is checked (its type\n"
    "and its folder) before the run.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "fontedit-headless: %s\n", message.c_str());
  std::fprintf(stderr, "Try 'fontedit-headless --help'.\n");
  return 2;
}

// The longest key script read. The script is read as a stream so that a pipe or process
// substitution can give it; without a cap, /dev/zero or a runaway generator fills memory.
constexpr std::size_t kMaxScriptBytes = std::size_t(16) << 20;

enum class ScriptRead { Done, Failed, TooLong };

// Reads the whole stream, at most kMaxScriptBytes. Failed on a read error (a folder given as the
// script is one: opening it succeeds, reading it does not).
ScriptRead ReadAll(std::FILE* in, std::string& out) {
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
    if (n > kMaxScriptBytes - out.size()) return ScriptRead::TooLong;
    out.append(buf, n);
  }
  return std::ferror(in) == 0 ? ScriptRead::Done : ScriptRead::Failed;
}

// The message for a script that could not be read, or "" when it was.
std::string ScriptReadError(ScriptRead r, const std::string& what) {
  if (r == ScriptRead::Failed) return "cannot read the key script " + what;
  if (r == ScriptRead::TooLong)
    return "the key script " + what + " is longer than " + std::to_string(kMaxScriptBytes >> 20) +
           " MiB (" + std::to_string(kMaxScriptBytes) + " bytes), far more than any edit needs";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  machine::Config config;
  std::string script;
  std::string script_name = "--keys";
  bool have_script = false;
  std::string screen;
  std::string window_screen;
  std::size_t heap = rt::kDefaultHeapBudget;
  bool init = false;
  bool replace = false;

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)what;
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--keys") {
      const char* v = value("--keys");
      if (!v) return Fail("--keys needs the script text");
      if (have_script) return Fail("only one key script can be given");
      script = v;
      have_script = true;
    } else if (a == "--screen") {
      const char* v = value("--screen");
      if (!v) return Fail("--screen needs a file name");
      screen = v;
    } else if (a == "--window-screen") {
      const char* v = value("--window-screen");
      if (!v) return Fail("--window-screen needs a file name");
      window_screen = v;
      const std::size_t n = window_screen.size();
      if (n < 4 || (window_screen.compare(n - 4, 4, ".png") != 0 &&
                    window_screen.compare(n - 4, 4, ".PNG") != 0))
        return Fail("--window-screen writes a .png file");
    } else if (a == "--variant") {
      const char* v = value("--variant");
      if (!v) return Fail("--variant needs 720x344 or 560x256");
      if (std::strcmp(v, "720x344") == 0)
        config.variant = machine::Variant::Wide720x344;
      else if (std::strcmp(v, "560x256") == 0)
        config.variant = machine::Variant::Narrow560x256;
      else
        return Fail(std::string("unknown display variant '") + v + "' (720x344 or 560x256)");
    } else if (a == "--recovery") {
      const char* v = value("--recovery");
      if (!v || *v == '\0') return Fail("--recovery needs a folder");
      app::SetRecoveryFolder(v);
    } else if (a == "--init") {
      init = true;
    } else if (a == "--replace") {
      replace = true;
    } else if (a == "--no-grey") {
      config.grey_mapping = false;
    } else if (a == "--pc-text") {
      config.pc_text = true;
    } else if (a == "--heap") {
      const char* v = value("--heap");
      char* end = nullptr;
      unsigned long long n = v ? std::strtoull(v, &end, 10) : 0;
      if (!v || *v == '\0' || *end != '\0' || n == 0 || n > (1ull << 30))
        return Fail("--heap needs a number of bytes from 1 to 1073741824");
      heap = static_cast<std::size_t>(n);
    } else if (a == "-" || (a.size() > 0 && a[0] != '-')) {
      if (have_script) return Fail("only one key script can be given");
      have_script = true;
      script_name = a;
      if (a == "-") {
        const std::string error = ScriptReadError(ReadAll(stdin, script), "from standard input");
        if (!error.empty()) return Fail(error);
        script_name = "standard input";
      } else {
        std::FILE* f = std::fopen(a.c_str(), "rb");
        const ScriptRead read = f != nullptr ? ReadAll(f, script) : ScriptRead::Failed;
        if (f != nullptr) std::fclose(f);
        const std::string error = ScriptReadError(read, "'" + a + "'");
        if (!error.empty()) return Fail(error);
      }
    } else {
      return Fail("unknown option '" + a + "'");
    }
  }

  if (replace && !init) return Fail("--replace goes with --init");
  // A picture that cannot be written is refused now, not after the whole run.
  if (!screen.empty()) {
    std::string error;
    if (!machine::CheckSnapshotTarget(screen, &error)) return Fail("--screen: " + error);
  }
  if (!window_screen.empty()) {
    std::string error;
    if (!machine::CheckSnapshotTarget(window_screen, &error))
      return Fail("--window-screen: " + error);
  }

  machine::HeadlessMachine m(config);
  if (!m.SetKeys(script)) {
    const machine::ScriptError& e = m.LastScriptError();
    std::fprintf(stderr, "fontedit-headless: %s:%d:%d: %s\n", script_name.c_str(), e.line,
                 e.column, e.message.c_str());
    return 2;
  }
  // A script that will not run is refused before any font is copied.
  if (init) {
    const int status = bundled::InitCurrentFolder("fontedit-headless", stdout, replace);
    if (status != 0 || !have_script) return status;
  }

  bool screen_written = false;
  bool screen_failed = false;
  auto write_screen = [&] {
    std::string error;
    if (!screen.empty() && !machine::WriteSnapshot(m, screen, &error)) {
      std::fprintf(stderr, "fontedit-headless: %s\n", error.c_str());
      screen_failed = true;
    }
    if (!window_screen.empty() && !machine::WriteWindowPicture(m, window_screen, &error)) {
      std::fprintf(stderr, "fontedit-headless: %s\n", error.c_str());
      screen_failed = true;
    }
    screen_written = true;
  };
  m.SetOutOfKeysHook(write_screen);
  machine::Install(&m);

  app::SetFontFormats({bundled::ImportFont, bundled::ExportFont});
  int code = rt::RunProgram(app::FontEditorBody, heap);

  if (!screen_written) write_screen();
  app::ReportKeptCopies("fontedit-headless", stderr);
  for (const std::string& e : m.ShotErrors()) std::fprintf(stderr, "fontedit-headless: %s\n", e.c_str());
  for (const std::string& e : m.ButtonErrors())
    std::fprintf(stderr, "fontedit-headless: %s\n", e.c_str());
  if (!m.InGraphicsMode()) machine::PrintNonBlankRows(m, stdout);
  bundled::HintMissingFonts("fontedit-headless", code);
  machine::Install(nullptr);
  // A picture asked for and not written fails the run even when the program ended well.
  if (code == 0 && (screen_failed || !m.ShotErrors().empty() || !m.ButtonErrors().empty()))
    return 1;
  return code;
}
