// Fonts in and out of the editor: a font file dropped on the window is opened whole, or becomes a
// .set of the working folder loaded as "Hent font" loads, as the user answers in the panel where
// both can be done; the panel lists the folder's .set fonts (a click loads one) and its other font
// files (a click opens one whole); the export buttons write the font in memory beside its font
// file. Other formats go through the functions the program hands the editor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "app/pages.h"
#include "app/recovery.h"
#include "app/state.h"
#include "fontlib/fonts/fonts.h"
#include "formats/formats.h"
#include "formats/sheet.h"
#include "runtime/cp865.h"
#include "runtime/hostfile.h"
#include "runtime/hostfolder.h"

namespace app {
namespace {

FontFormats g_formats;

// The extension each export writes, by the button's name after "export-".
struct ExportKind {
  const char* format;
  const char* extension;
};
constexpr ExportKind kExportKinds[] = {{"bdf", ".bdf"}, {"psf", ".psf"},   {"otb", ".otb"},
                                       {"hex", ".hex"}, {"yaff", ".yaff"}, {"png", ".png"}};

// The font file's host path with its extension (after the file name's last ".") replaced.
std::string Beside(const std::string& set_path, const char* extension) {
  const std::size_t slash = set_path.rfind('/');
  const std::size_t dot = set_path.rfind('.');
  const bool has_dot = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_dot ? set_path.substr(0, dot) : set_path) + extension;
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool EndsWithSet(const std::string& name, bool exact_case) {
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  if (!exact_case)
    for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".set";
}

// The font name that "fontNavn" would hold for a file of the working folder: its name without
// ".set" when adding ".set" gives it back, else the whole name; empty when the name has no code
// page 865 spelling, no ".", or is longer than a font name may be.
std::string FontNameFor(const std::string& file_utf8) {
  int lost = 0;
  const std::string name = rt::Utf8ToCp865(file_utf8, &lost);
  if (lost != 0 || name.find('/') != std::string::npos) return {};
  if (EndsWithSet(name, true)) {
    const std::string stem = name.substr(0, name.size() - 4);
    if (!stem.empty() && stem.find('.') == std::string::npos) return stem;
  }
  if (name.find('.') == std::string::npos || name.size() > std::size_t(font::kMaxNameLength))
    return {};
  return name;
}

// A font dropped or clicked that waits for the user's answer in the panel: opened whole, put in
// the folder as a .set (or, for a .set of the folder, loaded as it is), or neither.
struct Question {
  std::string file;              // the file's name, UTF-8; empty: no question
  bool whole = false;            // read whole and held (HoldWholeFont)
  std::string stem;              // NAME of the NAME.set its conversion is put in as
  std::vector<uint8_t> set;      // that conversion; empty: none
  std::string load_name;         // a .set of the folder loaded as it is (cp865); empty: none
};

// Folder fonts, and what is to be loaded once the menus' run is over.
struct FilesState {
  std::vector<std::string> fonts;   // the .set files of the working folder (host names), in order
  std::vector<std::string> others;  // its other font files, by the formats' extensions, in order
  std::vector<machine::PanelButton> buttons;
  std::string pending_name;  // a font name to load, cp865; empty: none
  Question asked;
  // What the first bytes of a file said, by its name, while the file is the same one unchanged:
  // the folder is listed at every wait of the menus, and its files are read only when new.
  struct Probed {
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec mtime;
    bool font;
  };
  std::map<std::string, Probed> probed;
};
FilesState g_files;

constexpr int kCharPx = 8;
constexpr int kLinePx = kCharPx + 1;
constexpr int kMaxListed = 12;  // of each list
// What the list of the folder's other fonts may cost, so that a huge folder stays fast at every
// wait of the menus: the names looked at, the files whose first bytes are read, and how many.
constexpr std::size_t kMaxNamesSeen = 4096;
constexpr int kMaxProbes = 48;
constexpr std::size_t kProbeBytes = 512;
constexpr uint8_t kTextInk = 0xA0;
constexpr uint8_t kButtonBack = 0x20;
constexpr uint8_t kButtonInk = 0xE0;

// Why a converted font was refused, in Danish, from the reason the formats gave.
std::string RefusalOf(const std::string& why) {
  if (why.rfind("not a font format", 0) == 0)
    return "er ikke en font i et format, fontedit l\xC3\xA6ser";
  if (why.rfind("the cell", 0) == 0) return "har tegn st\xC3\xB8rre end tegnfeltets 36 x 36";
  return "kunne ikke l\xC3\xA6ses som font";
}

// A font read whole of which no page can be opened, with the first page's reason.
std::string WholeRefusal(const std::string& why) {
  return "kan ikke \xC3\xA5" "bnes hel. " + why;
}

// Says why in the status line; false: nothing to load.
bool Refuse(const std::string& file, const std::string& why) {
  SetFileStatus(file + " " + why);
  UpdateHostWindow();
  return false;
}

// A name NAME.set of the working folder that nothing has yet: NAME.set, NAME-2.set, ...; never
// the system font's file.
std::string FreeSetName(const std::string& stem) {
  for (int n = 1; n < 10000; ++n) {
    const std::string name = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".set";
    if (!Exists(name) && !font::IsSystemFontFile(name)) return name;
  }
  return {};
}

bool HeadSaysFont(const formats::Format& format, const std::string& name);

// Whether a file of the folder is listed among its other fonts: its extension is one of the
// formats' (".gz" after it allowed) other than the editor's own .set, and its first bytes are not
// against it: the format's signature where it has one, a text form's "width" line first. At most
// kProbeBytes of a file are read, and of at most `probes` files (counted down); a gzipped file
// and one past the probes are taken by its name.
bool OtherFontFile(const std::string& name, int& probes) {
  if (name.empty() || name[0] == '.' || EndsWithSet(name, false)) return false;
  const formats::Format* format = formats::FormatFromPath(name);
  if (format == nullptr) return false;
  const bool text = format->name == "txt";
  if (format->magic == nullptr && !text) return true;
  // Only a regular file is read (a named pipe would keep the menus waiting), and never while it
  // is the file it was when last read.
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (const auto known = g_files.probed.find(name); known != g_files.probed.end()) {
    const FilesState::Probed& k = known->second;
    if (k.dev == st.st_dev && k.ino == st.st_ino && k.size == st.st_size &&
        k.mtime.tv_sec == st.st_mtim.tv_sec && k.mtime.tv_nsec == st.st_mtim.tv_nsec)
      return k.font;
  }
  if (probes <= 0) return true;
  --probes;
  const bool font = HeadSaysFont(*format, name);
  if (g_files.probed.size() >= kMaxNamesSeen) g_files.probed.clear();
  g_files.probed[name] = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, font};
  return font;
}

// Whether the first bytes of the file are not against the format (OtherFontFile).
bool HeadSaysFont(const formats::Format& format, const std::string& name) {
  std::vector<uint8_t> head(kProbeBytes);
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return true;  // listed by its name; opening it says why it cannot be read
  ssize_t got = 0;
  do {
    got = ::read(fd, head.data(), head.size());
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  head.resize(std::size_t(std::max<ssize_t>(0, got)));
  if (head.size() >= 2 && head[0] == 0x1F && head[1] == 0x8B) return true;  // gzipped
  const bool text = format.name == "txt";
  // A sheet of another program (a screenshot, say) is read only with a cell size given.
  if (&format == &formats::kSheetFormat)
    return format.magic(head) && formats::IsOwnSheetHead(head);
  if (!text) return format.magic(head);
  // The text form: comment lines and blank lines, then its "width" line.
  std::size_t at = 0;
  while (at < head.size()) {
    std::size_t end = at;
    while (end < head.size() && head[end] != '\n') ++end;
    const std::string line(head.begin() + std::ptrdiff_t(at), head.begin() + std::ptrdiff_t(end));
    if (!line.empty() && line[0] != '#') return line.rfind("width ", 0) == 0;
    at = end + 1;
  }
  return false;
}

// The stem a dropped file's .set is named by: its name without ".gz" and the extension, cut to
// leave room for "-N.set" in a font name; "font" when nothing of it can be typed.
std::string SetStemOf(const std::string& file) {
  std::string stem = file;
  if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, ".gz") == 0) stem.resize(stem.size() - 3);
  if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
    stem.resize(dot);
  if (stem.size() > 80) stem.resize(80);
  int lost = 0;
  rt::Utf8ToCp865(stem, &lost);  // a character cut in two is lost too
  if (stem.empty() || lost != 0 || stem[0] == '.') stem = "font";
  return stem;
}

