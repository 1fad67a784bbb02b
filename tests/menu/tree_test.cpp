// Defining the menu tree: roots, attachments at hotkey paths, actions and their failures.
#include <array>
#include <functional>
#include <string>

#include "tests/menu/fixture.h"

namespace {

using menu::ItemKind::Form;
using menu::ItemKind::IntegerField;
using menu::ItemKind::MenuBar;
using menu::ItemKind::PullDown;
using menu::ItemKind::StringField;
using menu::MenuItem;

// The tests compare only the addresses of these two, so that one stored action can be told from
// another; no menu runs here that would call them.
void Nothing() {}
void Other() {}

// The tree keeps pointers into these members instead of copies: Items and Data are compared with
// data() and &name. They must therefore stay alive and in place for as long as the tree is used.
class TreeTest : public mt::MenuTest {
 protected:
  // A bar of F (a pull-down of N and H) and A, as the application's static lists.
  void DefineSmallTree() {
    // The order matters: a definition needs a current root (error 9 without one), and the path "F"
    // needs the top-level list that holds F (error 5 without it).
    menu::CreateMenu(root, 0, 0, "Titel");
    menu::AddMenu(2, bar.data(), "", MenuBar);
    menu::AddMenu(2, file.data(), "F", PullDown);
  }
  menu::MenuRoot* root = nullptr;
  // The 'f' is lower case on purpose: attaching the list folds it to 'F', which is why the path
  // "F" finds this item while "f" is refused.
  std::array<MenuItem, 2> bar{menu::Item('f', "Filer"), menu::Item('A', "Afslut")};
  std::array<MenuItem, 2> file{menu::Item('N', "Navn"), menu::Item('H', "Hent")};
  rt::PString<100> name;
  int16_t number = 0;
};

TEST_F(TreeTest, CreateMenuMakesTheCurrentRoot) {
  menu::CreateMenu(root, 3, 4, "Titel");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(menu::CurrentMenu(), root);
  EXPECT_EQ(root->X, 3);
  EXPECT_EQ(root->Y, 4);
  EXPECT_EQ(root->Title.str(), "Titel");
  EXPECT_EQ(root->Items, nullptr);
  EXPECT_EQ(root->Kind, 0);
  EXPECT_EQ(root->Count, 0);
  EXPECT_EQ(root->WindowDrawMode, 0);
  EXPECT_EQ(root->WindowFillByte, 255);
  EXPECT_EQ(root->AttrFore, 0);
  EXPECT_EQ(root->AttrBack, 7);

  menu::MenuRoot* second = nullptr;
  // A title of 150 characters is cut to the 100 that are kept; it is not an error.
  menu::CreateMenu(second, 0, 0, std::string(150, 't'));
  EXPECT_EQ(menu::CurrentMenu(), second);
  EXPECT_EQ(second->Title.size(), 100u);
}

TEST_F(TreeTest, AttachingAListFoldsItsHotkeysAndClearsWhatTheLibraryWrites) {
  // Folding takes 32 off the codes from 'a' to '}', so '{' (123) becomes '[' (91). 'Q' is a
  // capital already and '~' (126) lies just past the range, so both stay.
  std::array<MenuItem, 7> list{menu::Item('a', "a"), menu::Item('{', "æ"_cp), menu::Item('|', "ø"_cp),
                               menu::Item('}', "å"_cp), menu::Item('z', "z"), menu::Item('Q', "Q"),
                               menu::Item('~', "~")};
  int16_t junk = 0;
  for (MenuItem& it : list) {
    // Nonzero junk in each field shows the difference between a field that is cleared and one that
    // is left alone.
    it.Count = 9, it.Height = 8, it.X = 7, it.Y = 6, it.Kind = 5;
    // Stale data would matter most: an item counts as free when its Data is null, so a leftover
    // pointer would make later definitions fail here.
    it.Data = &junk;
    it.Action = &Nothing;
  }
  menu::CreateMenu(root, 0, 0, "");
  menu::AddMenu(7, list.data(), "", PullDown);
  EXPECT_EQ(root->Kind, PullDown);
  EXPECT_EQ(root->Count, 7);
  EXPECT_EQ(root->Items, list.data());
  const std::string folded = "A[\\]ZQ~";
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].Hotkey, uint8_t(folded[i]));
    EXPECT_EQ(list[i].Count, 0);
    EXPECT_EQ(list[i].Kind, 0);
    EXPECT_EQ(list[i].Data, nullptr);
    EXPECT_EQ(list[i].Action, nullptr);
    // Caption, Height, X and Y stay as the application left them.
    EXPECT_EQ(list[i].Height, 8);
    EXPECT_EQ(list[i].X, 7);
    EXPECT_EQ(list[i].Y, 6);
  }
  EXPECT_EQ(list[1].Caption.view(), "æ"_cp.view());
}

