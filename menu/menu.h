// The menu library: the key reader and one-line editor, the menu tree, and its run.
//
// Keys. Every interactive screen reads keys through GetKey, which leaves the key in LastKey()
// and says in ExtendedKey() whether it is a plain character (0) or an extended code
// (kExtended): a key the keyboard delivers as 0 and a scan code, or a control character 0..31.
// The codes are the machine's (console/machine/keys.h); kKey* names those the library and the
// editor act on. The cursor keys' control-key equivalents are folded into the cursor codes
// (ControlKeyMap), so Ctrl-S arrives as Left. Enter, Esc, Tab and Backspace are always
// extended, as their control characters.
//
// The line editor. EditLine edits a text of up to 100 characters in place at a cell of the
// current window, scrolling it sideways when it is wider than the window, until a key of the
// caller's terminator set (tested on the code alone) or an extended key it has no use for.
//
// The tree. The application describes its dialogue once, at start-up:
//
//   MenuRoot* root;
//   menu::CreateMenu(root, 0, 0, title);          // the root becomes CurrentMenu()
//   menu::AddMenu(4, bar, "", ItemKind::MenuBar); // the top-level list: empty path
//   menu::AddMenu(3, file_menu, "F", ItemKind::PullDown);
//   menu::AddStrField(20, font_name, "FN");       // a field on item N under F
//   menu::AddForm(10, 5, 7, "FF");                // a form of items '0'..'6'
//   menu::AddTextPanel(0, 0, 30, 6, lines, "FF0"); //  item '0' gives the form's size
//   menu::SetAction(&Check, "FN");
//
// then calls RunMenu() in its main loop and dispatches on MenuChoice() (the hotkey path of
// the item chosen, "FH") and LastKey(). Items are addressed by hotkey paths: the hotkeys that
// lead from the top-level list to the item. Hotkeys are kept folded to upper case ('a'..'z',
// '{', '|', '}' become 'A'..'Z', '[', '\', ']'); path letters are compared exactly, so paths
// are written in upper case. Every prefix of a path must be defined before the path.
//
// Ownership: the application's item lists and variables are pointed into for the whole
// program and must stay where they are; the library owns the roots and the forms' item lists
// and never frees them.
//
// Units: X and Y of roots, menus and forms are screen cells (column, row from the top); X and
// Y of a form's items are cells inside the form's window. Field widths count characters.
//
// Limits: a tree may be at most 8 levels deep and a menu bar may hold at most 8 items (the
// run records one path letter per level and one start column per bar item); a definition
// beyond either is refused with LibraryError 2.
//
// Failures are fatal, through gfx::LibraryError: 9 a definition or run without a root;
// 5 a path letter that no item of its list has, and a path that leads nowhere a definition
// can go (through a field, past a leaf for an action, an action on the empty path, or one
// that ends on an item already holding something); 8 too little memory; 2 the limits above.
//
// Pointer: while a menu bar or pull-down waits, a press on one of its captions acts as the
// item's hotkey, and a press on a caption of the menu bar under an open pull-down closes the
// pull-down and acts as that caption's hotkey; other presses go to the PointerHook. While a
// form waits, a press on one of its fields or text panels enters that item (leaving the field
// being edited as Tab does); a press on the text panel being entered acts as Enter, and so does
// a press on a text panel that is entered by it.
//
// Forms: the items from '1' on are entered in turn (Down and Enter to the next, Up to the
// previous, Tab the same again, wrapping between the last and '1'); an item with nothing
// attached is passed over in the direction of the last move; a form with no item to enter
// shows its text until Enter or Esc. Esc, or Enter on a text panel, ends the form and the run.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "console/machine/keys.h"
#include "runtime/pstring.h"

namespace machine {
struct PointerEvent;
}

