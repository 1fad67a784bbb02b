// fontedit in a web page: the font editor on the web page backend. The page (index.html) has
// set up the working folder (the bundled fonts, the user's fonts kept in the browser) and made
// it the current folder before this runs.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <exception>
#include <string>

#include "app/app.h"
#include "app/recovery.h"
#include "console/machine/web/web_machine.h"
#include "formats/formats.h"
#include "formats/set.h"
#include "runtime/heap.h"
#include "runtime/system.h"

EM_JS(void, fontedit_page_ended, (int code), { Module.fonteditPage.ended(code); });

namespace {
std::string g_convert_message;
}  // namespace

extern "C" {

// A font file the user opened, of any format fontedit-font reads, written as a .set font:
// converted as `fontedit-font convert IN OUT.set` converts. 1 on success; the message (the
// error, or the warnings of a conversion that succeeded) is fontedit_convert_message().
EMSCRIPTEN_KEEPALIVE int fontedit_convert_font(const char* in, const char* out) {
  g_convert_message.clear();
  const formats::Format* format = formats::FormatFromPath(in);
  if (!format) {
    g_convert_message = "not a font format fontedit-font reads (told by the file's extension)";
    return 0;
  }
  try {
    formats::Report report;
    const formats::Font font = formats::ReadFont(in, *format, {}, report);
    formats::Options write_opt;
    write_opt.encoding = report.encoding;
    formats::WriteFont(font, out, formats::kSetFormat, write_opt, report);
    for (const std::string& w : report.warnings)
      g_convert_message += (g_convert_message.empty() ? "" : "; ") + w;
    return 1;
  } catch (const std::exception& e) {
    g_convert_message = e.what();
    return 0;
  }
}

EMSCRIPTEN_KEEPALIVE const char* fontedit_convert_message() {
  return g_convert_message.c_str();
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
  rt::ResetHeap();
  const int code = rt::RunProgram(app::FontEditorBody);
  m.Refresh();  // the last picture: text mode, with the program's last words on it
  machine::Install(nullptr);
  fontedit_page_ended(code);
  return code;
}
