// Recovery copies of the font in memory (see recovery.h).
#include "app/recovery.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include "app/pages.h"
#include "app/state.h"
#include "fontlib/fonts/fonts.h"
#include "graphics/display/display.h"
#include "runtime/cp865.h"
#include "runtime/hostfile.h"
#include "runtime/hostfolder.h"
#include "runtime/system.h"

namespace app {
namespace {

using Clock = machine::Machine::Clock;

// A copy is written at the latest this long after the change that made it due.
constexpr auto kCopyDelay = std::chrono::seconds(1);
// A record is a few lines; anything longer is not one.
constexpr std::size_t kMaxRecordBytes = 4096;
// A copy of a font opened whole grows with its edits, not with the font: a few hundred bytes a
// glyph edited and at most 64 KB a page that holds one (a .set in hex). No copy of edits made
// by hand comes near this.
constexpr std::size_t kMaxWholeCopyBytes = std::size_t(512) << 20;
// The two kinds of copy: slot 1's font as a .set, and a font opened whole.
constexpr const char* kSetCopy = ".set";
constexpr const char* kWholeCopy = ".whole";
// The panel lists this many copies at most (the newest); --recover lists them all.
constexpr std::size_t kMaxButtons = 8;

// The panel's lines: greys as the font's part uses them.
constexpr uint8_t kStatusInk = 0xA0;
constexpr uint8_t kButtonBack = 0x20;
constexpr uint8_t kButtonInk = 0xE0;
constexpr int kCharPx = 8;
constexpr int kLineGap = 3;
constexpr int kLinePx = kCharPx + 1;

struct KeptThisRun {
  std::string copy_path, font, why;
};

struct RecoveryState {
  std::string session;  // start time and process id: the prefix of this run's files
  rt::HostLock lock;
  int serial = 1;                   // the number of the font's current copy
  bool on_disk = false;             // the current copy is written
  std::string kind = kSetCopy;      // the current copy's extension: kSetCopy or kWholeCopy
  bool kept_current = false;        // KeepBeforeReplacing kept it; the font may yet stay
  std::vector<uint8_t> kept_bytes;  // the bytes of the copy kept last
  std::vector<uint8_t> written;     // the bytes it was written with
  Clock::time_point due = Clock::time_point::max();
  bool failure_said = false;
  std::string end_reason;
  std::vector<OfferedCopy> offered;
  std::vector<machine::PanelButton> buttons;  // where the panel drew them
  int picked = -1;
  std::string status;
  bool started = false;
  rt::ExitProcedure previous_exit = nullptr;
};

// Kept across runs of the body: what the programs set before it and read after it.
std::string g_folder;
std::vector<KeptThisRun> g_kept;
RecoveryState g_state;

bool Active() {
  return g_state.started && !g_folder.empty();
}

std::string PathIn(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string CopyStem(const std::string& session, int serial) {
  return session + "-" + std::to_string(serial);
}

std::string CurrentWorkingFolder() {
  std::vector<char> buf(4096);
  return ::getcwd(buf.data(), buf.size()) != nullptr ? std::string(buf.data()) : std::string();
}

std::tm LocalTime(long long seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

std::string Format(const char* format, const std::tm& t) {
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, format, &t);
  return std::string(buf, n);
}

// "i dag 21:50", "i går 21:50", or the date: when a copy was written, as the panel says it.
std::string WhenSaid(long long seconds) {
  const std::tm then = LocalTime(seconds);
  std::tm today = LocalTime(std::time(nullptr));
  const std::string clock = Format("%H:%M", then);
  auto same_day = [](const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
  };
  if (same_day(then, today)) return "i dag " + clock;
  today.tm_mday -= 1;
  today.tm_isdst = -1;
  const std::time_t yesterday = std::mktime(&today);
  if (yesterday != std::time_t(-1) && same_day(then, LocalTime(yesterday)))
    return "i g\xC3\xA5r " + clock;
  return Format("%d.%m.%Y ", then) + clock;
}

// Why a write failed, in the user's words.
std::string ReasonOf(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "disken er fuld";
    case EACCES:
    case EPERM:
      return "ingen adgang til mappen";
    case EROFS:
      return "mappen kan kun læses";
    case ENOENT:
      return "mappen findes ikke";
    case ENOTDIR:
      return "der ligger en fil, hvor mappen skulle være";
    default:
      return std::string("systemfejl ") + std::to_string(error) + " (" + std::strerror(error) + ")";
  }
}

// The font's file name (what "Gem font" writes; for a font opened whole, the font's file), UTF-8.
std::string FontFileUtf8() {
  if (WholeFontOpen()) return WholeFontFileName();
  const std::string file = font::FontFileName(Editor().LoadedName.view());
  return rt::Cp865ToUtf8(file.empty() ? std::string_view(Editor().LoadedName.view()) : file, false);
}

// The bytes "Gem font" would write, made without the font file layer; for a page of a font
// opened whole, the copy of the whole font. `kind` is the copy's extension.
bool FontBytes(std::vector<uint8_t>& bytes, std::string& kind) {
  if (WholeFontOpen()) {
    bytes = WholeFontCopy();
    kind = kWholeCopy;
  } else {
    bytes = font::FontFileBytes(kEditSlot);
    kind = kSetCopy;
  }
  return !bytes.empty();
}

// What a copy is kept for: the title's "•", for a font opened whole every page's changes.
bool Unsaved() {
  return FontChanged() || WholeFontUnwritten();
}

// A value of the record on one line: a name may hold any character, a line break too.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = '?';
  return text;
}

// What a record says of its copy (UTF-8).
struct RecordOf {
  std::string font, name, folder, source;  // source: a whole font's file, from the root
  std::string why, session;
  bool kept = false;
};

// The record of slot 1's copy.
RecordOf CurrentRecord(bool kept, const std::string& why) {
  RecordOf r;
  r.font = FontFileUtf8();
  r.name = rt::Cp865ToUtf8(Editor().LoadedName.view(), false);
  r.folder = CurrentWorkingFolder();
  r.source = WholeFontSource();
  r.why = why;
  r.session = g_state.session;
  r.kept = kept;
  return r;
}

std::string RecordText(const RecordOf& of, long long now) {
  std::string r = "fontedit: en kopi af en font med ændringer, der ikke er gemt\n";
  r += "font: " + OneLine(of.font) + "\n";
  r += "navn: " + OneLine(of.name) + "\n";
  r += "mappe: " + OneLine(of.folder) + "\n";
  if (!of.source.empty()) r += "kilde: " + OneLine(of.source) + "\n";
  r += "tid: " + Format("%Y-%m-%d %H:%M:%S", LocalTime(now)) + "\n";
  r += "grund: " + of.why + "\n";
  r += "beholdt: " + std::string(of.kept ? "ja" : "nej") + "\n";
  r += "session: " + of.session + "\n";
  r += "sekunder: " + std::to_string(now) + "\n";
  // The order of copies written within one second.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  r += "ns: " + std::to_string(ns.count()) + "\n";
  return r;
}

std::map<std::string, std::string> ParseRecord(const std::vector<uint8_t>& bytes) {
  std::map<std::string, std::string> fields;
  const std::string text(bytes.begin(), bytes.end());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
    at = end + 1;
  }
  return fields;
}

