// Fonts out of the editor in other formats: the panel's export buttons write the font in memory
// beside its font file, through the formats the program hands the editor.
#include <filesystem>
#include <string>
#include <system_error>

#include "app/app.h"
#include "app/recovery.h"
#include "app/state.h"
#include "fontlib/fonts/fonts.h"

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

}  // namespace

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
  // An existing file is replaced only by a second press once the status line has said so.
  if (exists && e.Side.ArmedExport != out) {
    e.Side.ArmedExport = out;
    SetFileStatus(shown + " findes allerede: tryk igen for at erstatte den");
    UpdateHostWindow();
    return true;
  }
  e.Side.ArmedExport.clear();
  const std::string why = g_formats.Export(bytes, k->format, out);
  SetFileStatus(why.empty() ? "Eksporteret som " + shown : shown + " kunne ikke skrives");
  UpdateHostWindow();
  return true;
}

}  // namespace app
