// The font editor.
#pragma once

namespace app {

// The whole program after the run-time's start: the console, the graphics library's unit start,
// the menu library's unit start and the editor's main body, which ends through "Afslut" (or a
// library error, a run-time error or Ctrl-Break). Run it with rt::RunProgram; both fontedit and
// fontedit-headless do.
void FontEditorBody();

}  // namespace app
