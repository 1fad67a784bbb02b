// The font editor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app {

// The font formats beside the editor's own, which the program hands the editor (they are no
// layer of it): each gives "" on success, else the reason. Without them (null) the panel offers
// no exports and a file dropped on the window that is no .set file is refused.
struct FontFormats {
  // The font file `in` (a host path) of any format read, converted into a new .set at `out_set`.
  std::string (*Import)(const std::string& in, const std::string& out_set) = nullptr;
  // The font file bytes `set_bytes` written as `format` ("bdf", "psf", "otb", "hex", "yaff",
  // "png") to the host path `out`.
  std::string (*Export)(const std::vector<uint8_t>& set_bytes, const std::string& format,
                        const std::string& out) = nullptr;
};
void SetFontFormats(FontFormats formats);

// The whole program after the run-time's start: the console, the graphics library's unit start,
// the menu library's unit start and the editor's main body, which ends through "Afslut" (or a
// library error, a run-time error or Ctrl-Break). Run it with rt::RunProgram; both fontedit and
// fontedit-headless do.
void FontEditorBody();

}  // namespace app
