// The two fonts that come with the editor, 8x8font.SET and normal.set: where the installed (or
// built) programs find them, --init, which copies them into the current folder, and the hint
// that names --init when the program stopped because one of them is not there.
//
// The programs read their fonts from the current folder only. The bundled copies lie in
// share/fontedit/ beside the programs' bin/ (PREFIX/bin and PREFIX/share/fontedit after
// `cmake --install`), and in the build folder's own share/fontedit/.
#pragma once

#include <cstdio>
#include <string>

namespace bundled {

inline constexpr const char* kFontNames[2] = {"8x8font.SET", "normal.set"};

// The folder that holds both bundled fonts, looked for relative to the running program;
// empty when there is none.
std::string FontFolder();

// Copies each bundled font that the current folder lacks into it; a font already there is
// kept as it is. Reports each file on `out` and failures on standard error, prefixed with
// `program`. Returns the exit status: 0 when both fonts are in the folder afterwards, else 1.
int InitCurrentFolder(const char* program, std::FILE* out);

// After a run that ended with `status`: when it is 1 (the program stopped on a library error)
// and a bundled font is missing in the current folder, one line on standard error naming the
// missing files and "`program` --init".
void HintMissingFonts(const char* program, int status);

}  // namespace bundled