TEST_F(TreeTest, FormItemsAreNumberedFromZeroWhateverTheyHeld) {
  DefineSmallTree();
  // The 11 is the number of the last item, not how many there are: items 0 to 11 make twelve.
  menu::AddForm(5, 6, 11, "A");
  const MenuItem& a = bar[1];
  EXPECT_EQ(a.Kind, Form);
  EXPECT_EQ(a.Count, 11);
  EXPECT_EQ(a.X, 5);
  EXPECT_EQ(a.Y, 6);
  // For a form, Data points to the item array that AddForm allocated itself, unlike a list, where
  // it points to the application's own array.
  const auto* items = static_cast<const MenuItem*>(a.Data);
  EXPECT_EQ(items[0].Hotkey, '0');
  EXPECT_EQ(items[6].Hotkey, '6');
  // Numbering runs on through the character codes past '9': '0' + 10 is 58, which is ':'.
  EXPECT_EQ(items[10].Hotkey, ':');

  // The path goes through A into the form's items, so the form has to be defined first.
  menu::AddIntFieldAt(2, 3, 4, number, "A6");
  EXPECT_EQ(items[6].Kind, IntegerField);
  EXPECT_EQ(items[6].Data, &number);
  EXPECT_EQ(items[6].Count, 4);
  EXPECT_EQ(items[6].X, 2);
  EXPECT_EQ(items[6].Y, 3);
}

TEST_F(TreeTest, EachDefinitionStoresItsKindSizeAndPlace) {
  DefineSmallTree();
  uint8_t flag = 0;
  double real = 0;
  // A panel of width 3 and height 2 takes (3 + 1) * 2 = 8 bytes, as each line has a length byte in
  // front.
  std::array<uint8_t, 8> lines{};
  struct Case {
    const char* what;
    std::function<void()> define;
    // A reference, so that the checks see the item after define has run; a copy would keep its
    // state from when the table was built.
    const MenuItem& item;
    uint8_t kind;
    void* data;
    int16_t count, height, x, y;
  };
  std::array<MenuItem, 5> more{menu::Item('S', ""), menu::Item('R', ""), menu::Item('P', ""),
                               menu::Item('I', ""), menu::Item('T', "")};
  const Case cases[] = {
      {"string field", [&] { menu::AddStrField(10, name, "FN"); }, file[0], StringField, &name, 10, 0, 0, 0},
      {"a switch through AddMenu", [&] { menu::AddMenu(3, &flag, "AS", menu::ItemKind::Switch); }, more[0],
       menu::ItemKind::Switch, &flag, 3, 0, 0, 0},
      {"a real field through AddMenu", [&] { menu::AddMenu(6, &real, "AR", menu::ItemKind::RealField); },
       more[1], menu::ItemKind::RealField, &real, 6, 0, 0, 0},
      {"text panel", [&] { menu::AddTextPanel(1, 2, 3, 2, lines.data(), "AP"); }, more[2],
       menu::ItemKind::TextPanel, lines.data(), 3, 2, 1, 2},
      {"integer field", [&] { menu::AddIntField(5, number, "AI"); }, more[3], IntegerField, &number, 5, 0, 0, 0},
      {"string field at a place", [&] { menu::AddStrFieldAt(4, 5, 6, name, "AT"); }, more[4], StringField,
       &name, 6, 0, 4, 5},
  };
  // This must come before the loop, because the paths "AS" to "AT" lead through this list. All
  // cases share the one tree, so each needs an item of its own: a second definition on the same
  // item ends with error 5.
  menu::AddMenu(5, more.data(), "A", PullDown);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.define();
    EXPECT_EQ(c.item.Kind, c.kind);
    EXPECT_EQ(c.item.Data, c.data);
    EXPECT_EQ(c.item.Count, c.count);
    EXPECT_EQ(c.item.Height, c.height);
    EXPECT_EQ(c.item.X, c.x);
    EXPECT_EQ(c.item.Y, c.y);
  }
}