// The .set a font file converts to, made in a scratch folder of its own (nothing is written in
// the working folder before the user says so) and read back; empty, with the conversion's
// reason, when it is refused.
std::vector<uint8_t> ConvertToSet(const std::string& path, std::string& why) {
  std::error_code ec;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  std::string templ = (tmp / "fontedit-drop-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) {
    why = "no scratch folder";
    return {};
  }
  const std::filesystem::path dir(templ);
  const std::string out = (dir / "font.set").string();
  why = g_formats.Import(path, out);
  std::vector<uint8_t> bytes;
  if (why.empty() && (!rt::ReadHostFile(out, font::kMaxFontFileBytes, bytes).ok || bytes.empty()))
    why = "the converted font could not be read back";
  std::filesystem::remove_all(dir, ec);
  return bytes;
}

// The question's conversion put in the folder under a free name and made the font to load.
bool PutSet(const Question& q) {
  const std::string out = FreeSetName(q.stem);
  if (out.empty()) return Refuse(q.file, "kunne ikke f\xC3\xA5 et ledigt navn i mappen");
  if (!rt::WriteHostFile(out, std::span<const uint8_t>(q.set)).ok)
    return Refuse(q.file, "kunne ikke l\xC3\xA6gges i mappen som " + out);
  g_files.pending_name = FontNameFor(out);
  SetFileStatus(q.file + " hentet som " + out);
  return !g_files.pending_name.empty();
}