void Say(const std::string& text) {
  std::fprintf(stderr, "fontedit: %s\n", text.c_str());
}

// The copies in the folder that a user may bring back: those kept when a font was dropped, and
// those a run that is over left (its lock is free), newest first. This run's current copy is not
// one of them; neither is that of another editor still running.
std::vector<OfferedCopy> FindCopies(const std::string& folder, bool with_live) {
  std::vector<OfferedCopy> copies;
  const std::vector<std::string> names = rt::ListHostFolder(folder);
  for (const std::string& name : names) {
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".txt") != 0) continue;
    const std::string stem = name.substr(0, name.size() - 4);
    const bool whole = std::binary_search(names.begin(), names.end(), stem + kWholeCopy);
    if (!whole && !std::binary_search(names.begin(), names.end(), stem + kSetCopy)) continue;
    std::vector<uint8_t> bytes;
    if (!rt::ReadHostFile(PathIn(folder, name), kMaxRecordBytes, bytes).ok) continue;
    std::map<std::string, std::string> r = ParseRecord(bytes);
    if (r["font"].empty() || r["session"].empty()) continue;
    const bool kept = r["beholdt"] == "ja";
    if (!kept && !with_live) {
      if (r["session"] == g_state.session) continue;
      if (rt::HostFileLocked(PathIn(folder, r["session"] + ".lock"))) continue;
    }
    OfferedCopy c;
    c.copy_path = PathIn(folder, stem + (whole ? kWholeCopy : kSetCopy));
    c.whole = whole;
    c.source = r["kilde"];
    c.record_path = PathIn(folder, name);
    c.font = r["font"];
    c.name = r["navn"].empty() ? c.font : r["navn"];
    c.folder = r["mappe"];
    c.why = kept ? r["grund"] : "programmet sluttede uden at gemme";
    c.session = r["session"];
    c.time_s = std::strtoll(r["sekunder"].c_str(), nullptr, 10);
    c.order = std::strtoll(r["ns"].c_str(), nullptr, 10);
    copies.push_back(std::move(c));
  }
  std::stable_sort(copies.begin(), copies.end(), [](const OfferedCopy& a, const OfferedCopy& b) {
    return a.time_s != b.time_s ? a.time_s > b.time_s : a.order > b.order;
  });
  return copies;
}

