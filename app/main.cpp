// The font editor's main body: start-up in order, the menu tree, and the dispatch of the
// chosen command.
#include <algorithm>
#include <iterator>

#include "app/app.h"
#include "app/pages.h"
#include "app/recovery.h"
#include "app/state.h"
#include "console/console.h"
#include "fontlib/fonts/fonts.h"
#include "graphics/display/display.h"
#include "graphics/display/errors.h"
#include "menu/menu.h"
#include "runtime/cp865.h"
#include "runtime/system.h"

namespace app {
namespace {

using menu::Item;
using menu::MenuItem;

EditorState g_editor;

// The hotkeys and captions of the item lists (EditorState::Menus).
const MenuItem kBar[6] = {Item('P', "Prøve  "_cp),        Item('F', "Filer  "_cp),
                          Item('R', "Rediger tegn  "_cp), Item('T', "nyt Tegn "_cp),
                          Item('+', "+1 tegn  "_cp),      Item('-', "-1 tegn  "_cp)};
const MenuItem kFile[5] = {Item('F', "ny Font"_cp), Item('N', "fontNavn"_cp),
                           Item('H', "Hent font"_cp), Item('G', "Gem font"_cp),
                           Item('A', "Afslut"_cp)};
const MenuItem kEdit[3] = {Item('T', "rediger Tegn"_cp), Item('K', "tegn Kopi"_cp),
                           Item('P', "Paste tegn"_cp)};
const MenuItem kSample[2] = {Item('U', "Udskriv prøve"_cp), Item('N', "Ny prøve"_cp)};
const MenuItem kChar[2] = {Item('T', "Tast et tegn"_cp), Item('A', "tast ASCII værdi"_cp)};

const rt::PString<40> kFormText[9] = {"Angiv parametre for en ny font: "_cp,
                                      "========================================"_cp,
                                      "Fontnavn   :"_cp,
                                      "x-bits     :"_cp,
                                      "y-bits     :"_cp,
                                      "ASCII-fra  :"_cp,
                                      "ASCII-til  :"_cp,
                                      "<pilop> og <pilned> skifter"_cp,
                                      "<ESC>fortryd, <RETUR> ret"_cp};
const rt::PString<2> kOkText[1] = {"OK"_cp};

void BuildMenuTree() {
  EditorState& e = g_editor;
  MenuLists& m = e.Menus;
  std::copy(std::begin(kBar), std::end(kBar), m.Bar);
  std::copy(std::begin(kFile), std::end(kFile), m.File);
  std::copy(std::begin(kEdit), std::end(kEdit), m.Edit);
  std::copy(std::begin(kSample), std::end(kSample), m.Sample);
  std::copy(std::begin(kChar), std::end(kChar), m.Char);
  menu::CreateMenu(e.MenuTreeRoot, 0, 0, "");
  menu::AddMenu(6, m.Bar, "", menu::ItemKind::MenuBar);
  menu::AddMenu(5, m.File, "F", menu::ItemKind::PullDown);
  menu::AddMenu(3, m.Edit, "R", menu::ItemKind::PullDown);
  menu::AddMenu(2, m.Sample, "P", menu::ItemKind::PullDown);
  menu::AddMenu(2, m.Char, "T", menu::ItemKind::PullDown);
  menu::AddForm(15, 8, 7, "FF");
  menu::AddTextPanel(0, 0, 40, 9, kFormText, "FF0");
  menu::AddStrFieldAt(15, 2, 25, e.FormName, "FF1");
  menu::AddIntFieldAt(15, 3, 3, e.FormXBits, "FF2");
  menu::AddIntFieldAt(15, 4, 3, e.FormYBits, "FF3");
  menu::AddIntFieldAt(15, 5, 3, e.FormFrom, "FF4");
  menu::AddIntFieldAt(15, 6, 3, e.FormTo, "FF5");
  menu::AddTextPanel(35, 0, 2, 1, kOkText, "FF6");
  menu::AddStrField(101, e.SampleText, "PN");
  menu::AddStrField(60, e.FontName, "FN");
  menu::AddStrField(1, e.TypedChar, "TT");
  menu::AddIntField(3, e.AsciiValue, "TA");
  menu::SetAction(OnTypedChar, "TT");
  menu::SetAction(OnTypedCode, "TA");
}

// Shows the character typed or given by code, when the font has it and the field was not
// left with Esc.
void GoToTypedCode() {
  EditorState& e = g_editor;
  const font::CurrentFontState& f = font::CurrentFont();
  if (menu::LastKey() != menu::kKeyEsc && f.FirstChar <= e.TypedCode && e.TypedCode <= f.LastChar) {
    e.CurChar = e.TypedCode;
    ShowCharacter();
    menu::MenuDone() = true;
  }
}

// Slot 1 after a load: a font the editor can hold, or the program's start cannot go on and a
// later load must be undone.
bool FitsTheGrid(const font::FontEntry& f) {
  return f.Glyphs && f.Width >= 1 && f.Width <= kGridSize && f.Height >= 1 && f.Height <= kGridSize;
}

// Loads the font named by FontName into slot 1. At start-up an unusable file ends the program;
// later the font that was loaded stays, under its own name, and the user is told.
bool LoadNamedFont(bool at_start) {
  EditorState& e = g_editor;
  font::FontEntry before = font::Slot(kEditSlot);
  bool failed = true;
  // A name without a file name of its own ("" or "fonts/") names no font.
  const std::string file = font::FontFileName(e.FontName.view());
  if (!at_start) KeepBeforeReplacing("Hent font");
  if (!file.empty()) font::LoadFont(kEditSlot, file, failed);
  if (!failed && !FitsTheGrid(font::Slot(kEditSlot))) {
    font::ReleaseGlyphBlock(font::Slot(kEditSlot));
    font::Slot(kEditSlot) = before;
    failed = true;
  }
  if (failed) {
    if (at_start) gfx::LibraryError(gfx::ErrorCode::NoFont);
    e.FontName = e.LoadedName;
    font::SelectFont(kEditSlot);
    ReplacementFailed();
    ShowMessage("Fonten kunne ikke hentes"_cp);
    return false;
  }
  // The block of the font replaced is given back, so loading again and again does not use up
  // the heap.
  font::FontEntry after = font::Slot(kEditSlot);
  if (before.Glyphs && before.Glyphs != after.Glyphs) {
    font::ReleaseGlyphBlock(before);
  }
  e.LoadedName = e.FontName;
  return true;
}

void Dispatch() {
  EditorState& e = g_editor;
  const rt::PString<19>& choice = menu::MenuChoice();
  if (choice == "FH") {
    OpenFont(true);
  } else if (choice == "FG") {
    SaveCurrentFont();
  } else if (choice == "FA") {
    gfx::LeaveGraphics();
    rt::Halt(0);
  } else if (choice == "RT") {
    EditCharacter();
  } else if (choice == "RK") {
    CopyCharacter();
  } else if (choice == "RP") {
    PasteCharacter();
  } else if (choice == "+") {
    if (e.CurChar + 1 <= font::Slot(kEditSlot).LastChar) {
      e.CurChar = static_cast<int16_t>(e.CurChar + 1);
      ShowCharacter();
    }
  } else if (choice == "-") {
    if (e.CurChar - 1 >= font::Slot(kEditSlot).FirstChar) {
      e.CurChar = static_cast<int16_t>(e.CurChar - 1);
      ShowCharacter();
    }
  } else if (choice == "PU") {
    ShowSample();
  } else if (choice == "FF6" && menu::LastKey() == menu::kKeyEnter) {
    NewFont();
  }
}

}  // namespace

EditorState& Editor() {
  return g_editor;
}

void OpenFont(bool load) {
  EditorState& e = g_editor;
  if (load && !LoadNamedFont(!e.Started)) return;
  NoteSlotReplaced();
  // Another font: its history and its unsaved changes start afresh.
  ClearHistory();
  ResetBaseline();
  font::SelectFont(kEditSlot);
  const font::CurrentFontState& f = font::CurrentFont();
  e.FormXBits = f.Width;
  e.FormYBits = f.Height;
  e.FormFrom = f.FirstChar;
  e.FormTo = f.LastChar;
  e.FormName = e.FontName;
  e.CurChar = f.FirstChar;
  e.EditWidth = f.Width;
  e.EditHeight = f.Height;
  e.HighChar = f.LastChar;
  e.LowChar = f.FirstChar;
  e.CursorCol = static_cast<int16_t>(e.EditWidth / 2);
  e.CursorRow = static_cast<int16_t>(e.EditHeight / 2);
  // A one-pixel font would put the cursor on column or row 0, off the grid.
  if (e.CursorCol < 1) e.CursorCol = 1;
  if (e.CursorRow < 1) e.CursorRow = 1;
  SetUpWindows();
  ShowInfo();
  ShowCharacter();
}

void OnTypedChar() {
  EditorState& e = g_editor;
  font::SelectFont(kEditSlot);
  if (e.TypedChar.size() > 1) e.TypedChar.SetLength(1);  // the variable holds one character
  // The first character place counts even when the text is empty: the character last
  // stored there.
  e.TypedCode = e.TypedChar.raw[1];
  GoToTypedCode();
}

void OnTypedCode() {
  EditorState& e = g_editor;
  font::SelectFont(kEditSlot);
  e.TypedCode = e.AsciiValue;
  GoToTypedCode();
}

void MainBody() {
  EditorState& e = g_editor;
  e = EditorState{};
  e.TypedChar = "A";
  e.SampleText = "!\"# 124 ABC abc Ææ"_cp;
  e.FontName = "normal";
  e.LoadedName = e.FontName;

  gfx::InitGraphicsLibrary(0);
  BuildMenuTree();
  InstallHostHandlers();
  gfx::EnterGraphics();

  const gfx::DisplayState& d = gfx::Display();
  gfx::DefineWindow(e.InfoWindow, int16_t(d.MaxCol - 20), d.MaxCol, int16_t(d.MaxRow - 12),
                    d.MaxRow);
  gfx::SetWindowOptions(e.InfoWindow, gfx::kOptionDropImage | gfx::kOptionBoxFrame);
  gfx::SetWindowColours(e.InfoWindow, 0, 255);
  gfx::DefineWindow(e.PromptWindow, 35, 50, 10, 12);
  gfx::SetWindowOptions(e.PromptWindow, gfx::kOptionBoxFrame);

  InstallCellFont();
  RefreshFolderFonts();
  OpenFont(true);
  e.Started = true;
  OpenWholeFontAtStart();

  for (;;) {
    menu::RunMenu();
    Dispatch();
    BringBackPicked();
    BringInPending();
    ActOnPagePick();
  }
}

void FontEditorBody() {
  con::ConsoleInit();
  gfx::GraphicsUnitInit();
  menu::MenuUnitInit();
  MainBody();
}

}  // namespace app