// The answer to the question open (a button's name): true when a font is to be loaded or opened
// once the menus' run is over.
bool Answer(std::string_view choice) {
  Question q = std::exchange(g_files.asked, Question{});
  if (choice == "drop-whole" && q.whole) {
    OpenHeldWholeFont();
    SetFileStatus(q.file + " er \xC3\xA5" "bnet hel");
    return true;
  }
  ForgetHeldWholeFont();
  if (choice == "drop-set" && !q.load_name.empty()) {
    g_files.pending_name = q.load_name;
    return true;
  }
  if (choice == "drop-set" && !q.set.empty()) return PutSet(q);
  SetFileStatus(q.file + " er ikke \xC3\xA5" "bnet");
  UpdateHostWindow();
  return false;
}

// Does at once what needs no question; else asks in the panel (the editor goes on meanwhile):
// where the font can be opened whole and as a .set both, and before anything replaces a font
// opened whole whose changes are not written back.
bool Offer(Question q) {
  const bool as_set = !q.set.empty() || !q.load_name.empty();
  const bool unwritten = WholeFontUnwritten();
  if (!unwritten && (q.whole != as_set)) {
    g_files.asked = std::move(q);
    return Answer(as_set ? "drop-set" : "drop-whole");
  }
  if (unwritten)
    SetFileStatus("Fonten, der er \xC3\xA5" "bnet hel, har \xC3\xA6ndringer, der ikke er skrevet "
                  "tilbage. \xC3\x85" "bn " + q.file + " alligevel?");
  else
    SetFileStatus(q.file + " kan \xC3\xA5" "bnes hel, med alle sine tegn, og skrives tilbage i sit "
                  "eget format, eller l\xC3\xA6gges i mappen som " + FreeSetName(q.stem) +
                  " (h\xC3\xB8jst 256 tegn)");
  g_files.asked = std::move(q);
  UpdateHostWindow();
  return false;
}

// A font file of the folder's list of other fonts, opened whole.
bool OfferWhole(std::string name) {
  Question q;
  q.file = name;
  std::string why;
  q.whole = HoldWholeFont(name, why);
  if (!q.whole) return Refuse(name, why.empty() ? RefusalOf("") : WholeRefusal(why));
  return Offer(std::move(q));
}

// Draws one button of the left column, `text` in code page 865 cut to what fits.
void ListButton(machine::PanelPicture& left, int y, int fits, std::string text,
                const std::string& name) {
  if (int(text.size()) > fits) text = text.substr(0, std::size_t(fits - 1)) + "~";
  const int w = int(text.size()) * kCharPx + 4, h = kLinePx + 2;
  PanelFill(left, 1, y, w, h, kButtonBack);
  for (std::size_t c = 0; c < text.size(); ++c)
    PanelChar(left, 3 + int(c) * kCharPx, y + 2, uint8_t(text[c]), kButtonInk);
  g_files.buttons.push_back({name, 1, y, w, h});
}