void RefreshOffered() {
  g_state.offered = FindCopies(g_folder, false);
}

// Locks of runs that are over and left no copy behind.
void RemoveStaleLocks() {
  const std::vector<std::string> names = rt::ListHostFolder(g_folder);
  for (const std::string& name : names) {
    if (name.size() < 6 || name.compare(name.size() - 5, 5, ".lock") != 0) continue;
    const std::string session = name.substr(0, name.size() - 5);
    if (session == g_state.session) continue;
    const bool has_copy = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return n != name && n.rfind(session + "-", 0) == 0;
    });
    const std::string path = PathIn(g_folder, name);
    if (!has_copy && !rt::HostFileLocked(path)) rt::RemoveHostFile(path);
  }
}

void Failed(const std::string& what) {
  if (g_state.failure_said) return;
  g_state.failure_said = true;
  SetFileStatus(what);
  Say(what);
}

// Writes the font's copy and its record; the copy only when its bytes changed. False when either
// could not be written (said once).
bool WriteCopy(bool kept, const std::string& why) {
  RecoveryState& s = g_state;
  std::vector<uint8_t> bytes;
  std::string kind;
  if (!FontBytes(bytes, kind)) return false;
  const std::string stem = PathIn(g_folder, CopyStem(s.session, s.serial));
  if (const int error = rt::MakeHostFolders(g_folder); error != 0) {
    Failed("Kopi kunne ikke gemmes i " + g_folder + ": " + ReasonOf(error));
    return false;
  }
  if (!s.lock.held()) s.lock = rt::LockHostFile(PathIn(g_folder, s.session + ".lock"));
  // A copy of the other kind under the same number (slot 1 became or stopped being a page of a
  // font opened whole) goes once the new one is written.
  const std::string other = s.on_disk && kind != s.kind ? stem + s.kind : std::string();
  if (!s.on_disk || kind != s.kind || bytes != s.written) {
    const rt::HostWriteResult w = rt::WriteHostFile(stem + kind, bytes);
    if (!w.ok) {
      Failed("Kopi kunne ikke gemmes i " + g_folder + ": " + ReasonOf(w.error));
      return false;
    }
    s.on_disk = true;
    s.kind = kind;
    s.written = std::move(bytes);
    if (!other.empty()) rt::RemoveHostFile(other);
  }
  const long long now = static_cast<long long>(std::time(nullptr));
  const rt::HostWriteResult r =
      rt::WriteHostFile(stem + ".txt", RecordText(CurrentRecord(kept, why), now));
  if (!r.ok) {
    Failed("Kopi kunne ikke gemmes i " + g_folder + ": " + ReasonOf(r.error));
    return false;
  }
  s.failure_said = false;
  return true;
}

