// The two fonts that come with the editor, 8x8font.SET and normal.set: where the installed (or
// built) programs find them, --init, which copies them into the current folder, and the hint
// that names --init when the program stopped because one of them is not there.
//
// The programs read their fonts from the current folder only. The bundled copies lie in
// share/fontedit/ beside the programs' bin/ (PREFIX/bin and PREFIX/share/fontedit after
// `cmake --install`), and in the build folder's own share/fontedit/.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bundled {

inline constexpr const char* kFontNames[2] = {"8x8font.SET", "normal.set"};

// The folder that holds both bundled fonts, looked for relative to the running program;
// empty when there is none.
std::string FontFolder();

// Copies each bundled font that the current folder lacks into it; a font already there that
// loads (the system font's file: a font of the system font's shape) is kept as it is. One there
// that does not load is named on standard error with the reason; with `replace` it is kept as
// NAME.bak (a NAME.bak already there is never overwritten: the font is then left as it is) and
// the bundled one copied in its place. Reports each file on `out` and failures on standard
// error, prefixed with `program`. Returns the exit status: 0 when both fonts are in the folder
// and load afterwards, else 1.
int InitCurrentFolder(const char* program, std::FILE* out, bool replace = false);

// Why the bundled font `name` in the current folder would stop the program's start, or "" when
// it loads. A missing file is "missing".
std::string WhyNotLoading(const char* name);

// After a run that ended with `status`: when it is 1 (the program stopped on a library error)
// and a bundled font in the current folder is missing or does not load, one line on standard
// error naming those files and "`program` --init" (with --replace for one that does not load).
void HintMissingFonts(const char* program, int status);

// The font formats the editor reaches through its programs (the formats library, as
// fontedit-font uses it). Each gives "" on success, else the reason in English.
// The font file `in` of any format fontedit-font reads, converted into the editor's font file
// `out_set`, as `fontedit-font convert IN OUT.set` would write it.
std::string ImportFont(const std::string& in, const std::string& out_set);
// The export of the editor's font file to another format is formats::WriteSetBytesAs.

}  // namespace bundled
