// Shared by the menu library's own files: limits of a run and the tree's character rules.
#pragma once

#include <cstdint>

#include "menu/menu.h"

namespace menu {

// A run records one path letter per level and one start column per menu bar item.
inline constexpr int kMaxDepth = 8;
inline constexpr int kMaxBarItems = 8;

constexpr bool IsListKind(uint8_t kind) {
  return kind == ItemKind::MenuBar || kind == ItemKind::PullDown || kind == ItemKind::Form;
}

// 'a'..'z', '{', '|', '}' to 'A'..'Z', '[', '\', ']': the 7-bit Danish letters fold too.
constexpr uint8_t FoldCase(uint8_t ch) { return ch >= 97 && ch <= 125 ? uint8_t(ch - 32) : ch; }

// Clears what the library writes in the first n items of a list and folds their hotkeys, or,
// for a form, numbers them '0', '1', ...
void InitItems(MenuItem* list, int16_t n, uint8_t kind);

}  // namespace menu
