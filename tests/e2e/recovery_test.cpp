// Recovery copies through fontedit-headless --recovery DIR: every way the edited font is dropped
// leaves a copy of it, byte for byte the font "Gem font" would have written; a save or an undo
// back to the saved state leaves none; a copy clicked in the panel comes back. A font opened whole
// (--open) has one copy of the whole font, every page's edits in it, which brings the font back
// whole, or its edited pages as fonts of their own when its file is gone or changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/hostfolder.h"
#include "tests/e2e/editor_run.h"

namespace {

using e2e::Folder;
using e2e::Outcome;
using e2e::ReadBytes;
namespace fs = std::filesystem;

// The edit of every case: the pixel under the character editor's first cursor, in code 32.
constexpr const char* kEdit = "rt<Enter><Esc>";
constexpr const char* kRecovery = "--recovery rec";

struct Copy {
  fs::path set, record;
};

// The copies in the folder's rec/ (a .set and its record each).
std::vector<Copy> Copies(const Folder& f) {
  std::vector<Copy> copies;
  const fs::path rec = f / "rec";
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator(rec, ignored)) {
    if (e.path().extension() != ".set") continue;
    fs::path record = e.path();
    record.replace_extension(".txt");
    copies.push_back({e.path(), record});
  }
  return copies;
}

std::string Text(const fs::path& p) {
  const std::vector<uint8_t> b = ReadBytes(p);
  return {b.begin(), b.end()};
}

// normal.set with the edit made, as "Gem font" writes it.
std::vector<uint8_t> EditedFont() {
  Folder f;
  const Outcome r = f.Editor(std::string(kEdit) + "fgfa");
  EXPECT_EQ(r.status, 0) << r.out;
  return ReadBytes(f / "normal.set");
}

TEST(Recovery, EveryWayTheEditedFontIsDroppedLeavesACopyOfIt) {
  const std::vector<uint8_t> edited = EditedFont();
  ASSERT_NE(edited, ReadBytes(fs::path(FONTEDIT_DATA) / "normal.set"));
  struct Case {
    const char* what;
    std::string keys;
    int status;
  } cases[] = {
      {"Afslut", "fa", 0},
      {"Hent font", "fN<C-Y>8x8font.SET<Enter>Hfa", 0},
      {"ny Font",
       "ff<C-Y>ny<Enter><C-Y>8<Enter><C-Y>8<Enter><C-Y>32<Enter><C-Y>127<Enter><Enter>fa", 0},
      {"Luk uden at gemme", "<close discard>", 0},
      {"Ctrl-Break", "", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    const Outcome r = f.Editor(kEdit + c.keys, kRecovery);
    EXPECT_EQ(r.status, c.status) << r.out;
    const std::vector<Copy> copies = Copies(f);
    ASSERT_EQ(copies.size(), 1u) << r.out;
    EXPECT_EQ(ReadBytes(copies[0].set), edited);
    const std::string record = Text(copies[0].record);
    EXPECT_NE(record.find("font: normal.set\n"), std::string::npos) << record;
    EXPECT_NE(record.find("mappe: " + fs::canonical(f.path()).string() + "\n"), std::string::npos)
        << record;
    EXPECT_NE(record.find(std::string("grund: ") + c.what + "\n"), std::string::npos) << record;
    // The end of the run names it, and the font's own file is as it was.
    EXPECT_NE(r.out.find("normal.set er ikke gemt; en kopi ligger i rec/"), std::string::npos)
        << r.out;
    EXPECT_EQ(ReadBytes(f / "normal.set"), ReadBytes(fs::path(FONTEDIT_DATA) / "normal.set"));
  }
}

TEST(Recovery, NoCopyStaysOnceTheFontIsSavedOrUndoneOrWithoutTheOption) {
  // A load that fails keeps the font, and its copy then stays its current one on disk, which the
  // save or the undo after it removes.
  const std::string kept = std::string(kEdit) + "fN<C-Y>ingen<Enter>H<Enter>";
  struct Case {
    const char* what;
    std::string keys, options;
  } cases[] = {
      {"saved", kept + "fN<C-Y>normal<Enter>Gfa", kRecovery},
      {"undone", kept + "rt<C-Z><Esc>fa", kRecovery},
      {"undone at once", "rt<Enter><C-Z><Esc>", kRecovery},
      {"no folder given", std::string(kEdit) + "fa", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    const Outcome r = f.Editor(c.keys, c.options);
    EXPECT_TRUE(Copies(f).empty()) << r.out;
    EXPECT_EQ(r.out.find("en kopi ligger i"), std::string::npos) << r.out;
    // Nothing else is left in the folder either: the run's lock went with it.
    std::error_code ignored;
    EXPECT_TRUE(fs::is_empty(f / "rec", ignored) || !fs::exists(f / "rec")) << r.out;
  }
}

TEST(Recovery, ACopyClickedInThePanelComesBackUnderItsNameAndUnsaved) {
  const std::vector<uint8_t> edited = EditedFont();
  Folder f;
  ASSERT_EQ(f.Editor(std::string(kEdit) + "fa", kRecovery).status, 0);
  ASSERT_EQ(Copies(f).size(), 1u);
  // Brought back and dropped again: it was unsaved, so it is kept again (and only once).
  Outcome r = f.Editor("<button recover-1>fa", kRecovery);
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<Copy> copies = Copies(f);
  ASSERT_EQ(copies.size(), 1u) << r.out;
  EXPECT_EQ(ReadBytes(copies[0].set), edited);
  // Brought back and saved: under its own name, with no copy left.
  r = f.Editor("<button recover-1>fgfa", kRecovery);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadBytes(f / "normal.set"), edited);
  EXPECT_TRUE(Copies(f).empty()) << r.out;
  // With none left there is no button to click: the run says so and fails.
  r = f.Editor("<button recover-1>fa", kRecovery);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("no button recover-1"), std::string::npos) << r.out;
}