void RemoveCurrentCopy() {
  RecoveryState& s = g_state;
  if (!s.on_disk) return;
  const std::string stem = PathIn(g_folder, CopyStem(s.session, s.serial));
  rt::RemoveHostFile(stem + ".txt");
  rt::RemoveHostFile(stem + s.kind);
  s.on_disk = false;
  s.written.clear();
}

void ArmDeadline(Clock::time_point when) {
  g_state.due = when;
  if (machine::HasMachine()) machine::TheMachine().SetIdleDeadline(when);
}

// The copy brought up to date, when it is due.
void WriteWhenDue() {
  RecoveryState& s = g_state;
  if (s.due == Clock::time_point::max() || Clock::now() < s.due) return;
  ArmDeadline(Clock::time_point::max());
  if (!Unsaved()) return;
  const bool had = s.on_disk;
  std::vector<uint8_t> before = s.written;
  if (!WriteCopy(false, "ændringer, der ikke er gemt endnu")) return;
  if (!had || before != s.written) {
    SetFileStatus("Kopi gemt: " + FontFileUtf8() + " kl. " +
                  Format("%H:%M:%S", LocalTime(std::time(nullptr))));
    UpdateHostWindow();
  }
}

// The machine's idle task: a notice of the host's (a screenshot written), and the copy when due.
void OnIdle() {
  if (!machine::HasMachine()) return;
  std::string notice = machine::TheMachine().TakeFileNotice();
  if (!notice.empty()) {
    SetFileStatus(std::move(notice));
    UpdateHostWindow();
  }
  if (Active()) WriteWhenDue();
}

// Keeps the font's unsaved changes as a copy that stays; the next font gets a copy of its own.
void KeepNow(const std::string& why) {
  RecoveryState& s = g_state;
  if (!Active()) return;
  if (!Unsaved()) {
    RemoveCurrentCopy();
    return;
  }
  // Kept already: a load that stopped the program (no room for the font) ends here.
  std::vector<uint8_t> bytes;
  std::string kind;
  if (s.kept_current && FontBytes(bytes, kind) && bytes == s.kept_bytes) return;
  if (!WriteCopy(true, why)) return;
  s.kept_bytes = s.written;
  const std::string path = PathIn(g_folder, CopyStem(s.session, s.serial) + s.kind);
  g_kept.push_back({path, FontFileUtf8(), why});
  SetFileStatus("Kopi gemt: " + FontFileUtf8() + " (" + why + ")");
  s.kept_current = true;
  ++s.serial;
  s.on_disk = false;
  s.written.clear();
  ArmDeadline(Clock::time_point::max());
  RefreshOffered();
}

void OnExit() {
  RecoveryState& s = g_state;
  rt::System().ExitProc = s.previous_exit;
  const int code = rt::System().ExitCode;
  std::string why = s.end_reason;
  if (why.empty())
    why = code == 0     ? "Afslut"
          : code == 255 ? "Ctrl-Break"
                        : "programmet stoppede med status " + std::to_string(code);
  // The last chance to keep the font: a failure is said now even when it was said before.
  s.failure_said = false;
  KeepNow(why);
  if (s.lock.held()) {
    rt::UnlockHostFile(s.lock);
    rt::RemoveHostFile(PathIn(g_folder, s.session + ".lock"));
  }
  if (machine::HasMachine()) {
    machine::TheMachine().SetIdleTask(nullptr);
    machine::TheMachine().SetIdleDeadline(Clock::time_point::max());
  }
  s.started = false;
}

// The glyph data of the font file `path` when its header is that of slot 1's font: what the font
// brought back differs from. Empty otherwise.
std::vector<uint8_t> SavedGlyphs(const std::string& path) {
  const font::FontEntry& f = font::Slot(kEditSlot);
  std::vector<uint8_t> bytes;
  if (!rt::ReadHostFile(path, font::kMaxFontFileBytes, bytes).ok) return {};
  const font::ParsedFontFile file = font::ParseFontFile(bytes);
  const font::FontFileHeader& h = file.Header;
  if (file.Fault != font::FontFileFault::None || h.Size != f.Size ||
      h.Count != uint8_t(f.LastChar - f.FirstChar) || h.FirstChar != f.FirstChar ||
      h.Width != f.Width || h.Height != f.Height || h.BytesPerChar != f.BytesPerChar)
    return {};
  return {file.Glyphs.begin(), file.Glyphs.end()};
}

