// fontedit in a web page: the font editor on the web page backend. The page (index.html) has
// set up the working folder (the bundled fonts, the user's fonts kept in the browser) and made
// it the current folder before this runs.
#include <emscripten.h>

#include "app/app.h"
#include "console/machine/web/web_machine.h"
#include "runtime/heap.h"
#include "runtime/system.h"

EM_JS(void, fontedit_page_ended, (int code), { Module.fonteditPage.ended(code); });

int main() {
  machine::WebMachine m;
  machine::Install(&m);
  rt::ResetHeap();
  const int code = rt::RunProgram(app::FontEditorBody);
  m.Refresh();  // the last picture: text mode, with the program's last words on it
  machine::Install(nullptr);
  fontedit_page_ended(code);
  return code;
}