void Heading(machine::PanelPicture& left, int y, int fits, const std::string& utf8) {
  std::string head = rt::Utf8ToCp865(utf8);
  if (int(head.size()) > fits) head = head.substr(0, std::size_t(fits - 1)) + "~";
  for (std::size_t c = 0; c < head.size(); ++c)
    PanelChar(left, 3 + int(c) * kCharPx, y, uint8_t(head[c]), kTextInk);
}

}  // namespace

bool RefreshFolderFonts() {
  std::vector<std::string> fonts, others;
  std::size_t seen = 0;
  int probes = kMaxProbes;
  for (const std::string& name : rt::ListHostFolder(".")) {
    if (EndsWithSet(name, false) && name[0] != '.' && !FontNameFor(name).empty())
      fonts.push_back(name);
    else if (seen < kMaxNamesSeen && others.size() < std::size_t(kMaxListed) &&
             OtherFontFile(name, probes))
      others.push_back(name);
    ++seen;
  }
  std::sort(fonts.begin(), fonts.end());
  if (fonts == g_files.fonts && others == g_files.others) return false;
  g_files.fonts = std::move(fonts);
  g_files.others = std::move(others);
  return true;
}

void AddFolderFonts(machine::PanelPicture& left) {
  g_files.buttons.clear();
  const Question& q = g_files.asked;
  if (left.grey.empty() || (g_files.fonts.empty() && g_files.others.empty() && q.file.empty()))
    return;
  const int fits = std::max(1, (left.width_px - 6) / kCharPx);
  const int shown = std::min<int>(int(g_files.fonts.size()), kMaxListed);
  const int others = std::min<int>(int(g_files.others.size()), kMaxListed);
  const int asked = q.file.empty() ? 0 : 1 + int(q.whole) + int(!q.set.empty()) +
                                             int(!q.load_name.empty()) + 1;
  const int lines = (asked > 0 ? asked : 0) + (shown > 0 ? 1 + shown : 0) +
                    (others > 0 ? 1 + others : 0);
  const int top = left.height_px + 3;
  const int height = top + lines * (kLinePx + 4) + 3;
  left.grey.resize(std::size_t(left.width_px) * std::size_t(height), left.grey[0]);
  left.height_px = height;
  int y = top;
  if (asked > 0) {
    // The question open: the file and its answers.
    Heading(left, y, fits, q.file + ":");
    y += kLinePx + 4;
    if (q.whole) {
      ListButton(left, y, fits, rt::Utf8ToCp865("\xC3\x85" "bn hele fonten"), "drop-whole");
      y += kLinePx + 4;
    }
    if (!q.set.empty() || !q.load_name.empty()) {
      ListButton(left, y, fits,
                 rt::Utf8ToCp865(q.set.empty() ? "Hent fonten" : "L\xC3\xA6g den i mappen som .set"),
                 "drop-set");
      y += kLinePx + 4;
    }
    ListButton(left, y, fits, rt::Utf8ToCp865("Annull\xC3\xA9r"), "drop-cancel");
    y += kLinePx + 4;
  }
  if (shown > 0) {
    Heading(left, y, fits, "Fonte i mappen:");
    y += kLinePx + 4;
    for (int i = 0; i < shown; ++i) {
      ListButton(left, y, fits, rt::Utf8ToCp865(g_files.fonts[std::size_t(i)]),
                 "font-" + std::to_string(i + 1));
      y += kLinePx + 4;
    }
  }
  if (others > 0) {
    Heading(left, y, fits, "\xC3\x85" "bnes hele:");
    y += kLinePx + 4;
    for (int i = 0; i < others; ++i) {
      ListButton(left, y, fits, rt::Utf8ToCp865(g_files.others[std::size_t(i)]),
                 "whole-" + std::to_string(i + 1));
      y += kLinePx + 4;
    }
  }
  left.buttons.insert(left.buttons.end(), g_files.buttons.begin(), g_files.buttons.end());
}