// A text in lines of at most `width` characters, broken after blanks where it can be.
std::vector<std::string> WrapText(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t n = std::min(width, text.size() - at);
    if (at + n < text.size()) {
      const std::size_t blank = text.rfind(' ', at + n);
      if (blank != std::string::npos && blank > at) n = blank - at + 1;
    }
    std::string line = text.substr(at, n);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(std::move(line));
    at += n;
  }
  return lines;
}

bool FitsTheGrid(const font::FontEntry& f) {
  return f.Glyphs && f.Width >= 1 && f.Width <= kGridSize && f.Height >= 1 && f.Height <= kGridSize;
}

// The edited pages of a whole font's copy whose file is gone or changed, kept as copies of their
// own beside it (STEM-U0400.set, each with its record): they come back as .set fonts under the
// page's name. False when one could not be written (said).
bool KeepPagesApart(const OfferedCopy& c, const std::vector<PageCopy>& pages,
                    const std::string& why) {
  const std::string stem = c.copy_path.substr(0, c.copy_path.size() - std::strlen(kWholeCopy));
  const long long now = static_cast<long long>(std::time(nullptr));
  for (const PageCopy& p : pages) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "-U%04lX", p.first_code);
    RecordOf r;
    r.name = rt::Cp865ToUtf8(p.name, false);
    r.font = r.name + ".set";
    r.folder = c.folder;
    r.why = why;
    r.session = c.session;
    r.kept = true;
    const rt::HostWriteResult set = rt::WriteHostFile(stem + tag + kSetCopy, p.set_bytes);
    const rt::HostWriteResult txt =
        set.ok ? rt::WriteHostFile(stem + tag + ".txt", RecordText(r, now)) : set;
    if (!txt.ok) {
      Failed("Kopi kunne ikke gemmes i " + g_folder + ": " + ReasonOf(txt.error));
      return false;
    }
  }
  return true;
}

// A copy of a font opened whole brought back: the font opened whole again from its file with
// every page's edits, at the page it was left on; or, when the file is gone or another, its
// edited pages kept as copies of their own, and the copy with them.
void BringBackWhole(const OfferedCopy& c) {
  RecoveryState& s = g_state;
  std::vector<uint8_t> bytes;
  const std::string file = c.font;
  if (!rt::ReadHostFile(c.copy_path, kMaxWholeCopyBytes, bytes).ok) {
    SetFileStatus("Kopien af " + file + " kunne ikke læses; den ligger stadig i " + g_folder);
    UpdateHostWindow();
    return;
  }
  KeepBeforeReplacing("Hent font");
  const RecoveredWhole r = RecoverWholeFont(bytes);
  if (r.result == WholeRecovery::Opened) {
    rt::RemoveHostFile(c.record_path);
    rt::RemoveHostFile(c.copy_path);
    std::erase_if(g_kept, [&](const KeptThisRun& k) { return k.copy_path == c.copy_path; });
    SetFileStatus("Kopi hentet: " + file + " fra " + WhenSaid(c.time_s));
    RefreshOffered();
    UpdateHostWindow();
    // Unwritten again: its copy is written at once, not a second later.
    ArmDeadline(Clock::now());
    WriteWhenDue();
    return;
  }
  // The font in memory stays.
  font::SelectFont(kEditSlot);
  ReplacementFailed();
  std::string said;
  switch (r.result) {
    case WholeRecovery::NotOpened:
      // The page's reason is in the status line; the copy stays for another try.
      UpdateHostWindow();
      return;
    case WholeRecovery::Damaged:
      SetFileStatus("Kopien af " + file + " er ødelagt og kan ikke hentes; den ligger stadig i " +
                    g_folder);
      UpdateHostWindow();
      return;
    case WholeRecovery::SourceGone:
      said = file + " findes ikke mere";
      break;
    case WholeRecovery::SourceUnreadable:
      said = file + " kan ikke læses mere";
      break;
    default:
      said = file + " er ændret, siden kopien blev gemt";
      break;
  }
  const std::string why = said + "; siden er ikke skrevet tilbage";
  if (r.pages.empty() || !KeepPagesApart(c, r.pages, why)) {
    if (!s.failure_said)
      SetFileStatus(said + ": kopien kan ikke hentes; den ligger stadig i " + g_folder);
    UpdateHostWindow();
    return;
  }
  rt::RemoveHostFile(c.record_path);
  rt::RemoveHostFile(c.copy_path);
  std::erase_if(g_kept, [&](const KeptThisRun& k) { return k.copy_path == c.copy_path; });
  std::string names;
  for (const PageCopy& p : r.pages)
    names += (names.empty() ? "" : ", ") + rt::Cp865ToUtf8(p.name, false);
  SetFileStatus(said + ": de redigerede sider ligger nu som kopier for sig (" + names + ")");
  RefreshOffered();
  UpdateHostWindow();
}

}  // namespace

