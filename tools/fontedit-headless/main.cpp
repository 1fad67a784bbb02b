// fontedit-headless: the font editor on an in-memory machine, typing a key script.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/pages.h"
#include "app/recovery.h"
#include "console/machine/headless/headless.h"
#include "console/machine/snapshot.h"
#include "formats/formats.h"
#include "runtime/heap.h"
#include "runtime/hostfile.h"
#include "runtime/system.h"
#include "tools/bundled/bundled.h"

namespace {

constexpr const char* kUsage =
    "usage: fontedit-headless [--keys TEXT | SCRIPT | -] [--screen FILE]\n"
    "                         [--window-screen FILE.png] [--variant 720x344|560x256]\n"
    "                         [--no-grey] [--pc-text] [--heap BYTES] [--init [--replace]]\n"
    "                         [--recovery DIR] [--open FONT]\n"
    "                         [--window-text FILE]\n"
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
    "  --window-text FILE\n"
    "                   write the window's title and the panel's status line to FILE, a\n"
    "                   line each (UTF-8), when the script runs out\n"
    "  --open FONT      open a font of any format fontedit-font reads whole, a page of\n"
    "                   256 codes at a time (<page HEX> and <button write-back>)\n"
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

// Returns the status as well as printing, so a caller in main can write "return Fail(...)" and end
// the run with 2.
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

// ---- Options ----

struct Options {
  machine::Config config;
  std::string script;
  std::string script_name = "--keys";
  bool have_script = false;
  std::string screen;
  std::string window_screen;
  std::string window_text;
  std::string open_whole;
  std::size_t heap = rt::kDefaultHeapBudget;
  bool init = false;
  bool replace = false;
};

// The status to end with, or -1 to go on.
constexpr int kGoOn = -1;

// ---- The key script ----

// Reads the key script named on the command line (a file, or - for standard input).
int ReadScriptArgument(const std::string& a, Options& o) {
  if (o.have_script) return Fail("only one key script can be given");
  o.have_script = true;
  o.script_name = a;
  if (a == "-") {
    const std::string error = ScriptReadError(ReadAll(stdin, o.script), "from standard input");
    if (!error.empty()) return Fail(error);
    o.script_name = "standard input";
  } else {
    std::FILE* f = std::fopen(a.c_str(), "rb");
    const ScriptRead read = f != nullptr ? ReadAll(f, o.script) : ScriptRead::Failed;
    if (f != nullptr) std::fclose(f);
    const std::string error = ScriptReadError(read, "'" + a + "'");
    if (!error.empty()) return Fail(error);
  }
  return kGoOn;
}

// The options in order; a key script is read where it is named, so a fault in it is reported
// before the options after it.
int ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--keys") {
      const char* v = value();
      if (!v) return Fail("--keys needs the script text");
      if (o.have_script) return Fail("only one key script can be given");
      o.script = v;
      o.have_script = true;
    } else if (a == "--screen") {
      const char* v = value();
      if (!v) return Fail("--screen needs a file name");
      o.screen = v;
    } else if (a == "--window-screen") {
      const char* v = value();
      if (!v) return Fail("--window-screen needs a file name");
      o.window_screen = v;
      const std::size_t n = o.window_screen.size();
      if (n < 4 || (o.window_screen.compare(n - 4, 4, ".png") != 0 &&
                    o.window_screen.compare(n - 4, 4, ".PNG") != 0))
        return Fail("--window-screen writes a .png file");
    } else if (a == "--variant") {
      const char* v = value();
      if (!v) return Fail("--variant needs 720x344 or 560x256");
      if (std::strcmp(v, "720x344") == 0)
        o.config.variant = machine::Variant::Wide720x344;
      else if (std::strcmp(v, "560x256") == 0)
        o.config.variant = machine::Variant::Narrow560x256;
      else
        return Fail(std::string("unknown display variant '") + v + "' (720x344 or 560x256)");
    } else if (a == "--recovery") {
      const char* v = value();
      if (!v || *v == '\0') return Fail("--recovery needs a folder");
      app::SetRecoveryFolder(v);
    } else if (a == "--window-text") {
      const char* v = value();
      if (!v || *v == '\0') return Fail("--window-text needs a file name");
      o.window_text = v;
    } else if (a == "--open") {
      const char* v = value();
      if (!v || *v == '\0') return Fail("--open needs a font file");
      o.open_whole = v;
    } else if (a == "--init") {
      o.init = true;
    } else if (a == "--replace") {
      o.replace = true;
    } else if (a == "--no-grey") {
      o.config.grey_mapping = false;
    } else if (a == "--pc-text") {
      o.config.pc_text = true;
    } else if (a == "--heap") {
      const char* v = value();
      char* end = nullptr;
      unsigned long long n = v ? std::strtoull(v, &end, 10) : 0;
      if (!v || *v == '\0' || *end != '\0' || n == 0 || n > (1ull << 30))
        return Fail("--heap needs a number of bytes from 1 to 1073741824");
      o.heap = static_cast<std::size_t>(n);
    } else if (a == "-" || (a.size() > 0 && a[0] != '-')) {
      if (const int status = ReadScriptArgument(a, o); status != kGoOn) return status;
    } else {
      return Fail("unknown option '" + a + "'");
    }
  }
  if (o.replace && !o.init) return Fail("--replace goes with --init");
  // A picture that cannot be written is refused now, not after the whole run.
  if (!o.screen.empty()) {
    std::string error;
    if (!machine::CheckSnapshotTarget(o.screen, &error)) return Fail("--screen: " + error);
  }
  if (!o.window_screen.empty()) {
    std::string error;
    if (!machine::CheckSnapshotTarget(o.window_screen, &error))
      return Fail("--window-screen: " + error);
  }
  return kGoOn;
}