bool PressOnFolderFont(const machine::PointerEvent& e, bool& hit) {
  hit = false;
  if (e.kind != machine::PointerEvent::Kind::Press || e.area != machine::PointerEvent::Area::Panel)
    return false;
  for (const machine::PanelButton& b : g_files.buttons) {
    if (e.x < b.x_px || e.x >= b.x_px + b.width_px || e.y < b.y_px || e.y >= b.y_px + b.height_px)
      continue;
    hit = true;
    const std::string name = b.name;  // the buttons are drawn again below
    if (name.rfind("drop-", 0) == 0) return Answer(name);
    const bool whole = name.rfind("whole-", 0) == 0;
    const std::size_t i = std::size_t(std::stoul(name.substr(whole ? 6 : 5))) - 1;
    ForgetHeldWholeFont();
    g_files.asked = Question{};
    if (whole) return i < g_files.others.size() && OfferWhole(g_files.others[i]);
    if (i >= g_files.fonts.size()) return false;
    Question q;
    q.file = g_files.fonts[i];
    q.load_name = FontNameFor(q.file);
    return !q.load_name.empty() && Offer(std::move(q));
  }
  return false;
}

bool TakeDroppedFont(const std::string& path) {
  g_files.pending_name.clear();
  // A later drop puts the question of an earlier one aside.
  g_files.asked = Question{};
  ForgetHeldWholeFont();
  if (TakeDroppedWholeFont(path)) return true;  // opened whole after the menus' run
  const std::string file = FileNameOf(path);
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const bool in_here = !ec && std::filesystem::equivalent(folder.empty() ? "." : folder, here, ec);
  Question q;
  q.file = file;
  // A font file of the working folder itself is loaded as it is.
  if (in_here && EndsWithSet(file, false) && !FontNameFor(file).empty()) {
    q.load_name = FontNameFor(file);
    return Offer(std::move(q));
  }
  if (g_formats.Import == nullptr) return Refuse(file, "kan ikke hentes her");
  q.stem = SetStemOf(file);
  std::string why_set, why_whole;
  q.set = ConvertToSet(path, why_set);
  // A .set is never opened whole: the editor holds all of it.
  q.whole = !EndsWithSet(file, false) && HoldWholeFont(path, why_whole);
  if (!q.whole && q.set.empty())
    return Refuse(file, why_whole.empty() ? RefusalOf(why_set) : WholeRefusal(why_whole));
  return Offer(std::move(q));
}

void BringInPending() {
  EditorState& e = Editor();
  const std::string name = std::exchange(g_files.pending_name, {});
  if (name.empty()) return;
  e.FontName = name;
  OpenFont(true);  // as "Hent font": unsaved changes are kept first; a failure says so
  RefreshFolderFonts();
  UpdateHostWindow();
}

void SetFontFormats(FontFormats formats) {
  g_formats = formats;
}

bool ExportsOffered() {
  return g_formats.Export != nullptr;
}

bool PressExport(std::string_view name) {
  if (g_formats.Export == nullptr || name.rfind("export-", 0) != 0) return false;
  const std::string_view kind = name.substr(7);
  const ExportKind* k = nullptr;
  for (const ExportKind& candidate : kExportKinds)
    if (kind == candidate.format) k = &candidate;
  if (k == nullptr) return false;
  EditorState& e = Editor();
  const std::string file = font::FontFileName(e.LoadedName.view());
  const std::vector<uint8_t> bytes = font::FontFileBytes(kEditSlot);
  if (file.empty() || bytes.empty()) {
    SetFileStatus("Fonten har intet filnavn at eksportere ved siden af");
    UpdateHostWindow();
    return true;
  }
  const std::string out = Beside(font::FontFilePath(file), k->extension);
  const std::string shown = FileNameOf(out);
  std::error_code ec;
  const bool exists = std::filesystem::exists(std::filesystem::symlink_status(out, ec));
  // An existing file is replaced only by a second press while the status line still says so.
  const std::string ask = shown + " findes allerede: tryk igen for at erstatte den";
  if (exists && (e.Side.ArmedExport != out || FileStatus() != ask)) {
    e.Side.ArmedExport = out;
    SetFileStatus(ask);
    UpdateHostWindow();
    return true;
  }
  e.Side.ArmedExport.clear();
  const std::string why = g_formats.Export(bytes, k->format, out);
  SetFileStatus(why.empty() ? "Eksporteret som " + shown : shown + " kunne ikke skrives");
  RefreshFolderFonts();
  UpdateHostWindow();
  return true;
}

}  // namespace app