TEST(Recovery, TheNewestCopyIsTheFirstButton) {
  Folder f;
  // Two runs keep two copies: the first run's of code 32, the second's of code 33.
  ASSERT_EQ(f.Editor(std::string(kEdit) + "fa", kRecovery).status, 0);
  ASSERT_EQ(f.Editor("+rt<Enter><Esc>fa", kRecovery).status, 0);
  ASSERT_EQ(Copies(f).size(), 2u);
  // recover-1 is the second run's: saved, normal.set differs from the bundled one in code 33.
  ASSERT_EQ(f.Editor("<button recover-1>fgfa", kRecovery).status, 0);
  const std::vector<uint8_t> bundled = ReadBytes(fs::path(FONTEDIT_DATA) / "normal.set");
  const std::vector<uint8_t> saved = ReadBytes(f / "normal.set");
  ASSERT_EQ(saved.size(), bundled.size());
  const std::size_t bpc = bundled[6], glyph33 = 7 + bpc;
  EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + long(glyph33), bundled.begin()));
  EXPECT_FALSE(std::equal(saved.begin() + long(glyph33), saved.begin() + long(glyph33 + bpc),
                          bundled.begin() + long(glyph33)));
  EXPECT_EQ(Copies(f).size(), 1u);
}

TEST(Recovery, TheCopyOfAnEditorStillRunningIsNotOfferedUntilItEnds) {
  const std::vector<uint8_t> edited = EditedFont();
  Folder f;
  // The current copy of another editor: its record says it is not kept, and its lock is held
  // (here by the test, as that editor would hold it until it ends, however it ends).
  fs::create_directory(f / "rec");
  const std::string session = "20260101-120000-1";
  std::ofstream(f / "rec" / (session + "-1.set"), std::ios::binary)
      .write(reinterpret_cast<const char*>(edited.data()), std::streamsize(edited.size()));
  std::ofstream(f / "rec" / (session + "-1.txt"))
      << "font: normal.set\nnavn: normal\nmappe: " << f.path().string()
      << "\ngrund: ændringer, der ikke er gemt endnu\nbeholdt: nej\nsession: " << session
      << "\nsekunder: 1767268800\n";
  rt::HostLock lock = rt::LockHostFile((f / "rec" / (session + ".lock")).string());
  ASSERT_TRUE(lock.held());
  Outcome r = f.Editor("<button recover-1>fa", kRecovery);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(ReadBytes(f / "rec" / (session + "-1.set")), edited);
  // Once it has ended (killed: its copy is still not kept), the next start offers the copy.
  rt::UnlockHostFile(lock);
  r = f.Editor("<button recover-1>fgfa", kRecovery);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadBytes(f / "normal.set"), edited);
  EXPECT_TRUE(Copies(f).empty()) << r.out;
}