namespace menu {

// ---- Key codes ----

// A set of key codes, one bit per code.
using KeySet = std::bitset<256>;
KeySet MakeKeySet(std::initializer_list<uint8_t> codes);

// Extended codes (ExtendedKey() == kExtended): the machine's names for them
// (console/machine/keys.h), a control character or a scan code.
inline constexpr uint8_t kKeyBackspace = machine::kCharBackspace;
inline constexpr uint8_t kKeyTab = machine::kCharTab;
inline constexpr uint8_t kKeyEnter = machine::kCharEnter;
inline constexpr uint8_t kKeyCtrlY = machine::kCharCtrlY;
inline constexpr uint8_t kKeyCtrlZ = machine::kCharCtrlZ;
inline constexpr uint8_t kKeyEsc = machine::kCharEsc;
inline constexpr uint8_t kKeyF1 = machine::kScanF1;
inline constexpr uint8_t kKeyF2 = machine::kScanF2;
inline constexpr uint8_t kKeyF3 = machine::kScanF3;
inline constexpr uint8_t kKeyF4 = machine::kScanF4;
inline constexpr uint8_t kKeyF5 = machine::kScanF5;
inline constexpr uint8_t kKeyHome = machine::kScanHome;
inline constexpr uint8_t kKeyUp = machine::kScanUp;
inline constexpr uint8_t kKeyPgUp = machine::kScanPgUp;
inline constexpr uint8_t kKeyLeft = machine::kScanLeft;
inline constexpr uint8_t kKeyRight = machine::kScanRight;
inline constexpr uint8_t kKeyEnd = machine::kScanEnd;
inline constexpr uint8_t kKeyDown = machine::kScanDown;
inline constexpr uint8_t kKeyPgDn = machine::kScanPgDn;
inline constexpr uint8_t kKeyIns = machine::kScanIns;
inline constexpr uint8_t kKeyDel = machine::kScanDel;
// The value of ExtendedKey() for an extended code.
inline constexpr uint8_t kExtended = 27;

// The extended code each control character 0..31 arrives as: the cursor keys' WordStar
// equivalents are folded into the cursor codes, every other control character keeps its code.
inline constexpr std::array<uint8_t, 32> ControlKeyMap = [] {
  std::array<uint8_t, 32> m{};
  for (int i = 0; i < 32; ++i) m[i] = uint8_t(i);
  using machine::CtrlChar;
  m[CtrlChar('A')] = kKeyHome;
  m[CtrlChar('C')] = kKeyPgDn;
  m[CtrlChar('D')] = kKeyRight;
  m[CtrlChar('E')] = kKeyUp;
  m[CtrlChar('F')] = kKeyEnd;
  m[CtrlChar('G')] = kKeyDel;
  m[CtrlChar('R')] = kKeyPgUp;
  m[CtrlChar('S')] = kKeyLeft;
  m[CtrlChar('V')] = kKeyIns;
  m[CtrlChar('X')] = kKeyDown;
  return m;
}();

// ---- The tree ----

// What an item has attached (MenuItem::Kind). 0: nothing (the item is a leaf).
namespace ItemKind {
inline constexpr uint8_t MenuBar = 1;       // Data: item list, side by side; Count: items
inline constexpr uint8_t PullDown = 2;      // Data: item list, one per line; Count: items
inline constexpr uint8_t RealField = 3;     // Data: double; Count: width; Height: decimals
inline constexpr uint8_t StringField = 4;   // Data: rt::PString<100>; Count: width
inline constexpr uint8_t IntegerField = 5;  // Data: int16_t; Count: width
inline constexpr uint8_t Switch = 6;        // Data: uint8_t, 0 = false; Count: width
inline constexpr uint8_t TextPanel = 7;     // Data: Height lines of Count + 1 bytes, each a
                                            // length-prefixed text; Count: width
inline constexpr uint8_t Form = 8;          // Data: item list made by AddForm; Count: items
inline constexpr uint8_t Action = 9;        // only while defining: SetAction
}  // namespace ItemKind

using ActionProc = void (*)();

// One entry of an item list. The application fills Hotkey and Caption of its static lists;
// the library writes the rest when the list is attached.
struct MenuItem {
  uint8_t Hotkey = ' ';
  rt::PString<19> Caption;
  int16_t Count = 0;   // items of an attached list, or the width of a field or panel
  int16_t Height = 0;  // lines of a text panel, decimals of a real field, else 0
  int16_t X = 0;       // column in a form's window; for a form item, the form's screen column
  int16_t Y = 0;       // row likewise
  uint8_t Kind = 0;    // ItemKind of Data, 0 while nothing is attached
  void* Data = nullptr;
  ActionProc Action = nullptr;  // run when the item's level ends
};

// An item for a static list: Item('F', "Filer"_cp).
constexpr MenuItem Item(uint8_t hotkey, std::string_view caption) {
  MenuItem m;
  m.Hotkey = hotkey;
  m.Caption = caption;
  return m;
}

struct MenuRoot {
  void* Items = nullptr;  // what the empty path attached: normally the top-level item list
  int16_t X = 0;          // screen column and row of the top-level menu
  int16_t Y = 0;
  int16_t Count = 0;
  int16_t Height = 0;
  uint8_t Kind = 0;
  rt::PString<100> Title;      // title of the top-level window
  int16_t WindowDrawMode = 0;  // DrawMode and FillByte of every menu window
  int16_t WindowFillByte = 255;
  int16_t AttrFore = 0;  // colour entry 2, the text-mode attribute of menu windows
  int16_t AttrBack = 7;
};

// ---- Pointer and window ----

// What a pointer event means to the screen that waits for a key. True when it stands for a
// key, which the handler has put in LastKey() and ExtendedKey(): the wait ends as if that key
// had been typed. False: the event was used up, or means nothing there, and the wait goes on.
// `context` is what the wait was given with the handler (null for none).
using PointerProc = bool (*)(const machine::PointerEvent& event, void* context);
// Run inside any key wait when the host window asks to close; it may end the program, or
// return, and the wait goes on.
using CloseProc = void (*)();
// What a wait of the menu library waits in, told to the application before each wait (so a host
// can say which keys work there): a menu level with the hotkeys of its items in order, a field
// alone, a field, switch or "OK" of a form, or a form that only shows its text.
enum class WaitKind : uint8_t { Menu, Field, Form };
using WaitProc = void (*)(WaitKind kind, std::string_view hotkeys);

// ---- Module state ----

struct MenuState {
  uint8_t LastKey = 0;
  uint8_t ExtendedKey = 0;
  rt::PString<19> MenuChoice;  // path of the last choice of a RunMenu, empty for none
  bool MenuDone = false;       // an Action may set it to end the run
  int16_t MenuDepth = 0;       // letters of the path leading to the level running now
  int16_t ConvError = 0;       // 0, or the 1-based position where a number was bad
  MenuRoot* CurrentMenu = nullptr;
  // Set by the application: the close handler of every key wait (null: a close request is
  // ignored), and the pointer events the menu run has no use for while it waits at a menu bar
  // or pull-down (null: they do nothing). The hook may set MenuDone() to end the run.
  CloseProc CloseHandler = nullptr;
  PointerProc PointerHook = nullptr;
  // Told before each wait of a menu level, a field and a form (null: nobody is told).
  WaitProc WaitHook = nullptr;
  // The pointer handler of EditLine's key wait and its context; a form sets them while it
  // runs its fields.
  PointerProc LinePointer = nullptr;
  void* LineContext = nullptr;
};
MenuState& Menu();

inline uint8_t& LastKey() {
  return Menu().LastKey;
}
inline uint8_t& ExtendedKey() {
  return Menu().ExtendedKey;
}
inline rt::PString<19>& MenuChoice() {
  return Menu().MenuChoice;
}
inline bool& MenuDone() {
  return Menu().MenuDone;
}
inline int16_t& MenuDepth() {
  return Menu().MenuDepth;
}
inline int16_t& ConvError() {
  return Menu().ConvError;
}
inline MenuRoot*& CurrentMenu() {
  return Menu().CurrentMenu;
}

// The unit start, run once before the application's code: no tree yet.
void MenuUnitInit();
// Puts the whole module state back to its start (tests). Roots already made are not freed.
void ResetMenu();

// ---- Keys and the line editor ----

// Waits for one key and sets LastKey() and ExtendedKey(). Pointer events on the way do
// nothing; a close request runs the close handler.
void GetKey();
// The same, with pointer events handed to `handler` with `context` (null: they do nothing).
void GetKeyOrPointer(PointerProc handler, void* context = nullptr);

// Edits `text` at column x, row y of the current window until a key in `terminators` (its
// code alone is tested), or an extended key the editor has no use for (Up, Down, PgUp, PgDn,
// Tab, Enter, Esc, F2..F10, ...). `pos` is the cursor's column in the field, in and out.
// Characters are accepted while the cursor stands at most `max_len` characters into the text,
// so the text can reach max_len + 1 characters (never more than 100). `changed` is set by
// every change and never cleared; `insert_mode` is toggled by Ins. F1 shows the help window
// until a key is pressed. On return LastKey() and ExtendedKey() hold the ending key.
void EditLine(rt::PString<100>& text, KeySet terminators, int16_t& pos, int16_t x, int16_t y,
              int16_t max_len, bool& changed, bool& insert_mode);

// Places the text cursor at column, row (0-based) of the current window.
void GotoWindowXY(int16_t column, int16_t row);

// ---- Defining the tree ----

// Makes a root at screen column x, row y, with the top-level window's title; it becomes
// CurrentMenu(). Several roots may be made; the last one is current.
void CreateMenu(MenuRoot*& root, int16_t x, int16_t y, std::string_view title);
// Attaches `items` (count of them) at `path` as a MenuBar or PullDown. With kind RealField or
// Switch, `items` is the variable instead and count the field width (0 decimals).
void AddMenu(int16_t count, void* items, std::string_view path, uint8_t kind);
void AddIntField(int16_t width, int16_t& value, std::string_view path);
void AddStrField(int16_t width, rt::PString<100>& value, std::string_view path);
// The same at column x, row y of a form's window.
void AddIntFieldAt(int16_t x, int16_t y, int16_t width, int16_t& value, std::string_view path);
void AddStrFieldAt(int16_t x, int16_t y, int16_t width, rt::PString<100>& value,
                   std::string_view path);
// `lines`: height texts of width + 1 bytes each (length byte, then up to width characters).
// The panel only reads them.
void AddTextPanel(int16_t x, int16_t y, int16_t width, int16_t height, const void* lines,
                  std::string_view path);
// A form of n items numbered '0', '1', ... at screen column x, row y. Item '0' gives the size
// of the form's window (its Count and Height) and normally holds the form's fixed text; the
// items from '1' on are its fields, entered in turn.
void AddForm(int16_t x, int16_t y, int16_t n, std::string_view path);
// Sets the Action of the item at `path`, whatever is attached to it.
void SetAction(ActionProc proc, std::string_view path);

// ---- Running it ----

// Runs CurrentMenu(): shows the top level, lets the user walk the tree, edits fields into the
// application's variables and runs forms. Returns when a leaf is chosen, a form ends, an
// Action sets MenuDone(), or the top level is left with Esc; MenuChoice() then holds the path
// recorded last (empty for none) and LastKey() the last key read.
void RunMenu();

// ---- Internal, public for tests ----

// Number conversion of a field's text: leading spaces, an optional sign, decimal digits (or
// '$' and hex digits for integers). The result is 0 when valid, else the 1-based position of
// the first bad character (1 for an empty text); `value` is then 0. Integers are read as 32-bit
// numbers and keep their low 16 bits. Reals also take a fraction and an exponent.
int16_t ConvertInteger(std::string_view text, int16_t& value);
int16_t ConvertReal(std::string_view text, double& value);

}  // namespace menu