TEST_F(TreeTest, ADefinitionAttachesAtTheFirstItemWithNothingAttached) {
  DefineSmallTree();
  menu::AddStrField(10, name, "FNX");  // N is free: the X is not looked at
  EXPECT_EQ(file[0].Kind, StringField);
  EXPECT_EQ(file[0].Data, &name);
}

TEST_F(TreeTest, AListGivenAsNullAttachesNothing) {
  DefineSmallTree();
  menu::AddMenu(2, nullptr, "A", PullDown);
  EXPECT_EQ(bar[1].Data, nullptr);  // still a leaf, so a later definition attaches there
  menu::AddStrField(5, name, "A");
  EXPECT_EQ(bar[1].Data, &name);
}

TEST_F(TreeTest, SetActionKeepsWhatIsAttached) {
  DefineSmallTree();
  menu::AddStrField(10, name, "FN");
  menu::AddForm(0, 0, 2, "A");
  // Unlike a definition, SetAction does not stop at the first free item but follows the path to
  // its end. A leaf may be that end, as in "FH", but may not be passed through, as in "FHX".
  menu::SetAction(&Nothing, "F");   // a pull-down
  menu::SetAction(&Other, "FN");    // a field
  menu::SetAction(&Nothing, "FH");  // a leaf
  menu::SetAction(&Other, "A");     // a form
  EXPECT_EQ(bar[0].Action, &Nothing);
  EXPECT_EQ(bar[0].Kind, PullDown);
  EXPECT_EQ(bar[0].Data, file.data());
  EXPECT_EQ(file[0].Action, &Other);
  EXPECT_EQ(file[0].Data, &name);
  EXPECT_EQ(file[1].Action, &Nothing);
  EXPECT_EQ(file[1].Data, nullptr);
  EXPECT_EQ(bar[1].Action, &Other);
  EXPECT_EQ(bar[1].Kind, Form);
}

// A chain of one-item lists 'A', 'A', ... each under the one before.
TEST_F(TreeTest, ListsMayNestEightLevelsDeep) {
  std::array<MenuItem, 9> chain;
  for (MenuItem& it : chain) it = menu::Item('A', "A");
  menu::CreateMenu(root, 0, 0, "");
  menu::AddMenu(1, &chain[0], "", PullDown);
  std::string path;
  // Round d hangs chain[d] on the item of chain[d - 1], found by a path of d letters. The last
  // round, d = 7, adds the eighth list; chain[8] stays unused.
  for (int d = 1; d < 8; ++d) {
    path += 'A';
    menu::AddMenu(1, &chain[std::size_t(d)], path, PullDown);
  }
  EXPECT_EQ(chain[6].Kind, PullDown);  // its item is the eighth level
  // Eight letters reach the item on the eighth level. The depth limit is on lists, so a field may
  // still be attached there.
  menu::AddStrField(5, name, "AAAAAAAA");
  EXPECT_EQ(chain[7].Data, &name);
}

struct ErrorCase {
  const char* what;
  std::function<void()> define;  // run after the small tree is defined, unless `bare`
  // The number of the expected error message. The exit code is 1 in every case, so only the
  // message tells the errors apart.
  uint8_t code;
  bool bare = false;
};