TEST(Recovery, AFolderThatCannotBeWrittenLeavesTheEditorWorkingAndSaysSoOnce) {
  Folder f;
  // A file where the folder should be: no user, root included, can make the folder there.
  std::ofstream(f / "rec") << "not a folder";
  // Edited, dropped by a load (its copy fails), loaded again, edited and saved.
  const Outcome r = f.Editor(
      std::string(kEdit) + "fN<C-Y>8x8font.SET<Enter>HfN<C-Y>normal<Enter>H" + kEdit + "fgfa",
      kRecovery);
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string said = "gemmes i rec: der ligger en fil, hvor mappen skulle være";
  const std::size_t at = r.out.find(said);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(said, at + 1), std::string::npos) << r.out;
  EXPECT_NE(ReadBytes(f / "normal.set"), ReadBytes(fs::path(FONTEDIT_DATA) / "normal.set"));
}

}  // namespace

namespace {

// A font opened whole (--open): a BDF of two pages, A and B on the first, the Cyrillic A on
// U+0400's.
constexpr const char* kTwoPageBdf =
    "STARTFONT 2.1\nCOMMENT kept\nFONTBOUNDINGBOX 8 8 0 -1\nSTARTPROPERTIES 2\n"
    "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 3\n"
    "STARTCHAR A\nENCODING 65\nDWIDTH 8 0\nBBX 8 8 0 -1\nBITMAP\n18\n24\n42\n7E\n42\n42\n00\n00\n"
    "ENDCHAR\n"
    "STARTCHAR B\nENCODING 66\nDWIDTH 8 0\nBBX 8 8 0 -1\nBITMAP\n7C\n42\n7C\n42\n42\n7C\n00\n00\n"
    "ENDCHAR\n"
    "STARTCHAR afii10017\nENCODING 1040\nDWIDTH 8 0\nBBX 8 8 0 -1\nBITMAP\n"
    "18\n24\n42\n7E\n42\n42\n00\n00\nENDCHAR\nENDFONT\n";

// A pixel toggled in A on the first page and in the Cyrillic A on U+0400's.
constexpr const char* kEditTwoPages = "rt<Enter><Esc><page 400>rt<Enter><Esc>";
constexpr const char* kWhole = "--recovery rec --open fix.bdf";

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::vector<std::string> LinesOf(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Every file in rec/, by name.
std::vector<std::string> RecoveryFiles(const Folder& f) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator(f / "rec", ignored))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> WithExtension(const std::vector<std::string>& names, const char* ext) {
  std::vector<std::string> out;
  for (const std::string& n : names)
    if (fs::path(n).extension() == ext) out.push_back(n);
  return out;
}

// The font written back with both edits, by a run that keeps no copy; and the page U+0400 with
// its edit as "Gem font" saves it.
struct Expected {
  std::vector<uint8_t> written_back, page_0400;
};
Expected Expect() {
  Folder f;
  WriteText(f / "fix.bdf", kTwoPageBdf);
  Expected e;
  Outcome r = f.Editor(std::string(kEditTwoPages) + "<button write-back>fa", "--open fix.bdf");
  EXPECT_EQ(r.status, 0) << r.out;
  e.written_back = ReadBytes(f / "fix.bdf");
  WriteText(f / "fix.bdf", kTwoPageBdf);
  r = f.Editor("<page 400>rt<Enter><Esc>fgfa", "--open fix.bdf");
  EXPECT_EQ(r.status, 0) << r.out;
  e.page_0400 = ReadBytes(f / "fix-U0400.set");
  return e;
}

TEST(WholeFontRecovery, OneCopyHoldsEveryPagesEditsAndBringsTheFontBackWhole) {
  const Expected expected = Expect();
  Folder f;
  WriteText(f / "fix.bdf", kTwoPageBdf);
  const std::vector<uint8_t> source = ReadBytes(f / "fix.bdf");
  // Two pages edited, then the run stops (its script ends: Ctrl-Break) with nothing written back.
  Outcome r = f.Editor(kEditTwoPages, kWhole);
  EXPECT_EQ(r.status, 255) << r.out;
  const std::vector<std::string> files = RecoveryFiles(f);
  ASSERT_EQ(WithExtension(files, ".whole").size(), 1u) << r.out;
  EXPECT_TRUE(WithExtension(files, ".set").empty()) << r.out;  // no copy of a page by itself
  const fs::path record =
      f / "rec" / fs::path(WithExtension(files, ".whole")[0]).replace_extension(".txt");
  const std::string said = Text(record);
  EXPECT_NE(said.find("font: fix.bdf\n"), std::string::npos) << said;
  EXPECT_NE(said.find("kilde: " + (fs::canonical(f.path()) / "fix.bdf").string() + "\n"),
            std::string::npos)
      << said;
  EXPECT_NE(r.out.find("fix.bdf er ikke gemt; en kopi ligger i rec/"), std::string::npos) << r.out;
  EXPECT_EQ(ReadBytes(f / "fix.bdf"), source);

  // Brought back in a run of its own: the font whole at the page it was left on, unwritten.
  r = f.Editor("<button recover-1>", "--recovery rec --window-text window.txt");
  EXPECT_EQ(r.status, 255) << r.out;
  const std::vector<std::string> window = LinesOf(f / "window.txt");
  ASSERT_EQ(window.size(), 2u);
  EXPECT_EQ(window[0], "fontedit — fix.bdf, U+0400 •");
  // ("Kopi hentet", or already "Kopi gemt": its new copy is written at once.)
  EXPECT_EQ(window[1].rfind("Kopi ", 0), 0u) << window[1];
  // And again, now written back: both pages' edits are in the file, and no copy is left.
  r = f.Editor("<button recover-1><button write-back>fa", "--recovery rec");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadBytes(f / "fix.bdf"), expected.written_back);
  EXPECT_TRUE(RecoveryFiles(f).empty()) << r.out;
}

