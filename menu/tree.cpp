// The menu tree: roots, and attaching lists, fields, panels, forms and actions at hotkey paths.
#include <algorithm>
#include <new>

#include "graphics/display/errors.h"
#include "menu/menu.h"
#include "menu/internal.h"
#include "runtime/heap.h"

namespace menu {

namespace {

using gfx::ErrorCode;

struct Definition {
  int16_t x, y, count, height;
  void* data;
  rt::PString<19> path;
  uint8_t kind;
  ActionProc action;
};

// A list's items sit one level below the item it hangs on; the run records one path letter
// per level and one start column per bar item.
void CheckLimits(const Definition& d, int depth) {
  if (!IsListKind(d.kind)) return;
  if (depth >= kMaxDepth) gfx::LibraryError(ErrorCode::NoResources);
  if (d.kind == ItemKind::MenuBar && d.count > kMaxBarItems)
    gfx::LibraryError(ErrorCode::NoResources);
}

void Attach(MenuItem& item, const Definition& d) {
  item.Data = d.data;
  item.Kind = d.kind;
  item.Count = d.count;
  item.Height = d.height;
  item.X = d.x;
  item.Y = d.y;
  if (IsListKind(d.kind)) InitItems(static_cast<MenuItem*>(d.data), d.count, d.kind);
}

void LocateItem(MenuItem* list, int16_t n, const Definition& d) {
  MenuState& s = Menu();
  const std::size_t depth = std::size_t(s.MenuDepth);
  // Letters ran out on items that already hold something: redefinition is not supported.
  if (depth > d.path.size()) gfx::LibraryError(ErrorCode::NoHotkey);
  const uint8_t letter = d.path[depth];
  for (int16_t i = 0; i < n; ++i) {
    MenuItem& item = list[i];
    if (item.Hotkey != letter) continue;
    const bool last = depth == d.path.size();
    if (d.kind == ItemKind::Action) {
      if (last) {
        item.Action = d.action;
        return;
      }
      // An action further down a path whose item here has nothing attached has no item to go to.
      if (item.Data == nullptr) gfx::LibraryError(ErrorCode::NoHotkey);
    } else if (item.Data == nullptr) {
      CheckLimits(d, int(depth));
      Attach(item, d);
      return;
    }
    // Only lists can be walked into; a field's Data is the application's variable.
    if (!IsListKind(item.Kind)) gfx::LibraryError(ErrorCode::NoHotkey);
    ++s.MenuDepth;
    LocateItem(static_cast<MenuItem*>(item.Data), item.Count, d);
    return;
  }
  gfx::LibraryError(ErrorCode::NoHotkey);
}

void DefineItem(const Definition& d) {
  MenuState& s = Menu();
  if (s.CurrentMenu == nullptr) gfx::LibraryError(ErrorCode::NoMenuTree);
  MenuRoot& root = *s.CurrentMenu;
  if (d.path.empty()) {
    // The root has no Action of its own to set.
    if (d.kind == ItemKind::Action) gfx::LibraryError(ErrorCode::NoHotkey);
    CheckLimits(d, 0);
    root.Kind = d.kind;
    root.Count = d.count;
    root.Height = d.height;
    root.Items = d.data;
    if (IsListKind(d.kind)) InitItems(static_cast<MenuItem*>(d.data), d.count, d.kind);
    return;
  }
  // No top-level list to look the first letter up in.
  if (!IsListKind(root.Kind) || root.Items == nullptr) gfx::LibraryError(ErrorCode::NoHotkey);
  s.MenuDepth = 1;
  LocateItem(static_cast<MenuItem*>(root.Items), root.Count, d);
}

void Define(int16_t x, int16_t y, int16_t count, int16_t height, void* data,
            std::string_view path, uint8_t kind, ActionProc action = nullptr) {
  DefineItem(Definition{x, y, count, height, data, rt::PString<19>(path), kind, action});
}

}  // namespace

void InitItems(MenuItem* list, int16_t n, uint8_t kind) {
  if (list == nullptr) return;  // a list given as null attaches nothing: the item stays a leaf
  for (int16_t i = 1; i <= n; ++i) {
    MenuItem& item = list[i - 1];
    item.Count = 0;
    item.Kind = 0;
    item.Data = nullptr;
    item.Action = nullptr;
    if (kind == ItemKind::Form)
      item.Hotkey = uint8_t((47 + i) & 0xFF);  // '0', '1', ...
    else
      item.Hotkey = FoldCase(item.Hotkey);
  }
}

void CreateMenu(MenuRoot*& root, int16_t x, int16_t y, std::string_view title) {
  rt::PString<100> t(title);
  if (rt::MaxAvail() <= int32_t(sizeof(MenuRoot))) gfx::LibraryError(ErrorCode::OutOfMemory);
  root = new (rt::GetMem(sizeof(MenuRoot))) MenuRoot{};
  root->X = x;
  root->Y = y;
  root->Title = t;
  Menu().CurrentMenu = root;
}

void AddMenu(int16_t count, void* items, std::string_view path, uint8_t kind) {
  Define(0, 0, count, 0, items, path, kind);
}

void AddIntField(int16_t width, int16_t& value, std::string_view path) {
  Define(0, 0, width, 0, &value, path, ItemKind::IntegerField);
}

void AddStrField(int16_t width, rt::PString<100>& value, std::string_view path) {
  Define(0, 0, width, 0, &value, path, ItemKind::StringField);
}

void AddIntFieldAt(int16_t x, int16_t y, int16_t width, int16_t& value, std::string_view path) {
  Define(x, y, width, 0, &value, path, ItemKind::IntegerField);
}

void AddStrFieldAt(int16_t x, int16_t y, int16_t width, rt::PString<100>& value,
                   std::string_view path) {
  Define(x, y, width, 0, &value, path, ItemKind::StringField);
}

void AddTextPanel(int16_t x, int16_t y, int16_t width, int16_t height, const void* lines,
                  std::string_view path) {
  // The panel only reads its lines; Data is not const because other kinds write through it.
  Define(x, y, width, height, const_cast<void*>(lines), path, ItemKind::TextPanel);
}

void AddForm(int16_t x, int16_t y, int16_t n, std::string_view path) {
  // One item more than asked for, as the form's list always has; a negative n is no items.
  const int32_t items = std::max<int32_t>(n, 0) + 1;
  const int32_t bytes = items * int32_t(sizeof(MenuItem));
  if (bytes >= rt::MaxAvail()) gfx::LibraryError(ErrorCode::OutOfMemory);
  auto* list = static_cast<MenuItem*>(rt::GetMem(std::size_t(bytes)));
  for (int32_t i = 0; i < items; ++i) new (list + i) MenuItem{};
  Define(x, y, n, 0, list, path, ItemKind::Form);
}

void SetAction(ActionProc proc, std::string_view path) {
  Define(0, 0, 0, 0, nullptr, path, ItemKind::Action, proc);
}

}  // namespace menu