TEST_F(TreeTest, FaultyDefinitionsEndTheProgramWithTheirError) {
  // Being static, the two arrays can be used in the lambdas without a capture. Each case fills its
  // array before attaching it.
  static std::array<MenuItem, 9> nine;
  static std::array<MenuItem, 9> chain;
  const ErrorCase cases[] = {
      {"a definition before CreateMenu", [this] { menu::AddStrField(5, name, "F"); }, 9, true},
      {"a run before CreateMenu", [] { menu::RunMenu(); }, 9, true},
      {"a path letter no item has", [this] { menu::AddStrField(5, name, "FX"); }, 5},
      {"a lower-case path letter", [this] { menu::AddStrField(5, name, "f"); }, 5},
      {"a path before the top level is defined",
       [this] {
         // The new root has no items yet, so the search for F fails with error 5; error 9 is for
         // having no root at all.
         menu::CreateMenu(root, 0, 0, "");
         menu::AddStrField(5, name, "F");
       },
       5, true},
      {"a path through a field",
       [this] {
         menu::AddStrField(5, name, "FN");
         menu::AddIntField(5, number, "FNA");
       },
       5},
      {"redefining a field",
       [this] {
         menu::AddStrField(5, name, "FN");
         menu::AddIntField(5, number, "FN");
       },
       5},
      {"redefining a list", [this] { menu::AddMenu(2, file.data(), "F", PullDown); }, 5},
      {"an action through an item with nothing attached",
       [] { menu::SetAction(&Nothing, "FHX"); }, 5},
      {"an action on the root", [] { menu::SetAction(&Nothing, ""); }, 5},
      {"a path under a top level given no list",
       [this] {
         menu::CreateMenu(root, 0, 0, "");
         // A null list leaves the top level without items, so even the first path letter finds
         // nothing.
         menu::AddMenu(2, nullptr, "", MenuBar);
         menu::AddStrField(5, name, "F");
       },
       5, true},
      {"a bar of nine items",
       [] {
         // The items get the distinct hotkeys '1' to '9', and A is a free leaf, so the number of
         // items is the only fault.
         for (std::size_t i = 0; i < nine.size(); ++i) nine[i] = menu::Item(uint8_t('1' + i), "");
         menu::AddMenu(9, nine.data(), "A", MenuBar);
       },
       2},
      {"a list whose items would be the ninth level",
       [this] {
         for (MenuItem& it : chain) it = menu::Item('A', "A");
         menu::CreateMenu(root, 0, 0, "");
         menu::AddMenu(1, &chain[0], "", PullDown);
         std::string path;
         // One round more than in the nesting test: rounds 1 to 7 succeed, and round 8 fails
         // because the item of chain[8] would be on level nine.
         for (int d = 1; d <= 8; ++d) {
           path += 'A';
           menu::AddMenu(1, &chain[std::size_t(d)], path, PullDown);
         }
       },
       2},
      {"a form without the memory for its items",
       [] {
         // The budget is set after the small tree is built, so only the form runs short. If the
         // form took four items, one item's space would be left over; with five, the bare size of
         // the items is not enough.
         rt::SetHeapBudget(rt::HeapUsed() + 5 * sizeof(MenuItem));
         menu::AddForm(0, 0, 4, "A");  // five items, not four
       },
       8},
      {"a root without the memory for it",
       [this] {
         rt::SetHeapBudget(rt::HeapUsed() + sizeof(menu::MenuRoot));
         menu::CreateMenu(root, 0, 0, "");
       },
       8},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    Boot();
    // The cases share bar and file, which still hold what earlier cases attached. Attaching the
    // lists again clears Kind, Count, Data and Action, so N is free once more in "redefining a
    // field" although the case before put a field there.
    if (!c.bare) DefineSmallTree();
    EXPECT_EQ(ts::ExitCodeOf([&] { c.define(); }), 1);
    EXPECT_TRUE(ScreenHas(mt::ErrorMessage(c.code)));
  }
}

}  // namespace