void SetRecoveryFolder(std::string host_path) {
  while (host_path.size() > 1 && host_path.back() == '/') host_path.pop_back();
  g_folder = std::move(host_path);
}

const std::string& RecoveryFolder() {
  return g_folder;
}

std::string DefaultRecoveryFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/fontedit/recovery";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/')
    return std::string(home) + "/.local/state/fontedit/recovery";
  return {};
}

int PrintRecoveryCopies(const std::string& folder, std::FILE* out) {
  const std::vector<OfferedCopy> copies = FindCopies(folder, true);
  if (copies.empty()) {
    std::fprintf(out, "Ingen kopier i %s\n", folder.c_str());
    return 0;
  }
  for (const OfferedCopy& c : copies) {
    std::fprintf(out, "%s\n", c.copy_path.c_str());
    std::vector<uint8_t> bytes;
    if (rt::ReadHostFile(c.record_path, kMaxRecordBytes, bytes).ok) {
      std::map<std::string, std::string> r = ParseRecord(bytes);
      std::fprintf(out, "  font: %s\n", r["font"].c_str());
      if (c.whole) std::fprintf(out, "  kilde: %s (hele fonten)\n", r["kilde"].c_str());
      std::fprintf(out, "  mappe: %s\n  tid: %s\n  grund: %s\n", r["mappe"].c_str(),
                   r["tid"].c_str(), r["grund"].c_str());
      if (r["beholdt"] != "ja" && rt::HostFileLocked(PathIn(folder, c.session + ".lock")))
        std::fprintf(out, "  (i brug: fontedit k\xC3\xB8rer med den)\n");
    }
  }
  return int(copies.size());
}

void ReportKeptCopies(const char* program, std::FILE* out) {
  for (const KeptThisRun& k : g_kept)
    std::fprintf(out, "%s: %s er ikke gemt; en kopi ligger i %s (%s)\n", program, k.font.c_str(),
                 k.copy_path.c_str(), k.why.c_str());
  g_kept.clear();
}

void StartRecovery() {
  RecoveryState& s = g_state;
  s = RecoveryState{};
  g_kept.clear();
  if (machine::HasMachine()) machine::TheMachine().SetIdleTask(OnIdle);
  if (g_folder.empty()) return;
  const std::time_t now = std::time(nullptr);
  s.session = Format("%Y%m%d-%H%M%S-", LocalTime(now)) + std::to_string(::getpid());
  s.started = true;
  s.previous_exit = rt::System().ExitProc;
  rt::System().ExitProc = OnExit;
  if (const int error = rt::MakeHostFolders(g_folder); error != 0) {
    Failed("Kopier kan ikke gemmes i " + g_folder + ": " + ReasonOf(error));
    return;
  }
  s.lock = rt::LockHostFile(PathIn(g_folder, s.session + ".lock"));
  RemoveStaleLocks();
  RefreshOffered();
}