TEST(WholeFontRecovery, TheCopyFollowsWhatIsUnwrittenAcrossPages) {
  const Expected expected = Expect();
  struct Case {
    const char* what;
    std::string keys;
    std::size_t copies;
    bool written_back;
  } cases[] = {
      {"written back", std::string(kEditTwoPages) + "<button write-back>fa", 0, true},
      {"undone across a page change", "<page 400>rt<Enter><Esc><page 0><page 400>rt<C-Z><Esc>fa", 0,
       false},
      {"ended with Afslut", std::string(kEditTwoPages) + "<page 0>fa", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    WriteText(f / "fix.bdf", kTwoPageBdf);
    const Outcome r = f.Editor(c.keys, kWhole);
    EXPECT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> files = RecoveryFiles(f);
    EXPECT_EQ(WithExtension(files, ".whole").size(), c.copies) << r.out;
    EXPECT_TRUE(WithExtension(files, ".set").empty()) << r.out;
    if (c.copies == 0) {
      EXPECT_TRUE(files.empty()) << r.out;  // the run's lock went too
    }
    EXPECT_EQ(ReadBytes(f / "fix.bdf") == expected.written_back, c.written_back);
  }
}

TEST(WholeFontRecovery, AFontFileGoneOrChangedLeavesItsEditedPagesAsCopiesOfTheirOwn) {
  const Expected expected = Expect();
  struct Case {
    const char* what;
    void (*change)(const Folder&);
    std::string said;
  } cases[] = {
      {"changed", [](const Folder& f) { std::ofstream(f / "fix.bdf", std::ios::app) << "\n"; },
       "fix.bdf er ændret, siden kopien blev gemt"},
      {"gone", [](const Folder& f) { fs::remove(f / "fix.bdf"); }, "fix.bdf findes ikke mere"},
      {"no font any more", [](const Folder& f) { WriteText(f / "fix.bdf", "STARTFONT\n"); },
       "fix.bdf kan ikke læses mere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    WriteText(f / "fix.bdf", kTwoPageBdf);
    ASSERT_EQ(f.Editor(std::string(kEditTwoPages) + "fa", kWhole).status, 0);
    c.change(f);
    Outcome r = f.Editor("<button recover-1>fa", "--recovery rec --window-text window.txt");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(LinesOf(f / "window.txt"),
              (std::vector<std::string>{"fontedit — normal",
                                        c.said + ": de redigerede sider ligger nu som kopier for "
                                                 "sig (fix-U0000, fix-U0400)"}));
    // The copy of the whole font has become the two pages' copies.
    const std::vector<std::string> files = RecoveryFiles(f);
    EXPECT_TRUE(WithExtension(files, ".whole").empty());
    ASSERT_EQ(WithExtension(files, ".set").size(), 2u);
    // The newest, U+0400's, brought back and saved: the page as it was edited.
    r = f.Editor("<button recover-1>fgfa", "--recovery rec");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadBytes(f / "fix-U0400.set"), expected.page_0400);
    EXPECT_EQ(WithExtension(RecoveryFiles(f), ".set").size(), 1u);
  }
}

TEST(WholeFontRecovery, AfterAWriteBackTheCopyHoldsTheEditsSinceAgainstTheFileAsWritten) {
  const Expected expected = Expect();
  Folder f;
  WriteText(f / "fix.bdf", kTwoPageBdf);
  // The first page's edit written back, then the second page's edited and left unwritten.
  ASSERT_EQ(f.Editor("rt<Enter><Esc><button write-back><page 400>rt<Enter><Esc>", kWhole).status,
            255);
  ASSERT_EQ(WithExtension(RecoveryFiles(f), ".whole").size(), 1u);
  const Outcome r = f.Editor("<button recover-1><button write-back>fa", "--recovery rec");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadBytes(f / "fix.bdf"), expected.written_back);
  EXPECT_TRUE(RecoveryFiles(f).empty()) << r.out;
}

TEST(WholeFontRecovery, ADamagedCopyIsRefusedAndStays) {
  Folder f;
  WriteText(f / "fix.bdf", kTwoPageBdf);
  ASSERT_EQ(f.Editor(std::string(kEditTwoPages) + "fa", kWhole).status, 0);
  const std::vector<std::string> wholes = WithExtension(RecoveryFiles(f), ".whole");
  ASSERT_EQ(wholes.size(), 1u);
  const fs::path copy = f / "rec" / wholes[0];
  // Cut short: its last line is gone.
  std::string text = Text(copy);
  ASSERT_EQ(text.substr(text.size() - 5), "slut\n");
  text.resize(text.size() - 5);
  WriteText(copy, text);
  const Outcome r = f.Editor("<button recover-1>fa", "--recovery rec --window-text window.txt");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(LinesOf(f / "window.txt"),
            (std::vector<std::string>{
                "fontedit — normal",
                "Kopien af fix.bdf er ødelagt og kan ikke hentes; den ligger stadig i rec"}));
  EXPECT_EQ(Text(copy), text);
}

}  // namespace
