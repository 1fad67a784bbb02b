// Fonts in and out of the editor: a font file dropped on the window becomes a .set of the working
// folder and is loaded as "Hent font" loads; the panel lists the folder's .set fonts, a click loads
// one; the export buttons write the font in memory beside its font file. Other formats go through
// the functions the program hands the editor.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "app/pages.h"
#include "app/recovery.h"
#include "app/state.h"
#include "fontlib/fonts/fonts.h"
#include "runtime/cp865.h"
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

// Folder fonts, and what is to be loaded once the menus' run is over.
struct FilesState {
  std::vector<std::string> fonts;  // the .set files of the working folder (host names), in order
  std::vector<machine::PanelButton> buttons;
  std::string pending_name;  // a font name to load, cp865; empty: none
};
FilesState g_files;

constexpr int kCharPx = 8;
constexpr int kLinePx = kCharPx + 1;
constexpr int kMaxListed = 12;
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

}  // namespace

bool RefreshFolderFonts() {
  std::vector<std::string> fonts;
  for (const std::string& name : rt::ListHostFolder("."))
    if (EndsWithSet(name, false) && name[0] != '.' && !FontNameFor(name).empty())
      fonts.push_back(name);
  std::sort(fonts.begin(), fonts.end());
  if (fonts == g_files.fonts) return false;
  g_files.fonts = std::move(fonts);
  return true;
}

void AddFolderFonts(machine::PanelPicture& left) {
  g_files.buttons.clear();
  if (left.grey.empty() || g_files.fonts.empty()) return;
  const int fits = std::max(1, (left.width_px - 6) / kCharPx);
  const int shown = std::min<int>(int(g_files.fonts.size()), kMaxListed);
  const int top = left.height_px + 3;
  const int height = top + kLinePx + shown * (kLinePx + 4) + 3;
  left.grey.resize(std::size_t(left.width_px) * std::size_t(height), left.grey[0]);
  left.height_px = height;
  const std::string head = rt::Utf8ToCp865("Fonte i mappen:");
  for (std::size_t c = 0; c < head.size(); ++c)
    PanelChar(left, 3 + int(c) * kCharPx, top, uint8_t(head[c]), kTextInk);
  int y = top + kLinePx + 1;
  for (int i = 0; i < shown; ++i) {
    std::string text = rt::Utf8ToCp865(g_files.fonts[std::size_t(i)]);
    if (int(text.size()) > fits) text = text.substr(0, std::size_t(fits - 1)) + "~";
    const int w = int(text.size()) * kCharPx + 4, h = kLinePx + 2;
    PanelFill(left, 1, y, w, h, kButtonBack);
    for (std::size_t c = 0; c < text.size(); ++c)
      PanelChar(left, 3 + int(c) * kCharPx, y + 2, uint8_t(text[c]), kButtonInk);
    g_files.buttons.push_back({"font-" + std::to_string(i + 1), 1, y, w, h});
    y += kLinePx + 4;
  }
  left.buttons.insert(left.buttons.end(), g_files.buttons.begin(), g_files.buttons.end());
}

bool PressOnFolderFont(const machine::PointerEvent& e) {
  if (e.kind != machine::PointerEvent::Kind::Press || e.area != machine::PointerEvent::Area::Panel)
    return false;
  for (std::size_t i = 0; i < g_files.buttons.size(); ++i) {
    const machine::PanelButton& b = g_files.buttons[i];
    if (e.x >= b.x_px && e.x < b.x_px + b.width_px && e.y >= b.y_px && e.y < b.y_px + b.height_px) {
      g_files.pending_name = FontNameFor(g_files.fonts[i]);
      return !g_files.pending_name.empty();
    }
  }
  return false;
}

bool TakeDroppedFont(const std::string& path) {
  g_files.pending_name.clear();
  if (TakeDroppedWholeFont(path)) return true;  // opened whole after the menus' run
  const std::string file = FileNameOf(path);
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const bool in_here = !ec && std::filesystem::equivalent(folder.empty() ? "." : folder, here, ec);
  // A font file of the working folder itself is loaded as it is.
  if (in_here && EndsWithSet(file, false) && !FontNameFor(file).empty()) {
    g_files.pending_name = FontNameFor(file);
    return true;
  }
  if (g_formats.Import == nullptr) return Refuse(file, "kan ikke hentes her");
  std::string stem = file;
  if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, ".gz") == 0) stem.resize(stem.size() - 3);
  if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
    stem.resize(dot);
  if (stem.size() > 80) stem.resize(80);  // room for "-N.set" in a font name
  int lost = 0;
  rt::Utf8ToCp865(stem, &lost);  // a character cut in two is lost too
  if (stem.empty() || lost != 0 || stem[0] == '.') stem = "font";
  const std::string out = FreeSetName(stem);
  if (out.empty()) return Refuse(file, "kunne ikke f\xC3\xA5 et ledigt navn i mappen");
  if (const std::string why = g_formats.Import(path, out); !why.empty()) {
    std::filesystem::remove(out, ec);  // nothing half written is left
    return Refuse(file, RefusalOf(why));
  }
  g_files.pending_name = FontNameFor(out);
  SetFileStatus(file + " hentet som " + out);
  return !g_files.pending_name.empty();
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