void NoteFontChanged() {
  RecoveryState& s = g_state;
  if (!Active()) return;
  if (!Unsaved()) {
    // Saved (a font opened whole: written back), or undone back to the saved state: nothing to
    // keep.
    if (s.on_disk) {
      RemoveCurrentCopy();
      if (!s.failure_said && s.status.rfind("Gemt", 0) != 0 &&
          s.status.rfind("Skrevet tilbage", 0) != 0)
        SetFileStatus("Kopi fjernet: " + FontFileUtf8() + " er som gemt");
    }
    ArmDeadline(Clock::time_point::max());
    return;
  }
  if (s.due == Clock::time_point::max()) ArmDeadline(Clock::now() + kCopyDelay);
}

void KeepBeforeReplacing(std::string_view why) {
  g_state.kept_current = false;
  KeepNow(std::string(why));
}

void ReplacementFailed() {
  RecoveryState& s = g_state;
  if (!Active() || !s.kept_current) return;
  s.kept_current = false;
  // The font stays: the copy just kept is its current copy again.
  --s.serial;
  if (!g_kept.empty()) g_kept.pop_back();
  const std::string stem = PathIn(g_folder, CopyStem(s.session, s.serial));
  std::vector<uint8_t> bytes;
  if (rt::ReadHostFile(stem + s.kind, kMaxWholeCopyBytes, bytes).ok) {
    s.on_disk = true;
    s.written = std::move(bytes);
  }
  WriteCopy(false, "ændringer, der ikke er gemt endnu");
  RefreshOffered();
  UpdateHostWindow();
}

void SetEndReason(std::string_view why) {
  g_state.end_reason = std::string(why);
}

void SetFileStatus(std::string utf8) {
  g_state.status = std::move(utf8);
}
const std::string& FileStatus() {
  return g_state.status;
}

void ReportSaved(const std::string& file, bool ok) {
  const std::string name = rt::Cp865ToUtf8(file, false);
  if (ok)
    SetFileStatus("Gemt kl. " + Format("%H:%M:%S", LocalTime(std::time(nullptr))) + " som " + name);
  else
    SetFileStatus(name.empty() ? "Fonten kunne ikke gemmes" : name + " kunne ikke gemmes");
}

const std::vector<OfferedCopy>& OfferedCopies() {
  return g_state.offered;
}

void AddRecoveryLines(machine::PanelPicture& panel) {
  RecoveryState& s = g_state;
  s.buttons.clear();
  if (panel.grey.empty()) return;
  // The status line, then a button for each copy; each wrapped to the font's width, so the panel
  // keeps its width (and the window its layout) whatever they say.
  const std::size_t fits = std::size_t(std::max(1, (panel.width_px - 6) / kCharPx));
  struct Block {
    std::vector<std::string> lines;  // code page 865
    int copy = -1;                   // the button of copy `copy`, or the status line
  };
  std::vector<Block> blocks;
  if (!s.status.empty()) blocks.push_back({WrapText(rt::Utf8ToCp865(s.status), fits), -1});
  const std::size_t shown = std::min(s.offered.size(), kMaxButtons);
  for (std::size_t i = 0; i < shown; ++i) {
    const std::string text =
        "Ikke gemt: " + s.offered[i].font + ", " + WhenSaid(s.offered[i].time_s);
    blocks.push_back({WrapText(rt::Utf8ToCp865(text), fits), int(i)});
  }
  if (blocks.empty()) return;
  auto block_height = [](const Block& b) { return int(b.lines.size()) * kLinePx + 3; };
  int height = panel.height_px + kLineGap;
  for (const Block& b : blocks) height += block_height(b) + kLineGap;
  machine::PanelPicture p;
  p.width_px = panel.width_px;
  p.height_px = height;
  p.grey = std::move(panel.grey);
  p.grey.resize(std::size_t(p.width_px) * std::size_t(height), p.grey.empty() ? 0 : p.grey[0]);
  int y = panel.height_px + kLineGap;
  for (const Block& b : blocks) {
    const int h = block_height(b);
    const bool button = b.copy >= 0;
    if (button) {
      std::size_t longest = 0;
      for (const std::string& l : b.lines) longest = std::max(longest, l.size());
      const int w = int(longest) * kCharPx + 4;
      PanelFill(p, 1, y, w, h, kButtonBack);
      PanelFill(p, 1, y, w, 1, kStatusInk);
      PanelFill(p, 1, y + h - 1, w, 1, kStatusInk);
      PanelFill(p, 1, y, 1, h, kStatusInk);
      PanelFill(p, w, y, 1, h, kStatusInk);
      s.buttons.push_back({"recover-" + std::to_string(b.copy + 1), 1, y, w, h});
    }
    for (std::size_t l = 0; l < b.lines.size(); ++l)
      for (std::size_t c = 0; c < b.lines[l].size(); ++c)
        PanelChar(p, 3 + int(c) * kCharPx, y + 2 + int(l) * kLinePx, uint8_t(b.lines[l][c]),
                  button ? kButtonInk : kStatusInk);
    y += h + kLineGap;
  }
  p.buttons = s.buttons;
  panel = std::move(p);
}

