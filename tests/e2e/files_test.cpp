// The editor's "Gem font" and "Hent font" on the files a user really has: links, shared and
// read-only files, folders the user cannot write, named pipes, and the system font's own file.
// The cases an ordinary user meets run the editor as one (the suite runs as root in CI).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/editor_run.h"
#include "tests/support/user.h"

namespace {

namespace fs = std::filesystem;
using e2e::Folder;
using e2e::Outcome;
using e2e::ReadBytes;
using e2e::ScreenShows;

using Bytes = std::vector<uint8_t>;

// A font file as the editor writes it: two 8 x 8 glyphs, codes 65 and 66, padded with zeros.
Bytes SmallFont(uint8_t fill) {
  // The first two bytes are the Size, low byte first: 7 header bytes and 2 x 8 glyph bytes make
  // 23. The third holds one less than the number of glyphs, so 1 covers the codes 65 and 66.
  Bytes b = {7 + 16, 0, 1, 65, 8, 8, 8};
  // A fill of 0x10 gives the bytes 0x10 to 0x1F and 0x80 gives 0x80 to 0x8F, so kOld and kNew
  // differ in each glyph byte and a save that wrote just some of them would show.
  for (int i = 0; i < 16; ++i) b.push_back(uint8_t(fill + i));
  b.resize(128, 0);
  return b;
}

void Write(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                            std::streamsize(b.size()));
}

const Bytes kOld = SmallFont(0x10);
const Bytes kNew = SmallFont(0x80);

// Loads ny.set (kNew), then saves it under `name`; the screen after the save is s.pbm.
std::string SaveNewAs(const std::string& name) {
  // The snapshot comes after the save and before <Esc>, while a refusal is still on the screen.
  // The name goes in as it stands; adding ".set" is left to the editor.
  return "fn<C-Y>ny<Enter>h" "fn<C-Y>" + name + "<Enter>g<shot s.pbm><Esc>fa";
}

struct SaveCase {
  const char* name;
  bool as_user;
  // Null when the fresh folder will do. It runs in the test's own process, not as the ordinary
  // user, so a file the editor's user must own has to be handed over here.
  std::function<void(const Folder&, const support::OrdinaryUser&)> setup;
  std::string target;  // the name typed into "fontNavn"
  bool saved;          // false: "Fonten kunne ikke gemmes"
  std::function<void(const Folder&, const support::OrdinaryUser&)> check;
};

