// fontedit in a web page: the font editor on the web page backend. The page (index.html) has
// set up the working folder (the bundled fonts, the user's fonts kept in the browser) and made
// it the current folder before this runs.
//
// The page's other calls into the program: the rules a font the user opens must pass before it
// goes into the folder, the same rules the desktop programs apply (the formats' size caps, the
// editor's font file, the system font's shape), and a font of the folder opened whole
// (app/pages.h). The page words the outcome itself.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/pages.h"
#include "app/recovery.h"
#include "console/machine/web/web_machine.h"
#include "fontlib/fonts/fonts.h"
#include "formats/encoding.h"
#include "formats/files.h"
#include "formats/formats.h"
#include "formats/set.h"
#include "runtime/cp865.h"
#include "runtime/heap.h"
#include "runtime/system.h"

EM_JS(void, fontedit_page_ended, (int code), { Module.fonteditPage.ended(code); });

namespace {

// What became of a font the user opened; page.js has the same numbers (IMPORT_*).
enum class Import : int {
  Ready = 0,          // the .set is ready to go into the folder
  UnknownFormat = 1,  // no font format has the file's extension
  TooLarge = 2,       // larger than the format's cap
  Damaged = 3,        // not a font of its format (where: the line or byte of the fault)
  NotHoldable = 4,    // a font, but not one the editor can hold
  NotSystemFont = 5,  // not of the system font's shape, under the system font's name
  BadName = 6,        // a name the editor cannot type or hold
};

struct ImportState {
  long where = -1;  // the line, or byte offset, of a Damaged file's fault; -1: none
  bool where_is_offset = false;
  std::string detail;    // the formats library's own words, for the console
  std::string warnings;  // of a conversion that succeeded, a line each
};
ImportState g_import;

// The formats library words a font it read but the editor cannot hold so.
constexpr std::string_view kNotHoldable = "the editor cannot hold this font";

// Whether the editor can name the file: a name of code page 865 that its fields hold.
bool NameTheEditorTakes(const std::string& name) {
  int lost = 0;
  const std::string cp = rt::Utf8ToCp865(name, &lost);
  return !name.empty() && lost == 0 && rt::Cp865ToUtf8(cp, /*symbols=*/false) == name &&
         cp.size() <= std::size_t(font::kMaxNameLength) && cp.find('/') == std::string::npos;
}

// The rule "Gem font" keeps: the system font's file takes only a font of the system font's
// shape, since every start reads it and stops without it.
bool MayStoreAs(const formats::Font& f, const std::string& target) {
  if (!font::IsSystemFontFile(target)) return true;
  font::FontEntry e;
  e.Size = int16_t(7 + f.Glyphs.size());  // ReadSet checked it against the header's
  e.FirstChar = uint8_t(f.First);
  e.LastChar = uint8_t(f.Last);
  e.Width = uint8_t(f.Width);
  e.Height = uint8_t(f.Height);
  e.BytesPerChar = uint8_t(f.BytesPerChar());
  e.Glyphs = const_cast<uint8_t*>(f.Glyphs.data());  // looked at, never written
  return font::IsSystemFontShape(e);
}

Import ImportFont(const std::string& in, const std::string& target, const std::string& out) {
  const formats::Format* format = formats::FormatFromPath(in);
  if (!format) return Import::UnknownFormat;
  if (!NameTheEditorTakes(target.substr(target.rfind('/') + 1))) return Import::BadName;
  struct stat st {};
  if (::stat(in.c_str(), &st) != 0) return Import::Damaged;
  if (std::uintmax_t(st.st_size) > format->max_input_bytes) return Import::TooLarge;
  try {
    const std::size_t set_cap = formats::kSetFormat.max_input_bytes;
    if (format == &formats::kSetFormat) {
      // Kept as it is, once its bytes are a font the editor loads.
      const std::vector<uint8_t> bytes = formats::ReadFileBytes(in, set_cap);
      formats::ReadSet(bytes, in);
      formats::WriteFileBytes(
          out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } else {
      // Converted as `fontedit-font convert IN OUT.set` converts.
      formats::Report report;
      const formats::Font font = formats::ReadFont(in, *format, {}, report);
      formats::Options write_opt;
      write_opt.encoding = report.encoding;
      formats::WriteFont(font, out, formats::kSetFormat, write_opt, report);
      for (const std::string& w : report.warnings)
        g_import.warnings += (g_import.warnings.empty() ? "" : "\n") + w;
    }
    if (!MayStoreAs(formats::ReadSet(formats::ReadFileBytes(out, set_cap), out), target))
      return Import::NotSystemFont;
    return Import::Ready;
  } catch (const formats::Error& e) {
    g_import.detail = e.what();
    if (e.what_wrong.starts_with(kNotHoldable)) return Import::NotHoldable;
    g_import.where = e.where;
    g_import.where_is_offset = e.is_offset;
    return Import::Damaged;
  } catch (const std::exception& e) {
    g_import.detail = e.what();
    return Import::Damaged;
  }
}

}  // namespace

extern "C" {

// A font file of the working folder dropped on the page (the page has converted it there): the
// editor loads it as "Hent font" does.
EMSCRIPTEN_KEEPALIVE void fontedit_drop(const char* path) {
  if (machine::HasMachine()) machine::TheMachine().EnqueueDrop(machine::PointerEvent{}, path);
}

// A font file of the working folder (`path`, in its own format, unpacked) opened whole: read now
// and handed to the editor as a drop, which opens its first page that fits once the menus' run
// is over. Ready, or Damaged with the formats library's words in fontedit_import_text(0).
EMSCRIPTEN_KEEPALIVE int fontedit_open_whole(const char* path) {
  g_import = ImportState{};
  if (!app::SetWholeFont(path, g_import.detail)) return int(Import::Damaged);
  if (machine::HasMachine()) machine::TheMachine().EnqueueDrop(machine::PointerEvent{}, path);
  return int(Import::Ready);
}

// Whether a font opened whole holds changes not written back to its file.
EMSCRIPTEN_KEEPALIVE int fontedit_whole_unwritten() {
  return app::WholeFontUnwritten() ? 1 : 0;
}

// The most bytes a font file of this name may have (by its extension, as the desktop tools
// read it); 0 when the name is of no font format.
EMSCRIPTEN_KEEPALIVE double fontedit_input_cap(const char* name) {
  const formats::Format* format = formats::FormatFromPath(name);
  return format ? double(format->max_input_bytes) : 0;
}

// The file picker's accept list: every extension of the formats library's table, gzipped ones
// too; the editor's own in capitals as well, as the system font 8x8font.SET is named.
EMSCRIPTEN_KEEPALIVE const char* fontedit_font_accept() {
  static const std::string accept = [] {
    std::string list;
    for (const formats::Format* f : formats::Formats())
      for (std::string_view e : f->extensions) {
        list += (list.empty() ? "." : ",.") + std::string(e);
        if (f == &formats::kSetFormat) {
          list += ",.";
          for (char c : e) list += char(std::toupper(static_cast<unsigned char>(c)));
        }
      }
    return list + ",.gz";
  }();
  return accept.c_str();
}

// A font file the user opened (`in`, uncompressed, its name the user's), checked for the
// folder's file `target` and written as a .set to `out`. One of Import; the details are
// fontedit_import_where() and fontedit_import_text().
EMSCRIPTEN_KEEPALIVE int fontedit_import_font(const char* in, const char* target, const char* out) {
  g_import = ImportState{};
  return int(ImportFont(in, target, out));
}

// The line (or byte offset, with is_offset) of a damaged file's fault; -1 when not known.
EMSCRIPTEN_KEEPALIVE double fontedit_import_where() {
  return double(g_import.where);
}
EMSCRIPTEN_KEEPALIVE int fontedit_import_where_is_offset() {
  return g_import.where_is_offset;
}

// 0: the formats library's words on the fault; 1: the warnings of a conversion, a line each.
EMSCRIPTEN_KEEPALIVE const char* fontedit_import_text(int which) {
  return (which == 0 ? g_import.detail : g_import.warnings).c_str();
}

}  // extern "C"

int main() {
  // emscripten starts with a umask that takes every permission bit away, so a new font file
  // would be unreadable; a desktop session's usual mask.
  ::umask(022);
  machine::WebMachine m;
  machine::Install(&m);
  // Recovery copies in a folder of the working folder, so IndexedDB keeps them with the fonts;
  // the page lists only the folder's files, not this folder.
  char here[4096];
  app::SetRecoveryFolder(std::string(::getcwd(here, sizeof here) ? here : "/fonts") + "/.recovery");
  // Dropped fonts arrive converted by the page, so the editor needs no reader of its own here.
  app::SetFontFormats({nullptr, formats::WriteSetBytesAs});
  rt::ResetHeap();
  const int code = rt::RunProgram(app::FontEditorBody);
  m.Refresh();  // the last picture: text mode, with the program's last words on it
  machine::Install(nullptr);
  fontedit_page_ended(code);
  return code;
}