bool PressOnRecoveryButton(const machine::PointerEvent& e) {
  if (e.kind != machine::PointerEvent::Kind::Press || e.area != machine::PointerEvent::Area::Panel)
    return false;
  RecoveryState& s = g_state;
  for (std::size_t i = 0; i < s.buttons.size(); ++i) {
    const machine::PanelButton& b = s.buttons[i];
    if (e.x >= b.x_px && e.x < b.x_px + b.width_px && e.y >= b.y_px && e.y < b.y_px + b.height_px) {
      s.picked = int(i);
      return true;
    }
  }
  return false;
}

void BringBackPicked() {
  RecoveryState& s = g_state;
  const int picked = std::exchange(s.picked, -1);
  if (picked < 0 || std::size_t(picked) >= s.offered.size()) return;
  const OfferedCopy c = s.offered[std::size_t(picked)];
  if (c.whole) {
    BringBackWhole(c);
    return;
  }
  EditorState& e = Editor();
  // The copy's own name is short and plain; its folder goes beside it, of any length.
  const std::size_t slash = c.copy_path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : c.copy_path.substr(0, slash);
  const std::string file =
      rt::Utf8ToCp865(c.copy_path.substr(slash == std::string::npos ? 0 : slash + 1));
  KeepBeforeReplacing("Hent font");
  font::FontEntry before = font::Slot(kEditSlot);
  bool failed = true;
  font::LoadFont(kEditSlot, file, failed, folder);
  if (!failed && !FitsTheGrid(font::Slot(kEditSlot))) {
    font::ReleaseGlyphBlock(font::Slot(kEditSlot));
    font::Slot(kEditSlot) = before;
    failed = true;
  }
  if (failed) {
    font::SelectFont(kEditSlot);
    ReplacementFailed();
    ShowMessage("Fonten kunne ikke hentes"_cp);
    return;
  }
  if (before.Glyphs && before.Glyphs != font::Slot(kEditSlot).Glyphs)
    font::ReleaseGlyphBlock(before);
  // Its own name, with its folder when it was edited elsewhere and the name has room for it.
  std::string name = rt::Utf8ToCp865(c.name);
  const std::string here = CurrentWorkingFolder();
  if (!c.folder.empty() && c.folder != here && !c.name.empty() && c.name[0] != '/') {
    const std::string full = rt::Utf8ToCp865(PathIn(c.folder, c.name));
    if (full.size() <= std::size_t(font::kMaxNameLength)) name = full;
  }
  e.FontName = name;
  e.LoadedName = name;
  rt::RemoveHostFile(c.record_path);
  rt::RemoveHostFile(c.copy_path);
  std::erase_if(g_kept, [&](const KeptThisRun& k) { return k.copy_path == c.copy_path; });
  OpenFont(false);
  // Unsaved against the file it came from, or against nothing when that is gone or other.
  FontBaseline& b = e.Baseline;
  b.Glyphs = SavedGlyphs(font::FontFilePath(font::FontFileName(name)));
  if (b.Glyphs.empty()) b = FontBaseline{};
  SetFileStatus("Kopi hentet: " + c.font + " fra " + WhenSaid(c.time_s));
  RefreshOffered();
  UpdateHostWindow();
  // The font is unsaved again: its copy is written at once, not a second later.
  ArmDeadline(Clock::now());
  WriteWhenDue();
}

}  // namespace app