const SaveCase kSaveCases[] = {
    {"onto a symbolic link: its file gets the font, the link stays", false,
     [](const Folder& f, const auto&) {
       fs::create_directory(f / "fonts");
       Write(f / "fonts" / "real.set", kOld);
       // A relative link is resolved from the folder that holds the link, so this reaches
       // fonts/real.set wherever the scratch folder lies.
       fs::create_symlink("fonts/real.set", f / "link.set");
     },
     "link", true,
     [](const Folder& f, const auto&) {
       EXPECT_TRUE(fs::is_symlink(f / "link.set"));
       EXPECT_EQ(ReadBytes(f / "fonts" / "real.set"), kNew);
     }},
    {"onto a dangling link: its target is made", false,
     [](const Folder& f, const auto&) { fs::create_symlink("made.set", f / "dangling.set"); },
     "dangling", true,
     [](const Folder& f, const auto&) {
       EXPECT_TRUE(fs::is_symlink(f / "dangling.set"));
       // made.set does not exist before the run, so the save has to create what the link names
       // instead of putting a plain file in the link's place.
       EXPECT_EQ(ReadBytes(f / "made.set"), kNew);
     }},
    {"onto a font with two names: both show the new font", false,
     [](const Folder& f, const auto&) {
       Write(f / "one.set", kOld);
       fs::create_hard_link(f / "one.set", f / "two.set");
     },
     "one", true,
     [](const Folder& f, const auto&) {
       EXPECT_EQ(ReadBytes(f / "one.set"), kNew);
       // Writing a new file and renaming it over one.set would split the two names and leave kOld
       // here; both change only if the shared file itself is written.
       EXPECT_EQ(ReadBytes(f / "two.set"), kNew);
     }},
    {"root saving another user's font keeps its owner and group", false,
     [](const Folder& f, const support::OrdinaryUser& u) {
       Write(f / "theirs.set", kOld);
       // The owner is changed only when switch_needed says so; otherwise the file stays with the
       // test's own user, and the check expects that to be u.uid.
       if (u.switch_needed && ::chown((f / "theirs.set").c_str(), u.uid, u.gid) != 0)
         ADD_FAILURE() << "chown";
     },
     "theirs", true,
     [](const Folder& f, const support::OrdinaryUser& u) {
       struct stat st {};
       ::stat((f / "theirs.set").c_str(), &st);
       EXPECT_EQ(st.st_uid, u.uid);
       EXPECT_EQ(st.st_gid, u.gid);
       EXPECT_EQ(ReadBytes(f / "theirs.set"), kNew);
     }},
    {"a read-only font is refused and untouched", true,
     [](const Folder& f, const support::OrdinaryUser& u) {
       Write(f / "ro.set", kOld);
       u.Own(f / "ro.set");
       // Root passes over permission bits, so this case has to run as an ordinary user for 0444 to
       // forbid anything.
       fs::permissions(f / "ro.set", fs::perms(0444));
     },
     "ro", false,
     [](const Folder& f, const auto&) {
       EXPECT_EQ(ReadBytes(f / "ro.set"), kOld);
       EXPECT_EQ(fs::status(f / "ro.set").permissions(), fs::perms(0444));
     }},
    {"a writable font in a folder the user cannot write is saved in place", true,
     [](const Folder& f, const support::OrdinaryUser& u) {
       fs::create_directory(f / "locked");
       Write(f / "locked" / "w.set", kOld);
       u.Own(f / "locked" / "w.set");
       // No entry can be added or renamed in this folder by an ordinary user, so a save through a
       // temporary file beside w.set would fail. Opening w.set itself still works, as the user
       // owns it and may write it.
       fs::permissions(f / "locked", fs::perms(0555));
     },
     "locked/w", true,
     [](const Folder& f, const auto&) {
       EXPECT_EQ(ReadBytes(f / "locked" / "w.set"), kNew);
       // Deleting w.set needs write permission on its folder, so the mode is put back before the
       // scratch folder is removed by a test that is not run as root.
       fs::permissions(f / "locked", fs::perms(0755));
     }},
    {"the system font's name with a font that is no system font is refused", false, nullptr,
     "8x8font.SET", false,
     [](const Folder& f, const auto&) {
       EXPECT_EQ(ReadBytes(f / "8x8font.SET"), ReadBytes(fs::path(FONTEDIT_DATA) / "8x8font.SET"));
     }},
    {"the system font's file under another name is refused the same", false,
     [](const Folder& f, const auto&) { fs::create_symlink("8x8font.SET", f / "sys.set"); },
     "sys.set", false,
     [](const Folder& f, const auto&) {
       EXPECT_EQ(ReadBytes(f / "8x8font.SET"), ReadBytes(fs::path(FONTEDIT_DATA) / "8x8font.SET"));
     }},
    {"the system font's file of another folder is refused the same", false,
     [](const Folder& f, const auto&) { fs::create_directory(f / "sub"); }, "sub/8x8font.SET", false,
     [](const Folder& f, const auto&) { EXPECT_FALSE(fs::exists(f / "sub" / "8x8font.SET")); }},
    {"an empty name is refused: no hidden file .set", false, nullptr, "", false,
     [](const Folder& f, const auto&) { EXPECT_FALSE(fs::exists(f / ".set")); }},
};

TEST(EditorFiles, GemFontSavesToTheFileTheUserMeansOrRefusesAndKeepsIt) {
  const support::OrdinaryUser user = support::OrdinaryUser::Find();
  for (const SaveCase& c : kSaveCases) {
    SCOPED_TRACE(c.name);
    if (c.as_user && !user.available) {
      std::printf("skipped \"%s\": %s\n", c.name, user.why_not.c_str());
      // Skips this one case; GTEST_SKIP would leave the whole test and drop the cases after it.
      continue;
    }
    Folder f;
    Write(f / "ny.set", kNew);
    // The folder is handed over before setup runs, so the owners and modes that setup gives its
    // own files are the last word.
    if (c.as_user) user.Own(f.path());
    if (c.setup) c.setup(f, user);
    const Outcome r = f.Editor(SaveNewAs(c.target), "", c.as_user ? user.CommandPrefix() : "");
    EXPECT_EQ(r.status, 0) << r.out;
    // A refused save is no failed run: the status is 0 either way, and only the message on the
    // screen tells the two apart.
    EXPECT_EQ(ScreenShows(f / "s.pbm", "Fonten kunne ikke gemmes"), !c.saved);
    if (c.check) c.check(f, user);
  }
}

