// Undo and redo of the changes to slot 1's glyphs: each step keeps the bytes of one glyph
// before and after the change, in host memory (the history is not part of the system's heap).
#include <algorithm>
#include <span>
#include <vector>

#include "app/state.h"
#include "fontlib/fonts/fonts.h"
#include "graphics/draw/graphics.h"

namespace app {
namespace {

// Far beyond any session's edits; the oldest steps go first past it.
constexpr std::size_t kMaxSteps = 100000;

// The bytes of glyph `ch` in slot 1's block, or an empty span when it has none.
std::span<uint8_t> GlyphBytes(int16_t ch) {
  font::FontEntry& f = font::Slot(kEditSlot);
  if (f.Glyphs == nullptr || ch < f.FirstChar || ch > f.LastChar) return {};
  const std::size_t at = std::size_t(ch - f.FirstChar) * f.BytesPerChar;
  if (at + f.BytesPerChar > GlyphDataBytes(f)) return {};
  return {f.Glyphs + at, f.BytesPerChar};
}

std::vector<uint8_t> Copy(int16_t ch) {
  const std::span<uint8_t> b = GlyphBytes(ch);
  return {b.begin(), b.end()};
}

// Writes `bytes` back into glyph `ch` and shows that character in the editor.
void Restore(int16_t ch, const std::vector<uint8_t>& bytes) {
  const std::span<uint8_t> b = GlyphBytes(ch);
  if (b.size() != bytes.size()) return;
  std::copy(bytes.begin(), bytes.end(), b.begin());
  Editor().CurChar = ch;
  ShowCharacter();
}

}  // namespace

void ClearHistory() {
  Editor().History = UndoHistory{};
}

void BeginChange(int16_t ch) {
  UndoHistory& h = Editor().History;
  if (h.Open) EndChange();
  h.Pending = UndoStep{ch, Copy(ch), {}};
  h.Open = true;
}

void EndChange() {
  UndoHistory& h = Editor().History;
  if (!h.Open) return;
  h.Open = false;
  UndoStep& s = h.Pending;
  s.After = Copy(s.Char);
  if (s.After == s.Before) return;  // nothing changed: no step
  if (h.Done.size() >= kMaxSteps) h.Done.erase(h.Done.begin());
  h.Done.push_back(std::move(s));
  h.Undone.clear();
}

bool Undo() {
  UndoHistory& h = Editor().History;
  EndChange();
  if (h.Done.empty()) return false;
  UndoStep s = std::move(h.Done.back());
  h.Done.pop_back();
  Restore(s.Char, s.Before);
  h.Undone.push_back(std::move(s));
  return true;
}

bool Redo() {
  UndoHistory& h = Editor().History;
  EndChange();
  if (h.Undone.empty()) return false;
  UndoStep s = std::move(h.Undone.back());
  h.Undone.pop_back();
  Restore(s.Char, s.After);
  h.Done.push_back(std::move(s));
  return true;
}

}  // namespace app