// Hands the script to the machine; a malformed one is refused with its place. The text is the
// machine's from then on.
int SetKeyScript(machine::HeadlessMachine& m, Options& o) {
  if (!m.SetKeys(o.script)) {
    const machine::ScriptError& e = m.LastScriptError();
    std::fprintf(stderr, "fontedit-headless: %s:%d:%d: %s\n", o.script_name.c_str(), e.line,
                 e.column, e.message.c_str());
    return 2;
  }
  std::string().swap(o.script);
  return kGoOn;
}

// Opens the font of --open whole, before the run; one that cannot be read ends the run.
int OpenWholeFont(const Options& o) {
  if (o.open_whole.empty()) return kGoOn;
  std::string error;
  if (!app::SetWholeFont(o.open_whole, error)) {
    std::fprintf(stderr, "fontedit-headless: %s\n", error.c_str());
    return 1;
  }
  return kGoOn;
}

// ---- Pictures ----

// The --screen and --window-screen pictures, and the --window-text, written once: when the
// script runs out, or else when the program has ended.
class Pictures {
 public:
  Pictures(const Options& o, const machine::HeadlessMachine& m)
      : screen_(o.screen), window_screen_(o.window_screen), window_text_(o.window_text), m_(m) {}

  void Write() {
    std::string error;
    if (!screen_.empty() && !machine::WriteSnapshot(m_, screen_, &error)) {
      std::fprintf(stderr, "fontedit-headless: %s\n", error.c_str());
      failed_ = true;
    }
    if (!window_screen_.empty() && !machine::WriteWindowPicture(m_, window_screen_, &error)) {
      std::fprintf(stderr, "fontedit-headless: %s\n", error.c_str());
      failed_ = true;
    }
    if (!window_text_.empty()) {
      const std::string text = m_.Title() + "\n" + app::FileStatus() + "\n";
      if (!rt::WriteHostFile(window_text_, text).ok) {
        std::fprintf(stderr, "fontedit-headless: cannot write %s\n", window_text_.c_str());
        failed_ = true;
      }
    }
    written_ = true;
  }
  void WriteIfNotYet() {
    if (!written_) Write();
  }
  bool Failed() const { return failed_; }

 private:
  const std::string& screen_;
  const std::string& window_screen_;
  const std::string& window_text_;
  const machine::HeadlessMachine& m_;
  bool written_ = false;
  bool failed_ = false;
};

// ---- The run ----

// Runs the editor on the machine; its exit code.
int Run(machine::HeadlessMachine& m, Pictures& pictures, std::size_t heap) {
  m.SetOutOfKeysHook([&pictures] { pictures.Write(); });
  machine::Install(&m);
  app::SetFontFormats({bundled::ImportFont, formats::WriteSetBytesAs});
  return rt::RunProgram(app::FontEditorBody, heap);
}

// What the run leaves to say: the pictures not yet written, the kept copies, the shots and
// buttons that failed, the text screen, the hint for a missing font.
void ReportRun(const machine::HeadlessMachine& m, Pictures& pictures, int code) {
  pictures.WriteIfNotYet();
  app::ReportKeptCopies("fontedit-headless", stderr);
  for (const std::string& e : m.ShotErrors()) std::fprintf(stderr, "fontedit-headless: %s\n", e.c_str());
  for (const std::string& e : m.ButtonErrors())
    std::fprintf(stderr, "fontedit-headless: %s\n", e.c_str());
  if (!m.InGraphicsMode()) machine::PrintNonBlankRows(m, stdout);
  bundled::HintMissingFonts("fontedit-headless", code);
}

// ---- The exit status ----

// The program's, but a picture asked for and not written fails a run that ended well.
int ExitStatus(const machine::HeadlessMachine& m, const Pictures& pictures, int code) {
  if (code == 0 && (pictures.Failed() || !m.ShotErrors().empty() || !m.ButtonErrors().empty()))
    return 1;
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (const int status = ParseOptions(argc, argv, o); status != kGoOn) return status;
  machine::HeadlessMachine m(o.config);
  if (const int status = SetKeyScript(m, o); status != kGoOn) return status;
  if (const int status = OpenWholeFont(o); status != kGoOn) return status;
  // A script that will not run is refused before any font is copied.
  if (o.init) {
    const int status = bundled::InitCurrentFolder("fontedit-headless", stdout, o.replace);
    if (status != 0 || !o.have_script) return status;
  }
  Pictures pictures(o, m);
  const int code = Run(m, pictures, o.heap);
  ReportRun(m, pictures, code);
  machine::Install(nullptr);
  return ExitStatus(m, pictures, code);
}