// ".set" is added only to a name with no "." anywhere, on "Hent font" and "Gem font" alike.
// Each name has two different fonts beside it, the name as it stands and the name with ".set";
// the font that loading it brings (saved again as out.set), and the file that saving onto it
// changes, tell which the editor took. The editor runs in the folder w, so that "../up" stays
// inside the scratch folder.
TEST(EditorFiles, TheExtensionIsAddedOnlyToANameWithoutAnyDot) {
  const struct {
    const char* name;
    bool adds;
  } cases[] = {{"abc", true}, {"abc.fnt", false}, {"d.x/abc", false}, {"./abc", false},
               {"../up", false}};
  const Bytes third = SmallFont(0x40);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool save : {false, true}) {
      Folder f;
      const fs::path w = f / "w";
      fs::create_directories(w / "d.x");
      fs::rename(f / "8x8font.SET", w / "8x8font.SET");
      fs::rename(f / "normal.set", w / "normal.set");
      const fs::path as_is = w / c.name, with_set = w / (std::string(c.name) + ".set");
      Write(as_is, kOld);
      Write(with_set, kNew);
      Write(w / "ny.set", third);
      const std::string name = c.name;
      const std::string keys = save ? "fn<C-Y>ny<Enter>h" "fn<C-Y>" + name + "<Enter>g<Esc>fa"
                                    : "fn<C-Y>" + name + "<Enter>h" "fn<C-Y>out<Enter>g<Esc>fa";
      std::ofstream(w / "keys.txt", std::ios::binary) << keys;
      const ts::ShellRun run =
          ts::RunInFolder(w, ts::ShellQuote(FONTEDIT_HEADLESS) + " keys.txt", true);
      ASSERT_EQ(run.status, 0) << run.out;
      if (save) {
        EXPECT_EQ(ReadBytes(as_is), c.adds ? kOld : third);
        EXPECT_EQ(ReadBytes(with_set), c.adds ? third : kNew);
      } else {
        EXPECT_EQ(ReadBytes(w / "out.set"), c.adds ? kNew : kOld);
      }
    }
  }
}

TEST(EditorFiles, TheSystemFontIsSavedWhenTheFontCanBeOne) {
  Folder f;
  Bytes sys = ReadBytes(f / "8x8font.SET");
  // Offset 7 + 65 * 8 = 527. The font keeps its 256 glyphs of 8 x 8 pixels, but its bytes now
  // differ from the bundled file, so the comparison after the run proves that a save took place.
  sys[7 + 65 * 8] ^= 0xFF;  // the top row of "A" inverted
  Write(f / "mine.set", sys);
  const Outcome r = f.Editor("fn<C-Y>mine<Enter>h" "fn<C-Y>8x8font.SET<Enter>g<shot s.pbm><Esc>fa");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(ScreenShows(f / "s.pbm", "Fonten kunne ikke gemmes"));
  EXPECT_EQ(ReadBytes(f / "8x8font.SET"), sys);
  // And the next start reads it.
  EXPECT_EQ(f.Editor("fa").status, 0);
}

TEST(EditorFiles, NamedPipesAreRefusedAtOnceNeverWaitedOn) {
  {
    Folder f;
    ASSERT_EQ(::mkfifo((f / "pipe.set").c_str(), 0644), 0);
    // Opening a pipe to read normally waits until some process opens it to write, and here none
    // does. The timeout turns such a wait into a failed status instead of a hanging suite.
    const Outcome r = f.Editor("fn<C-Y>pipe<Enter>h<shot s.pbm><Esc>fa", "", "timeout 20 ");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(ScreenShows(f / "s.pbm", "Fonten kunne ikke hentes"));
  }
  struct Start {
    const char* file;
    const char* message;
  } starts[] = {
      {"normal.set", "ZEB-font: Fonten findes ikke i aktive bibliotek"},
      {"8x8font.SET", "ZEB-graf: Systemfonten findes ikke i aktive bibliotek"},
  };
  for (const Start& s : starts) {
    SCOPED_TRACE(s.file);
    Folder f;
    // Folder has already copied this font in, and mkfifo fails on a name that exists.
    fs::remove(f / s.file);
    ASSERT_EQ(::mkfifo((f / s.file).c_str(), 0644), 0);
    const Outcome r = f.Editor("fa", "", "timeout 20 ");
    EXPECT_EQ(r.status, 1) << r.out;  // a library error, not the timeout's 124
    EXPECT_NE(r.out.find(s.message), std::string::npos) << r.out;
  }
}

TEST(EditorFiles, TheRunnerChecksItsPictureBeforeTheRunAndFailsWhenOneIsNotWritten) {
  Folder f;
  for (const char* screen : {"x.gif", "nomappe/x.png", "."}) {
    SCOPED_TRACE(screen);
    const Outcome r = f.Editor("fa", std::string("--screen ") + screen);
    // A bad --screen argument gives 2, unlike the 1 of a picture in the key script that could not
    // be written, so the two failures can be told apart by status.
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("--screen"), std::string::npos) << r.out;
  }
  // A picture of the script that cannot be written fails a run that ended well.
  const Outcome r = f.Editor("<shot nomappe/x.pbm>fa");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("nomappe/x.pbm"), std::string::npos) << r.out;
}

TEST(EditorFiles, ALibraryErrorForLackOfMemoryEndsTheRunWithNothingLeftTaken) {
  // The sanitizer build's leak check fails the run (a status of its own) if a block is left.
  Folder f;
  const Outcome r = f.Editor("f", "--heap 43768");
  EXPECT_EQ(r.status, 1) << r.out;
  // Other library errors end with status 1 too, as the named pipes at start do, so the text is
  // needed to show that memory was the cause.
  EXPECT_NE(r.out.find("ZEB-graf: Lageret er opbrugt"), std::string::npos) << r.out;
}

}  // namespace
