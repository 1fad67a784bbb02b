// The commands that act on the whole font or on the character as a unit: a new empty font from
// the form, saving, copy and paste of a character, and the sample text.
#include <algorithm>

#include "app/recovery.h"
#include "app/state.h"
#include "console/machine/bitrows.h"
#include "fontlib/fonts/fonts.h"
#include "fontlib/glyphs/glyphs.h"
#include "graphics/display/display.h"
#include "menu/menu.h"
#include "runtime/cp865.h"
#include "runtime/heap.h"

namespace app {
namespace {

// The form's values describe a font the editor can hold: a cell that fits the 36 x 36 grid, a
// range of codes within 0..255 in order, and a font file within the 16-bit Size.
bool NewFontValuesValid(const EditorState& e) {
  if (e.FormXBits < 1 || e.FormXBits > kGridSize) return false;
  if (e.FormYBits < 1 || e.FormYBits > kGridSize) return false;
  if (e.FormFrom < 0 || e.FormTo > 255 || e.FormFrom > e.FormTo) return false;
  int bytes_per_char = machine::RowBytesFor(e.FormXBits) * e.FormYBits;
  if (bytes_per_char > 255) return false;
  long size = long(e.FormTo - e.FormFrom + 1) * bytes_per_char + 7;
  return size <= 32767;
}

// With the new glyph block taken: whether the windows of a font of this size fit the heap once
// the old font's block and windows are given back. The SampleWindow lies over the InfoWindow,
// so closing it copies its image through a temporary of the same size: it counts twice. Each
// heap test wants a byte more than it takes.
bool WindowsFitAfterReplacing(uint8_t width, uint8_t height) {
  const font::FontEntry& old = font::Slot(kEditSlot);
  const int32_t freed = (old.Glyphs != nullptr ? old.BlockSize : 0) + HeldFontWindowBytes();
  int32_t sample = 0;
  const int32_t need = FontWindowBytes(width, height, sample) + sample + 16;
  return int64_t(rt::MemAvail()) + freed >= need;
}

// A press on a glyph of the panel ends the sample as Esc does; that character is shown once the
// sample window has given the screen under it back.
bool SamplePointer(const machine::PointerEvent& ev, void* /*context*/) {
  const int16_t code = PanelCodeAt(ev);
  if (code < 0) return false;
  Editor().PanelPick = code;
  menu::LastKey() = menu::kKeyEsc;
  menu::ExtendedKey() = menu::kExtended;
  return true;
}

}  // namespace

void NewFont() {
  EditorState& e = Editor();
  if (!NewFontValuesValid(e)) {
    ShowMessage("Ugyldige værdier for ny font"_cp);
    return;
  }
  font::SelectFont(kEditSlot);
  const auto width = static_cast<uint8_t>(e.FormXBits);
  const auto height = static_cast<uint8_t>(e.FormYBits);
  const auto first = static_cast<uint8_t>(e.FormFrom);
  const auto last = static_cast<uint8_t>(e.FormTo);
  const auto bytes_per_char = static_cast<uint8_t>(machine::RowBytesFor(width) * height);
  const auto size = static_cast<int16_t>((last - first + 1) * bytes_per_char + 7);
  // The new block first, and room for the windows of its size: when either cannot be had,
  // the old font stays as it was.
  uint16_t block_size = 0;
  uint8_t* block = font::AllocateGlyphBlock(size, bytes_per_char, block_size, /*may_fail=*/true,
                                            font::NeedsBlankGlyph(first, last));
  if (block && !WindowsFitAfterReplacing(width, height)) {
    font::FontEntry unused;
    unused.Glyphs = block;
    unused.BlockSize = block_size;
    font::ReleaseGlyphBlock(unused);
    block = nullptr;
  }
  if (!block) {
    ShowMessage("Ikke plads til ny font"_cp);
    return;
  }
  KeepBeforeReplacing("ny Font");
  e.FontName = e.FormName;
  font::FontEntry& slot = font::Slot(kEditSlot);
  font::ReleaseGlyphBlock(slot);
  slot.Width = width;
  slot.Height = height;
  slot.FirstChar = first;
  slot.LastChar = last;
  slot.BytesPerChar = bytes_per_char;
  slot.Size = size;
  slot.Glyphs = block;
  slot.BlockSize = block_size;
  e.LoadedName = e.FontName;
  OpenFont(false);
}

namespace {

// Whether the font in slot 1 may be saved under the file name: a name of a file (SaveFont
// refuses the others), and the system font's file only for a font that can be the system font,
// since every start reads it and stops without it.
bool MaySaveAs(const std::string& file) {
  if (file.empty()) return false;
  return !font::IsSystemFontFile(font::FontFilePath(file)) ||
         font::IsSystemFontShape(font::Slot(kEditSlot));
}

}  // namespace

void SaveCurrentFont() {
  EditorState& e = Editor();
  const std::string file = font::FontFileName(e.FontName.view());
  e.SaveFailed = true;
  if (MaySaveAs(file)) font::SaveFont(kEditSlot, file, e.SaveFailed);
  font::SelectFont(kEditSlot);
  ReportSaved(file, !e.SaveFailed);
  if (e.SaveFailed) {
    UpdateHostWindow();
    ShowMessage("Fonten kunne ikke gemmes"_cp);
    return;
  }
  // The font in memory is now the one in that file.
  e.LoadedName = e.FontName;
  ResetBaseline();
  UpdateHostWindow();
}

void CopyCharacter() {
  EditorState& e = Editor();
  std::copy(&e.EditGrid[0][0], &e.EditGrid[0][0] + sizeof(Grid), &e.Clipboard[0][0]);
}

void PasteCharacter() {
  EditorState& e = Editor();
  BeginChange(e.CurChar);
  std::copy(&e.Clipboard[0][0], &e.Clipboard[0][0] + sizeof(Grid), &e.EditGrid[0][0]);
  PackGlyph(e.CurChar);
  EndChange();
  ShowCharacter();
}

void ShowSample() {
  EditorState& e = Editor();
  font::SelectFont(kEditSlot);
  gfx::OpenWindow(e.SampleWindow);
  font::DrawFontText(8.0, 8.0, e.SampleText);
  e.PanelPick = -1;
  SetWaiting(Waiting::Sample);
  do {
    menu::GetKeyOrPointer(SamplePointer);
  } while (menu::LastKey() != menu::kKeyEnter && menu::LastKey() != menu::kKeyEsc);
  gfx::CloseWindow(e.SampleWindow);
  if (e.PanelPick >= 0) {
    font::SelectFont(kEditSlot);
    e.CurChar = e.PanelPick;
    e.PanelPick = -1;
    ShowCharacter();
  }
}

void ShowMessage(std::string_view text) {
  constexpr auto kPress = "Tryk en taste"_cp;
  const gfx::DisplayState& d = gfx::Display();
  text = text.substr(0, static_cast<std::size_t>(std::max(1, d.MaxCol - 5)));
  // Interior: a blank column either side of the longer line; the box frame around it.
  int16_t width = static_cast<int16_t>(std::max(text.size(), kPress.view().size()) + 4);
  int16_t c1 = static_cast<int16_t>((d.MaxCol + 1 - width) / 2);
  int16_t r1 = static_cast<int16_t>((d.MaxRow + 1 - 4) / 2);
  gfx::WindowPtr box = nullptr;
  gfx::DefineWindow(box, c1, int16_t(c1 + width - 1), r1, int16_t(r1 + 3));
  gfx::SetWindowOptions(box, gfx::kOptionBoxFrame | gfx::kOptionDropImage);
  gfx::OpenWindow(box);
  gfx::WriteText(1, 0, text);
  gfx::WriteText(1, 1, kPress);
  SetWaiting(Waiting::Message);
  menu::GetKey();
  gfx::DisposeWindow(box);
}

}  // namespace app
