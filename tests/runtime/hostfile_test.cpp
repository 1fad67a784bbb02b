/*
 * Exercises the host-file reads and writes of namespace rt against real files, links, pipes,
 * devices, locks and killed processes in scratch folders. Most tests walk a table: a row prepares
 * a folder, a save or load runs, then the errno, the bytes and often the folder's exact listing
 * are compared, so a stray temporary name or backup fails the test too. Faults and kills come in
 * by replacing entries of the shared table rt::HostCalls(), short waits and captured notices
 * through rt::HostSettings(). Both must be back at their defaults before another test uses them.
 * Work that needs another user, a captured output or a death by SIGKILL runs in a child process,
 * whose changes to that shared state die with it.
 */
#include "runtime/hostfile.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/user.h"

namespace {

namespace fs = std::filesystem;
using rt::HostWriteWay;
using ts::ReadAll;
using ts::ScratchDir;

// 12 bytes against the 37 of kNew. The lengths differ, so a save that forgot to cut or extend the
// file would show in a plain comparison.
const std::string kOld = "the old font";
const std::string kNew = "the new font, longer than the old one";

// Writes over an existing file without giving it a new inode, so its other hard links see the
// content too. The stream is a temporary and is closed at the end of its statement. The mode is
// set after that, which lets a read-only mode such as 0444 be asked for and keeps the umask out of
// the result.
void Put(const fs::path& path, const std::string& content, fs::perms mode = fs::perms(0644)) {
  std::ofstream(path, std::ios::binary) << content;
  fs::permissions(path, mode);
}

mode_t ModeOf(const fs::path& p) {
  // Starts zeroed, so a name that does not exist gives mode 0, which matches no file type. lstat
  // reports on a link itself, not on what it points to.
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode;
}

// Lists one level only, hidden names and dangling links included. Comparing the whole set with the
// expected one is how the tests notice leftovers they could not name beforehand.
std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The user's folder of backups of every save of the test binary lies in a scratch folder, so
// that no real user folder is touched; removed when the binary ends.
struct ScratchStateHome {
  fs::path folder;
  // Runs while globals are initialised, before main, so the environment is in place before the
  // first test and is inherited by the children forked later.
  ScratchStateHome() {
    std::string pattern = (fs::temp_directory_path() / "fontedit-state-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkdtemp writes the chosen name over the six X's, so it needs a writable, null-terminated
    // buffer and cannot be given pattern itself.
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) ::abort();
    folder = name.data();
    ::setenv("HOME", folder.c_str(), 1);
    ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
  }
  ~ScratchStateHome() {
    // The overload with an error code does not throw for a folder that cannot be removed, and an
    // exception leaving a destructor would end the program.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
} g_state_home;

// Stops the test binary if a read or write waits: the failure is then a dead test, not a
// suite that never ends.
struct Watchdog {
  // SIGALRM is left at its default action, which ends the process. A process has one alarm, so a
  // second Watchdog alive at the same time would replace the first one's time. A forked child does
  // not inherit the alarm, but a parent stuck waiting for that child is still ended.
  explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
  ~Watchdog() { ::alarm(0); }
};

// ---- Writes: where the bytes go ----

struct WriteCase {
  const char* name;
  // Only the write changes user. The setup and the check run in the test process itself, so a file
  // that must belong to the user has to be handed over with Own.
  bool as_user;  // run as an ordinary user in a folder that user owns
  // Prepares the folder; returns the name to write.
  std::function<std::string(const fs::path& dir, const support::OrdinaryUser& u)> setup;
  int error;  // 0: written
  // Checks afterwards (the folder, the user).
  std::function<void(const fs::path& dir, const support::OrdinaryUser& u)> check;
};

// Each row gives the name, as_user, the setup, the expected errno and the check. A null check
// means that the errno alone decides.
const WriteCase kWriteCases[] = {
    {"a new file gets 0666 less the umask", false,
     [](const fs::path& d, const auto&) { return (d / "new.set").string(); }, 0,
     [](const fs::path& d, const auto&) {
       EXPECT_EQ(ReadAll(d / "new.set"), kNew);
       // The umask can only be read by setting another one, so the old value is put back at once.
       // With a umask of 022 the expected mode is 0666 & ~022 = 0644.
       const mode_t mask = ::umask(0);
       ::umask(mask);
       EXPECT_EQ(ModeOf(d / "new.set") & 07777, 0666 & ~mask);
       EXPECT_EQ(Entries(d), (std::set<std::string>{"new.set"}));
     }},
    {"a file is replaced keeping its mode", false,
     [](const fs::path& d, const auto&) {
       // 0640 is not what a new file gets under the common umask 022, which is 0644, so a
       // replacement that forgot to copy the mode would be seen.
       Put(d / "a.set", kOld, fs::perms(0640));
       return (d / "a.set").string();
     },
     0,
     [](const fs::path& d, const auto&) {
       EXPECT_EQ(ReadAll(d / "a.set"), kNew);
       EXPECT_EQ(ModeOf(d / "a.set") & 07777, 0640u);
       EXPECT_EQ(Entries(d), (std::set<std::string>{"a.set"}));
     }},
    {"a relative symbolic link stays a link and its file gets the bytes", false,
     [](const fs::path& d, const auto&) {
       fs::create_directory(d / "fonts");
       Put(d / "fonts" / "real.set", kOld);
       // The target is relative to the link's own folder. A writer that resolved it from the
       // current folder would look for fonts/real.set in the wrong place.
       fs::create_symlink("fonts/real.set", d / "link.set");
       return (d / "link.set").string();
     },
     0,
     [](const fs::path& d, const auto&) {
       EXPECT_TRUE(fs::is_symlink(d / "link.set"));
       // The link's text must be unchanged, not just lead to the same file: a link rewritten with
       // an absolute path fails here.
       EXPECT_EQ(fs::read_symlink(d / "link.set"), "fonts/real.set");
       EXPECT_EQ(ReadAll(d / "fonts" / "real.set"), kNew);
       EXPECT_EQ(Entries(d / "fonts"), (std::set<std::string>{"real.set"}));
     }},
    {"a chain of links, relative to each link's folder, ends at the file", false,
     [](const fs::path& d, const auto&) {
       fs::create_directory(d / "sub");
       Put(d / "real.set", kOld);
       // Read from sub, ../real.set is real.set in the scratch folder. Read from the folder of
       // first.set it would lead out of the scratch folder, so each hop has to be resolved from
       // its own link.
       fs::create_symlink("../real.set", d / "sub" / "hop.set");
       fs::create_symlink((d / "sub" / "hop.set").string(), d / "first.set");
       return (d / "first.set").string();
     },
     0,
     [](const fs::path& d, const auto&) {
       EXPECT_TRUE(fs::is_symlink(d / "first.set"));
       EXPECT_TRUE(fs::is_symlink(d / "sub" / "hop.set"));
       EXPECT_EQ(ReadAll(d / "real.set"), kNew);
     }},
    {"a dangling link's target is created", false,
     [](const fs::path& d, const auto&) {
       // made.set does not exist yet. The save must make it under that name and leave the link a
       // link, instead of putting a regular file in the link's place.
       fs::create_symlink("made.set", d / "dangling.set");
       return (d / "dangling.set").string();
     },
     0,
     [](const fs::path& d, const auto&) {
       EXPECT_TRUE(fs::is_symlink(d / "dangling.set"));
       EXPECT_EQ(ReadAll(d / "made.set"), kNew);
     }},
    {"both names of a hard-linked file see the new bytes", false,
     [](const fs::path& d, const auto&) {
       Put(d / "one.set", kOld);
       // Renaming a new file over one.set would leave two.set on the old inode with the old bytes.
       // The new bytes must therefore go into the existing inode, and the link count of 2
       // afterwards shows that the names were not parted.
       fs::create_hard_link(d / "one.set", d / "two.set");
       return (d / "one.set").string();
     },
     0,
     [](const fs::path& d, const auto&) {
       EXPECT_EQ(ReadAll(d / "one.set"), kNew);
       EXPECT_EQ(ReadAll(d / "two.set"), kNew);
       EXPECT_EQ(fs::hard_link_count(d / "one.set"), 2u);
     }},
    {"a link loop is refused", false,
     [](const fs::path& d, const auto&) {
       // a.set leads to b.set and back again, so following the links never reaches a file and must
       // stop with ELOOP.
       fs::create_symlink("b.set", d / "a.set");
       fs::create_symlink("a.set", d / "b.set");
       return (d / "a.set").string();
     },
     ELOOP, nullptr},
    {"a folder is refused", false,
     [](const fs::path& d, const auto&) {
       fs::create_directory(d / "f.set");
       return (d / "f.set").string();
     },
     EISDIR, nullptr},
    {"a missing folder is refused", false,
     [](const fs::path& d, const auto&) { return (d / "no" / "x.set").string(); }, ENOENT,
     nullptr},
    {"an empty name is refused", false, [](const fs::path&, const auto&) { return std::string(); },
     ENOENT, nullptr},
    {"a character device is written straight to, never replaced", false,
     [](const fs::path&, const auto&) { return std::string("/dev/null"); }, 0,
     [](const fs::path&, const auto&) {
       EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));
     }},
    {"a named pipe nobody reads is refused at once", false,
     [](const fs::path& d, const auto&) {
       ::mkfifo((d / "pipe").c_str(), 0644);
       // A non-blocking open for writing gives ENXIO when a pipe has no reader. A blocking open
       // would wait here until the watchdog ended the binary.
       return (d / "pipe").string();
     },
     ENXIO,
     [](const fs::path& d, const auto&) { EXPECT_TRUE(S_ISFIFO(ModeOf(d / "pipe"))); }},
    {"root saving another user's file keeps its owner and group", false,
     [](const fs::path& d, const support::OrdinaryUser& u) {
       Put(d / "theirs.set", kOld);
       // Giving a file away takes root. When no switch of user is needed, the test already runs as
       // that user and the file is theirs from the start.
       if (u.switch_needed && ::chown((d / "theirs.set").c_str(), u.uid, u.gid) != 0)
         ADD_FAILURE() << "chown";
       return (d / "theirs.set").string();
     },
     0,
     [](const fs::path& d, const support::OrdinaryUser& u) {
       struct stat st {};
       ::stat((d / "theirs.set").c_str(), &st);
       // A file that root creates belongs to root, so a save that replaces this one has to hand
       // the new file to the old owner and group.
       EXPECT_EQ(st.st_uid, u.uid);
       EXPECT_EQ(st.st_gid, u.gid);
       EXPECT_EQ(ReadAll(d / "theirs.set"), kNew);
     }},
    {"a read-only file is refused and untouched", true,
     [](const fs::path& d, const support::OrdinaryUser& u) {
       Put(d / "ro.set", kOld, fs::perms(0444));
       u.Own(d / "ro.set");
       return (d / "ro.set").string();
     },
     EACCES,
     [](const fs::path& d, const auto&) {
       EXPECT_EQ(ReadAll(d / "ro.set"), kOld);
       EXPECT_EQ(ModeOf(d / "ro.set") & 07777, 0444u);
     }},
    {"a read-only file is refused for root too, by its mode bits", false,
     [](const fs::path& d, const auto&) {
       // Root passes the kernel's permission checks for writing whatever the mode says, so for
       // root the refusal has to come from looking at the mode bits.
       Put(d / "ro.set", kOld, fs::perms(0444));
       return (d / "ro.set").string();
     },
     EACCES,
     [](const fs::path& d, const auto&) {
       EXPECT_EQ(ReadAll(d / "ro.set"), kOld);
       EXPECT_EQ(Entries(d), (std::set<std::string>{"ro.set"}));
     }},
    {"a writable file in a folder that takes no new file is written in place", true,
     [](const fs::path& d, const support::OrdinaryUser& u) {
       fs::create_directory(d / "locked");
       Put(d / "locked" / "w.set", kOld);
       u.Own(d / "locked" / "w.set");
       // 0555 lets the folder be entered but takes no new entry, so neither a temporary file nor a
       // backup can be made beside w.set. It is set last, because an ordinary user running the
       // test could not create w.set afterwards.
       fs::permissions(d / "locked", fs::perms(0555));
       return (d / "locked" / "w.set").string();
     },
     0,
     [](const fs::path& d, const auto&) {
       EXPECT_EQ(ReadAll(d / "locked" / "w.set"), kNew);
       // Removing w.set takes write permission on its folder, so the mode is opened again once the
       // checks are done.
       fs::permissions(d / "locked", fs::perms(0755));
     }},
    {"a new file in a folder that takes none is refused", true,
     [](const fs::path& d, const auto&) {
       fs::create_directory(d / "closed");
       fs::permissions(d / "closed", fs::perms(0555));
       return (d / "closed" / "n.set").string();
     },
     EACCES,
     [](const fs::path& d, const auto&) {
       // The refusal must come without a trace: no empty file and no hidden name.
       EXPECT_TRUE(fs::is_empty(d / "closed"));
       fs::permissions(d / "closed", fs::perms(0755));
     }},
    {"an ordinary user's own file is replaced, keeping mode, owner and group", true,
     [](const fs::path& d, const support::OrdinaryUser& u) {
       Put(d / "mine.set", kOld, fs::perms(0600));
       u.Own(d / "mine.set");
       return (d / "mine.set").string();
     },
     0,
     [](const fs::path& d, const support::OrdinaryUser& u) {
       struct stat st {};
       ::stat((d / "mine.set").c_str(), &st);
       EXPECT_EQ(st.st_uid, u.uid);
       EXPECT_EQ(st.st_mode & 07777, 0600u);
       EXPECT_EQ(ReadAll(d / "mine.set"), kNew);
       EXPECT_EQ(Entries(d), (std::set<std::string>{"mine.set"}));
     }},
};

// Runs the rows in order, each in a scratch folder of its own. Rows for an ordinary user go
// through user.Run, the others call WriteHostFile directly and can therefore also check the
// message and the separate writability check.
TEST(HostFileWrite, EachKindOfTargetGetsWhatItsUserMeans) {
  const support::OrdinaryUser user = support::OrdinaryUser::Find();
  Watchdog watchdog(20);
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.name);
    if (c.as_user && !user.available) {
      // Printed, not reported with GTEST_SKIP, which would leave the test and drop the rows still
      // to come.
      std::printf("skipped \"%s\": %s\n", c.name, user.why_not.c_str());
      continue;
    }
    ScratchDir dir;
    // This must come before the setup, which may close folders inside it. Only the folder changes
    // hands here; files the setup makes are given over by the row itself.
    if (c.as_user) user.Own(dir.path());
    const std::string path = c.setup(dir.path(), user);
    int error = 0;
    if (c.as_user) {
      // An int is all that comes back from Run, so these rows compare the errno and leave ok and
      // the message alone. -1 is kept for a child that did not run to its end.
      error = user.Run([&] { return rt::WriteHostFile(path, kNew).error; });
      ASSERT_NE(error, -1) << "the child could not run as the ordinary user";
    } else {
      const rt::HostWriteResult r = rt::WriteHostFile(path, kNew);
      error = r.error;
      EXPECT_EQ(r.ok, error == 0);
      if (!r.ok) {
        EXPECT_NE(r.message.find("cannot write"), std::string::npos) << r.message;
      }
      // The check before a run says the same as the write.
      if (!path.empty() && !fs::is_symlink(path) && c.error != ENXIO) {
        EXPECT_EQ(rt::CheckHostFileWritable(path).error, c.error);
      }
    }
    EXPECT_EQ(error, c.error) << std::strerror(error);
    if (c.check) c.check(dir.path(), user);
  }
}

// ---- Links in a shared folder (such as /tmp) ----

// A folder everybody may write, in a scratch folder that nobody can reach, with one link in it,
// planted by nobody or by root.
struct SharedLinkCase {
  const char* name;
  bool folder_of_nobody;  // the shared folder belongs to nobody (else to root)
  bool sticky;
  bool link_by_nobody;  // else by root
  const char* link;     // the link's name in the shared folder
  const char* to;       // where it points: a name in the scratch folder
  const char* save;     // the name saved, in the shared folder
  bool saved_by_nobody;  // else by root
  int error;
  // Null in the refused rows, where both files of the scratch folder must keep their old bytes.
  const char* written;  // the file of the scratch folder that gets the bytes, when written
};

// The rows follow Linux's rule for protected symbolic links: in a sticky folder that everybody may
// write, a link is followed only if it belongs to the user following it or to the folder's owner.
// So a link by nobody in root's folder stops root with EACCES, the same link in a folder of
// nobody's is followed, and so is one used by nobody. Without the sticky bit the rule does not
// apply.
const SharedLinkCase kSharedLinkCases[] = {
    {"another user's link is not followed", false, true, true, "link.set", "secret.set",
     "link.set", false, EACCES, nullptr},
    {"nor is a dangling one: nothing is made where it points", false, true, true, "link.set",
     "made.set", "link.set", false, EACCES, nullptr},
    {"nor another user's link to a folder on the way", false, true, true, "dir", "sub",
     "dir/x.set", false, EACCES, nullptr},
    {"a link of the user saving is followed, in another user's folder too", true, true, false,
     "link.set", "secret.set", "link.set", false, 0, "secret.set"},
    {"a link of the folder's owner is followed", true, true, true, "link.set", "secret.set",
     "link.set", false, 0, "secret.set"},
    {"without the sticky bit a link of anyone is followed", false, false, true, "link.set",
     "secret.set", "link.set", false, 0, "secret.set"},
    {"another user's link is followed for that user", false, true, true, "link.set", "open.set",
     "link.set", true, 0, "open.set"},
};

// Builds the shared folder and its link for each row, saves through the link as root or as the
// other user, then checks that nothing changed except the one file the row names.
TEST(HostFileWrite, ALinkInASharedStickyFolderIsFollowedOnlyWhereTheKernelsRuleAllows) {
  const support::OrdinaryUser user = support::OrdinaryUser::Find();
  if (!user.switch_needed) GTEST_SKIP() << "only root can plant a link as another user";
  Watchdog watchdog(30);
  for (const SharedLinkCase& c : kSharedLinkCases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path d = dir.path();
    // Lets the other user pass through to the shared folder and to open.set, while creating names
    // in this folder remains root's alone.
    fs::permissions(d, fs::perms(0755));
    Put(d / "secret.set", kOld, fs::perms(0600));
    // 0666 lets the other user write this file in the last row, where that user saves through a
    // link of their own. secret.set beside it is open to root only.
    Put(d / "open.set", kOld, fs::perms(0666));
    fs::create_directory(d / "sub");
    const fs::path shared = d / "shared";
    fs::create_directory(shared);
    if (c.folder_of_nobody) user.Own(shared);
    // chmod sets the exact mode, while the mode given when a folder is created is cut by the
    // umask. 01777 is the mode /tmp commonly has.
    ASSERT_EQ(::chmod(shared.c_str(), c.sticky ? 01777 : 0777), 0);
    // A link belongs to whoever makes it, so the command runs under the prefix that switches user
    // when the other user shall own it. The target is an absolute path because it lies outside the
    // shared folder.
    const std::string ln = "ln -s '" + (d / c.to).string() + "' '" + (shared / c.link).string() + "'";
    ASSERT_EQ(std::system(((c.link_by_nobody ? user.CommandPrefix() : "") + ln).c_str()), 0);
    struct stat link {};
    ASSERT_EQ(::lstat((shared / c.link).c_str(), &link), 0);
    // Without this check, a prefix that failed to switch user would leave a link of root's, and
    // the rows would test another case than the one they name.
    ASSERT_EQ(link.st_uid, c.link_by_nobody ? user.uid : 0u);
    const std::set<std::string> before = Entries(d);

    const std::string path = (shared / c.save).string();
    int error = 0;
    if (c.saved_by_nobody) {
      error = user.Run([&] { return rt::WriteHostFile(path, kNew).error; });
      ASSERT_NE(error, -1);
    } else {
      // Asked before the write here, so the check has to find the forbidden link by itself and not
      // through anything the save did.
      EXPECT_EQ(rt::CheckHostFileWritable(path).error, c.error);
      const rt::HostWriteResult r = rt::WriteHostFile(path, kNew);
      error = r.error;
      if (c.error != 0) {
        // EACCES can have other causes, so the Danish reason must name the symbolic link and say
        // that it is not followed.
        EXPECT_NE(r.reason.find("symbolsk link"), std::string::npos) << r.message;
        EXPECT_NE(r.reason.find("følges ikke"), std::string::npos) << r.message;
      }
    }
    EXPECT_EQ(error, c.error) << std::strerror(error);
    // In the dangling row this is what shows that made.set was not created. In the followed rows
    // it shows that no hidden name stayed beside the target.
    EXPECT_EQ(Entries(d), before);
    EXPECT_EQ(Entries(shared), (std::set<std::string>{c.link}));
    EXPECT_TRUE(fs::is_empty(d / "sub"));
    EXPECT_TRUE(fs::is_symlink(shared / c.link));
    for (const std::string file : {"secret.set", "open.set"}) {
      // The null test comes first because comparing a std::string with a null pointer is
      // undefined. The conditional applies to the whole && expression, so a refused row expects
      // kOld for both files.
      EXPECT_EQ(ReadAll(d / file), c.written != nullptr && file == c.written ? kNew : kOld)
          << file;
    }
    EXPECT_EQ(ModeOf(d / "secret.set") & 07777, 0600u);
  }
}

// ---- Names the program uses beside a file ----

std::string BackupNameOf(const fs::path& file) {
  // The name is built from the device and inode, so all hard links of a file, and links leading to
  // it, give the same one. Device 0x801 and inode 0x2a give
  // .fontedit-backup-0000000000000801-000000000000002a, 50 characters, which fits the buffer. The
  // tests work it out on their own, so it has to change together with the program's naming. A save
  // that replaces the file gives it a new inode and so another name.
  struct stat st {};
  ::stat(file.c_str(), &st);
  char name[64];
  std::snprintf(name, sizeof name, ".fontedit-backup-%016llx-%016llx",
                static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return name;
}

// Plants files beside k.set, loads it, saves it, and compares the listing with the row's own. The
// load must leave the folder exactly as it was; only the save may clean up, and only names that
// match its own pattern.
TEST(HostFileWrite, OnlyFilesTheProgramMadeAreEverRemoved) {
  Watchdog watchdog(20);
  struct Case {
    const char* name;
    std::function<void(const fs::path& d)> plant;  // beside k.set (and its second name, if any)
    bool two_names;
    int error;
    // The word "backup" stands for the name from BackupNameOf, which is not known until k.set has
    // an inode.
    std::set<std::string> left;  // besides k.set (and m.set)
  } cases[] = {
      {"a user's own files and folders of names like the program's stay",
       [](const fs::path& d) {
         // Each planted name misses the program's pattern in one way: no hex digits, a folder
         // instead of a file, capital letters, 15 digits instead of 16, or the name of another
         // file. Loosening the match in any of these respects would remove something of the
         // user's.
         Put(d / ".k.set.fontedit-save", "the user's own");
         fs::create_directory(d / ".k.set.fontedit-0123456789abcdef");
         Put(d / ".k.set.fontedit-0123456789ABCDEF", "the user's own");
         Put(d / ".k.set.fontedit-0123456789abcde", "the user's own");
         Put(d / ".m.set.fontedit-0123456789abcdef", "another file's");
       },
       false, 0,
       {".k.set.fontedit-save", ".k.set.fontedit-0123456789abcdef",
        ".k.set.fontedit-0123456789ABCDEF", ".k.set.fontedit-0123456789abcde",
        ".m.set.fontedit-0123456789abcdef"}},
      {"a folder of the name older saves used does not block a save",
       [](const fs::path& d) { fs::create_directory(d / ".k.set.fontedit-save"); }, false, 0,
       {".k.set.fontedit-save"}},
      {"a killed save's hidden name goes with the next save",
       [](const fs::path& d) { Put(d / ".k.set.fontedit-0123456789abcdef", kNew); }, false, 0,
       {}},
      {"a user's file of a backup's name is neither put back nor removed, and refuses the save",
       [](const fs::path& d) { Put(d / BackupNameOf(d / "k.set"), "the user's own"); }, true,
       EEXIST, {"backup"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path d = dir.path();
    Put(d / "k.set", kOld);
    // A second name makes the save go in place, and that is the kind of save that needs the
    // backup's name.
    if (c.two_names) fs::create_hard_link(d / "k.set", d / "m.set");
    const std::string backup = BackupNameOf(d / "k.set");
    c.plant(d);
    std::set<std::string> expected = {"k.set"};
    if (c.two_names) expected.insert("m.set");
    for (const std::string& name : c.left) expected.insert(name == "backup" ? backup : name);
    const std::set<std::string> before = Entries(d);
    std::map<std::string, std::string> contents;
    for (const std::string& name : before)
      if (fs::is_regular_file(d / name)) contents[name] = ReadAll(d / name);

    std::vector<uint8_t> bytes;
    EXPECT_TRUE(rt::ReadHostFile((d / "k.set").string(), 1000, bytes).ok);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kOld);
    // Loading removes nothing, not even the hidden name of a killed save, which goes with the save
    // below. The bytes read above also show that the planted backup was not taken for a real one.
    EXPECT_EQ(Entries(d), before);
    const rt::HostWriteResult r = rt::WriteHostFile((d / "k.set").string(), kNew);
    EXPECT_EQ(r.error, c.error) << r.message;
    if (!r.ok) {
      // The Danish words say that the program did not make the file in the way. The row with the
      // planted backup is the one that comes here.
      EXPECT_NE(r.reason.find("ikke har lavet"), std::string::npos) << r.message;
    }
    EXPECT_EQ(ReadAll(d / "k.set"), r.ok ? kNew : kOld);
    EXPECT_EQ(Entries(d), expected);
    for (const auto& [name, content] : contents) {
      // k.set and m.set are judged above. A planted name that is expected to be gone must be
      // passed over, since there is nothing left to read.
      if (name != "k.set" && name != "m.set" && expected.count(name) > 0) {
        EXPECT_EQ(ReadAll(d / name), content) << name;
      }
    }
  }
}

// A name that appears between the check and the link, for the test below.
fs::path g_appearing;

// Covers names taken before the save starts, then a name taken in the short time between the check
// and the link.
TEST(HostFileWrite, KeepExistingWritesOnlyToAFreeName) {
  Watchdog watchdog(20);
  rt::HostWriteOptions keep;
  keep.keep_existing = true;
  ScratchDir dir;
  const fs::path d = dir.path();

  EXPECT_TRUE(rt::WriteHostFile((d / "new.set").string(), kNew, keep).ok);
  EXPECT_EQ(ReadAll(d / "new.set"), kNew);

  std::ofstream(d / "old.set") << kOld;
  fs::create_directory(d / "folder");
  // Nothing exists where this link points, yet the name itself is taken. A check that followed the
  // link would find the name free and create nowhere.set.
  fs::create_symlink("nowhere.set", d / "dangling.set");
  for (const char* taken : {"old.set", "folder", "dangling.set"}) {
    SCOPED_TRACE(taken);
    const rt::HostWriteResult r = rt::WriteHostFile((d / taken).string(), kNew, keep);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, EEXIST);
  }
  EXPECT_EQ(ReadAll(d / "old.set"), kOld);
  EXPECT_FALSE(fs::exists(d / "nowhere.set"));

  // Taken after the check: the link to the name fails and the newcomer stays.
  g_appearing = d / "late.set";
  rt::HostCalls().linkat = [](int fd, const char* a, int td, const char* b, int f) {
    // Creates the rival file just before the real call. linkat fails with EEXIST when the name
    // exists, where a rename would silently replace the newcomer. Only the last part of the name
    // is compared, because linkat may be given a name relative to a folder descriptor.
    if (fs::path(b).filename() == g_appearing.filename()) std::ofstream(g_appearing) << kOld;
    return rt::RealHostCalls().linkat(fd, a, td, b, f);
  };
  const rt::HostWriteResult late = rt::WriteHostFile(g_appearing.string(), kNew, keep);
  // Puts the whole table back before the checks, so a failing check cannot leave the
  // rival-planting call active for later tests.
  rt::HostCalls() = rt::RealHostCalls();
  EXPECT_EQ(late.error, EEXIST);
  EXPECT_EQ(ReadAll(g_appearing), kOld);
  // The hidden name of the save that lost the race must be gone too.
  EXPECT_EQ(Entries(d), (std::set<std::string>{"dangling.set", "folder", "late.set", "new.set",
                                               "old.set"}));
}

// Runs f in a child whose standard output is a pipe; returns what it wrote there.
std::string OutputOfChild(const std::function<void()>& f) {
  // The child leaves through _exit, which does not flush stdio, so a function that prints with
  // printf has to flush standard output itself.
  int p[2];
  if (::pipe(p) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(p[1], STDOUT_FILENO);
    ::close(p[0]);
    ::close(p[1]);
    f();
    ::_exit(0);
  }
  ::close(p[1]);
  std::string out;
  char buf[256];
  // Reads until every write end is closed, which is why the parent closes its own first. The wait
  // for the child comes after, since a child with more output than the pipe holds would otherwise
  // block for ever.
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
  ::close(p[0]);
  ::waitpid(pid, nullptr, 0);
  return out;
}

TEST(HostFileWrite, StandardOutputAndDevStdoutAreStreamedTo) {
  Watchdog watchdog(20);
  EXPECT_EQ(OutputOfChild([] {
              rt::HostWriteOptions o;
              o.dash_is_stdout = true;
              if (!rt::WriteHostFile("-", kNew, o).ok) ::_exit(1);
            }),
            kNew);
  EXPECT_EQ(OutputOfChild([] {
              // In the child, /dev/stdout leads to the pipe, so the save cannot replace anything
              // and has to stream.
              const rt::HostWriteResult r = rt::WriteHostFile("/dev/stdout", kNew);
              if (r.way != HostWriteWay::Streamed) ::_exit(1);
            }),
            kNew);
  // Without the option "-" is a file name like any other.
  ScratchDir dir;
  const fs::path cwd = fs::current_path();
  // "-" is a relative name, so the file lands in the current folder. That is the scratch folder
  // for the moment, and the old one is set again before the scratch folder goes away.
  fs::current_path(dir.path());
  EXPECT_TRUE(rt::WriteHostFile("-", kNew).ok);
  EXPECT_EQ(ReadAll("-"), kNew);
  fs::current_path(cwd);
}

TEST(HostFileWrite, APipeWithAReaderGetsTheBytes) {
  Watchdog watchdog(20);
  ScratchDir dir;
  const std::string pipe = dir.File("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Opening a pipe for reading waits for a writer, and the read ends when the writer closes. The
    // child then reports through its exit status whether the bytes arrived whole.
    std::ifstream in(pipe, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::_exit(got == kNew ? 0 : 1);
  }
  rt::HostWriteResult r;
  // The save gives ENXIO until the child has reached its open. The pauses add up to at most 500
  // times 2 ms, about one second, before the last result is judged as it stands.
  for (int i = 0; i < 500; ++i) {  // until the reader has opened its end
    r = rt::WriteHostFile(pipe, kNew);
    if (r.error != ENXIO) break;
    ::usleep(2000);
  }
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.way, HostWriteWay::Streamed);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(p[0]);
  ::close(p[1]);
}

// Names of an existing file are the same when they reach the same inode, whether through "..", a
// symbolic link or a hard link. For files that do not exist yet the folder and last name must
// decide: sub/../new.set equals new.set, while sub/new.set does not. An empty name equals nothing
// here.
TEST(HostFileNames, SameHostFileFollowsLinksAndKnowsFilesNotYetMade) {
  ScratchDir dir;
  const fs::path d = dir.path();
  Put(d / "sys.set", kOld);
  fs::create_directory(d / "sub");
  fs::create_symlink("sys.set", d / "link.set");
  fs::create_hard_link(d / "sys.set", d / "hard.set");
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {(d / "sys.set").string(), (d / "sys.set").string(), true},
      {(d / "sub" / ".." / "sys.set").string(), (d / "sys.set").string(), true},
      {(d / "link.set").string(), (d / "sys.set").string(), true},
      {(d / "hard.set").string(), (d / "sys.set").string(), true},
      {(d / "other.set").string(), (d / "sys.set").string(), false},
      {(d / "sub" / ".." / "new.set").string(), (d / "new.set").string(), true},
      {(d / "sub" / "new.set").string(), (d / "new.set").string(), false},
      {"", (d / "sys.set").string(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(rt::SameHostFile(c.a, c.b), c.same);
  }
}

// ---- Reads ----

TEST(HostFileRead, ReadsRegularFilesUpToTheCapAndNothingElse) {
  Watchdog watchdog(20);
  ScratchDir dir;
  // Exactly ten bytes, to test the limit from both sides: a cap of 10 reads the file and a cap of
  // 9 gives EFBIG, so the cap itself is still allowed.
  Put(dir.path() / "ten", "0123456789");
  fs::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0644), 0);
  struct Case {
    std::string path;
    std::size_t cap;
    int error;
  } cases[] = {
      {dir.File("ten"), 10, 0},
      {dir.File("ten"), 9, EFBIG},
      {dir.File("folder"), 100, EISDIR},
      {dir.File("pipe"), 100, EINVAL},  // at once: the open does not wait for a writer
      {"/dev/zero", 100, EINVAL},
      {dir.File("missing"), 100, ENOENT},
      {"", 100, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starts with bytes in it, so a failed read has to empty the vector, and a good one must
    // replace its content instead of adding to it.
    std::vector<uint8_t> bytes{1, 2, 3};
    const rt::HostReadResult r = rt::ReadHostFile(c.path, c.cap, bytes);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.ok, c.error == 0);
    if (r.ok) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
    } else {
      EXPECT_TRUE(bytes.empty());
    }
  }
}

TEST(HostFileRead, StandardInputIsReadUpToTheCap) {
  Watchdog watchdog(20);
  for (const char* source : {"/dev/zero", "/dev/null"}) {
    SCOPED_TRACE(source);
    const std::string result = OutputOfChild([source] {
      // Done in the child, so the standard input of the test binary is left alone.
      std::FILE* in = std::freopen(source, "rb", stdin);
      if (!in) ::_exit(1);
      rt::HostReadOptions o;
      o.dash_is_stdin = true;
      std::vector<uint8_t> bytes;
      // /dev/zero never ends, so only the cap can stop this read. It must then give EFBIG and an
      // empty vector, printed as the error number followed by 0. /dev/null ends at once and gives
      // "0 0", an empty but successful read.
      const rt::HostReadResult r = rt::ReadHostFile("-", 1000, bytes, o);
      std::printf("%d %zu", r.error, bytes.size());
      // The child ends through _exit, which would lose the text still in the buffer.
      std::fflush(stdout);
    });
    EXPECT_EQ(result, std::string(source) == "/dev/zero" ? std::to_string(EFBIG) + " 0" : "0 0");
  }
}

// ---- Locks: another program's save or load in the way ----

std::vector<std::string> g_notices;

// While it lives, the module's notices are kept in g_notices and its locks are waited for
// `wait_ms` at most.
struct Notices {
  // Only one may live at a time: the destructor sets default settings, not the ones it found, and
  // the constructor empties the shared list of notices.
  explicit Notices(int wait_ms = 10000) {
    g_notices.clear();
    rt::HostSettings().notice = [](const std::string& text) { g_notices.push_back(text); };
    rt::HostSettings().lock_wait_ms = wait_ms;
  }
  ~Notices() { rt::HostSettings() = rt::HostFileSettings{}; }
  // Looks for the words anywhere in any notice. A child has its own copy of the list, so this has
  // to be asked in the process that did the save or load.
  static bool Said(const std::string& words) {
    return std::any_of(g_notices.begin(), g_notices.end(), [&](const std::string& n) {
      return n.find(words) != std::string::npos;
    });
  }
};

// Another process holding the lock `how` on a folder or a file until it dies: of SIGKILL after
// `die_after_ms`, or (when negative) at the end of the test.
class LockHolder {
 public:
  // Does not return until the child has reported over the pipe whether it got the lock, so a test
  // that sees Locked() knows the lock is held before its save or load starts.
  LockHolder(const std::string& path, int how, int die_after_ms) {
    int p[2];
    if (::pipe(p) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Opened in the child, which alone holds this open file. A flock lock belongs to the open
      // file, so the kernel drops it when the child dies, with no unlocking code run.
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      const char ok = fd >= 0 && ::flock(fd, how) == 0 ? 'y' : 'n';
      if (::write(p[1], &ok, 1) != 1) ::_exit(1);
      if (die_after_ms >= 0) {
        ::usleep(useconds_t(die_after_ms) * 1000);
        ::raise(SIGKILL);
      }
      for (;;) ::pause();
    }
    ::close(p[1]);
    char ok = 'n';
    // A child that died before writing closes the pipe, the read gives 0, and the lock counts as
    // not held.
    locked_ = ::read(p[0], &ok, 1) == 1 && ok == 'y';
    ::close(p[0]);
  }
  ~LockHolder() {
    // After a failed pipe or fork pid_ is -1, and kill with -1 would signal every process this
    // user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // A copy would kill and wait for the same process a second time, when its number may already
  // belong to another.
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool Locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

struct LockCase {
  const char* name;
  bool folder;       // the folder is locked, else the file
  int how;           // LOCK_EX or LOCK_SH
  int die_after_ms;  // -1: the holder outlives the wait
  const char* op;    // "replace" (a file of one name), "in place" (a file of two names), "load"
  int error;
  const char* says;  // in the reason of the failure
  bool waited;       // a notice said that the program waited
};

// The rows show which lock stands in whose way. A replacing save waits for the folder and ignores
// readers of the old file. In-place saves and loads meet on the file itself, where a shared lock
// lets other loads in and an exclusive one does not. "mappen" is Danish for the folder, and "filen
// er optaget" says that the file is busy.
const LockCase kLockCases[] = {
    {"a save waits for the folder, then says it is busy", true, LOCK_EX, -1, "replace", EBUSY,
     "mappen", true},
    {"a save goes on when the folder's holder dies", true, LOCK_EX, 100, "replace", 0, nullptr,
     true},
    {"an in-place save waits for a reader, then says the file is busy", false, LOCK_SH, -1,
     "in place", EBUSY, "filen er optaget", true},
    {"an in-place save goes on when the reader dies", false, LOCK_SH, 100, "in place", 0, nullptr,
     true},
    {"a load waits for an in-place save, then says the file is busy", false, LOCK_EX, -1, "load",
     EBUSY, "filen er optaget", true},
    {"a load goes on when the save dies", false, LOCK_EX, 100, "load", 0, nullptr, true},
    {"loads share the file", false, LOCK_SH, -1, "load", 0, nullptr, false},
    {"a replacing save does not wait for a reader of the old file", false, LOCK_SH, -1, "replace",
     0, nullptr, false},
};

TEST(HostFileLocks, ASaveOrLoadWaitsForTheLockAndGivesUpWithAMessage) {
  Watchdog watchdog(30);
  for (const LockCase& c : kLockCases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.File("f.set");
    Put(path, kOld);
    if (std::string(c.op) == "in place") fs::create_hard_link(path, dir.File("g.set"));
    // The wait is cut to 600 ms. A holder that dies after 100 ms is outlived with room to spare,
    // and one that stays makes the save or load give up after 0.6 s.
    const Notices notices(600);
    const LockHolder holder(c.folder ? dir.path().string() : path, c.how, c.die_after_ms);
    ASSERT_TRUE(holder.Locked());
    const auto start = std::chrono::steady_clock::now();
    int error = 0;
    std::string reason;
    if (std::string(c.op) == "load") {
      std::vector<uint8_t> bytes;
      const rt::HostReadResult r = rt::ReadHostFile(path, 1000, bytes);
      error = r.error;
      reason = r.reason;
      if (r.ok) {
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kOld);
      }
    } else {
      const rt::HostWriteResult r = rt::WriteHostFile(path, kNew);
      error = r.error;
      reason = r.reason;
      // Compared for saves that gave up too, so the way has to be chosen and reported before the
      // lock is obtained.
      EXPECT_EQ(r.way, std::string(c.op) == "replace" ? HostWriteWay::Replaced
                                                      : HostWriteWay::InPlace);
      EXPECT_EQ(ReadAll(path), r.ok ? kNew : kOld);
    }
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(error, c.error) << reason;
    if (c.says != nullptr) {
      EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
      // Giving up early would also give EBUSY, so the time is measured: at least the full 0.6 s
      // must have passed.
      EXPECT_GE(waited, 0.6);
    }
    // The Danish words mean "Waiting for". The notice must be missing where the lock was free to
    // take, so the user is not told of a wait that did not happen.
    EXPECT_EQ(Notices::Said("Venter på"), c.waited);
    EXPECT_LT(waited, 5.0);
  }
}

// ---- Faults: every system call of a save failing in turn ----

struct Fault {
  int call_number = 0;  // the call that fails (1 = the first); 0 = none
  int error = 0;
  int calls = 0;
  std::vector<std::string> log;
};
Fault g_fault;

// Logs and counts each call, also those after the failing one. The count is 1 at the first call,
// so call_number 0 never matches and gives a clean run that only records. errno is set after the
// log has grown, since allocating memory could change it.
bool Fails(const char* name) {
  g_fault.log.push_back(name);
  if (++g_fault.calls != g_fault.call_number) return false;
  errno = g_fault.error;
  return true;
}

// The entries are matched to the table's fields by position, so their order must follow
// HostCallTable. A failing entry skips the real call, except close, which really closes so that no
// descriptor is left open. on_proc_fs goes straight through and is not counted.
const rt::HostCallTable kFaulty = {
    [](const char* p, int f, mode_t m) {
      return Fails("open") ? -1 : rt::RealHostCalls().open(p, f, m);
    },
    [](int d, const char* p, int f, mode_t m) {
      return Fails("openat") ? -1 : rt::RealHostCalls().openat(d, p, f, m);
    },
    [](int fd) {
      // The descriptor goes either way; only the result says it failed.
      const int r = rt::RealHostCalls().close(fd);
      return Fails("close") ? -1 : r;
    },
    [](int fd, void* b, std::size_t n) -> ssize_t {
      return Fails("read") ? -1 : rt::RealHostCalls().read(fd, b, n);
    },
    [](int fd, const void* b, std::size_t n) -> ssize_t {
      return Fails("write") ? -1 : rt::RealHostCalls().write(fd, b, n);
    },
    [](int fd) { return Fails("fsync") ? -1 : rt::RealHostCalls().fsync(fd); },
    [](int fd, struct stat* s) { return Fails("fstat") ? -1 : rt::RealHostCalls().fstat(fd, s); },
    [](const char* p, struct stat* s) {
      return Fails("lstat") ? -1 : rt::RealHostCalls().lstat(p, s);
    },
    [](const char* p, struct stat* s) {
      return Fails("stat") ? -1 : rt::RealHostCalls().stat(p, s);
    },
    [](const char* p, char* b, std::size_t n) -> ssize_t {
      return Fails("readlink") ? -1 : rt::RealHostCalls().readlink(p, b, n);
    },
    [](const char* p, int h) { return Fails("access") ? -1 : rt::RealHostCalls().access(p, h); },
    [](int fd, mode_t m) { return Fails("fchmod") ? -1 : rt::RealHostCalls().fchmod(fd, m); },
    [](int fd, uid_t u, gid_t g) {
      return Fails("fchown") ? -1 : rt::RealHostCalls().fchown(fd, u, g);
    },
    [](int fd) { return Fails("fcntl") ? -1 : rt::RealHostCalls().fcntl_getfl(fd); },
    [](int fd, int f) { return Fails("fcntl") ? -1 : rt::RealHostCalls().fcntl_setfl(fd, f); },
    [](int fd, int h) { return Fails("flock") ? -1 : rt::RealHostCalls().flock(fd, h); },
    [](int fd, off_t l) {
      return Fails("ftruncate") ? -1 : rt::RealHostCalls().ftruncate(fd, l);
    },
    [](int fd, off_t l) {
      return Fails("fallocate") ? -1 : rt::RealHostCalls().fallocate(fd, l);
    },
    [](int fd, const char* a, int td, const char* b, int f) {
      return Fails("linkat") ? -1 : rt::RealHostCalls().linkat(fd, a, td, b, f);
    },
    [](int fd, const char* a, int td, const char* b) {
      return Fails("renameat") ? -1 : rt::RealHostCalls().renameat(fd, a, td, b);
    },
    [](int fd, const char* p, int f) {
      return Fails("unlinkat") ? -1 : rt::RealHostCalls().unlinkat(fd, p, f);
    },
    [](const char* p) { return rt::RealHostCalls().on_proc_fs(p); },
    [](int fd, off_t o, int w) -> off_t {
      return Fails("lseek") ? -1 : rt::RealHostCalls().lseek(fd, o, w);
    },
};

// Runs a write with the call_number-th system call failing.
rt::HostWriteResult WriteFailing(const std::string& path, int call_number, int error) {
  // Starts a fresh count and log. The log stays in g_fault after the return, where the caller
  // reads it to learn which calls a clean save makes.
  g_fault = Fault{call_number, error, 0, {}};
  rt::HostCalls() = kFaulty;
  rt::HostWriteResult r = rt::WriteHostFile(path, kNew);
  rt::HostCalls() = rt::RealHostCalls();
  return r;
}

// A clean save first records its calls. Then the save is repeated once for each recorded call and
// error with just that call failing, so new calls in the save are covered without changing this
// test.
TEST(HostFileFaults, EveryFailingCallOfASaveIsReportedAndLosesNothing) {
  struct Scene {
    const char* name;
    bool exists;
    int links;
  } scenes[] = {{"replacing a file", true, 1}, {"a new file", false, 1}};
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    ScratchDir dir;
    const std::string path = dir.File("f.set");
    auto reset = [&] {
      // Removed before it is written again, so each round starts from a new file with no trace of
      // the last one, or from no file at all.
      fs::remove(path);
      if (scene.exists) Put(path, kOld);
    };
    reset();
    const rt::HostWriteResult clean = WriteFailing(path, 0, 0);
    ASSERT_TRUE(clean.ok) << clean.message;
    const std::vector<std::string> calls = g_fault.log;
    // An index into the recorded calls. If there is no renameat it equals the size of the list,
    // which the check on the next line catches.
    const auto rename_at = std::find(calls.begin(), calls.end(), "renameat") - calls.begin();
    ASSERT_LT(rename_at, std::ptrdiff_t(calls.size()));
    // Makes sure the loop below really covers these steps. A save that silently dropped its fsync
    // would otherwise have one failure fewer to test and still pass.
    for (const char* needed :
         {"openat", "write", "fsync", "fchmod", "linkat", "renameat", "close"}) {
      EXPECT_NE(std::find(calls.begin(), calls.end(), needed), calls.end()) << needed;
    }
    // A new file has no earlier owner to keep, so fchown is required only when a file is replaced.
    if (scene.exists) {
      EXPECT_NE(std::find(calls.begin(), calls.end(), "fchown"), calls.end());
    }
    for (int error : {ENOSPC, EIO}) {
      for (std::size_t k = 0; k < calls.size(); ++k) {
        SCOPED_TRACE(calls[k] + " (call " + std::to_string(k + 1) + ") fails with " +
                     std::strerror(error));
        reset();
        const rt::HostWriteResult r = WriteFailing(path, int(k) + 1, error);
        // The rename is the turning point. If it were the tenth call, index 9, then failing calls
        // 1 to 10 must leave the old state, while call 11 and later find the new bytes already
        // under the name. Those are still reported as failures.
        const bool after_rename = std::ptrdiff_t(k) > rename_at;
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, error) << r.message;
        if (after_rename) {
          EXPECT_EQ(ReadAll(path), kNew);
        } else if (scene.exists) {
          EXPECT_EQ(ReadAll(path), kOld);
        } else {
          EXPECT_FALSE(fs::exists(path));
        }
        const std::set<std::string> left = Entries(dir.path());
        // Whichever call failed, the folder holds the file itself or nothing, so the hidden name
        // has to be removed on the error paths too.
        EXPECT_EQ(left.size(), std::size_t(fs::exists(path) ? 1 : 0))
            << "left behind: " << *left.rbegin();
      }
    }
  }
}

TEST(HostFileFaults, AFailingInPlaceWriteIsReported) {
  ScratchDir dir;
  const std::string path = dir.File("one.set");
  auto reset = [&] {
    // The second name goes first, because creating a hard link fails if the name exists. Put then
    // restores the old bytes, and linking again gives the file two names, which makes the save go
    // in place.
    fs::remove(dir.File("two.set"));
    Put(path, kOld);
    fs::create_hard_link(path, dir.File("two.set"));
  };
  reset();
  const rt::HostWriteResult clean = WriteFailing(path, 0, 0);
  ASSERT_TRUE(clean.ok) << clean.message;
  ASSERT_EQ(clean.way, HostWriteWay::InPlace);
  const std::vector<std::string> calls = g_fault.log;
  // The clean run must have passed through the lock, the making and removing of the backup, and
  // the writing and cutting of the file, or the loop below would leave some of them untested.
  for (const char* needed : {"flock", "openat", "linkat", "lseek", "write", "ftruncate", "fsync",
                             "unlinkat"}) {
    EXPECT_NE(std::find(calls.begin(), calls.end(), needed), calls.end()) << needed;
  }
  for (std::size_t k = 0; k < calls.size(); ++k) {
    SCOPED_TRACE(calls[k] + " (call " + std::to_string(k + 1) + ") fails");
    reset();
    const rt::HostWriteResult r = WriteFailing(path, int(k) + 1, EIO);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, EIO);
    // The two names must still be one file, also after the old bytes were put back. A repair by
    // rename would part them.
    EXPECT_EQ(ReadAll(path), ReadAll(dir.File("two.set")));
    // The old bytes, put back from their backup, unless the failure came once the new bytes and
    // the backup's removal were on disk, which the message says.
    const bool in_place = r.message.find("the new content is in place") != std::string::npos;
    // The message decides which content is expected, so one that claims the new bytes are in place
    // when they are not fails as surely as a damaged file does.
    EXPECT_EQ(ReadAll(path), in_place ? kNew : kOld) << r.message;
    // No backup may stay behind, whether the old bytes were put back from it or the new ones kept.
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"one.set", "two.set"}));
  }
}

// ---- In-place saves: a backup beside the file, put back after a kill ----

const std::string kShort = "new";

// Leaves what an in-place save of `path` killed mid-write leaves: the new bytes over the start
// of the old, and the old bytes in their backup.
void KillAnInPlaceSaveMidWrite(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Replaced only in the child's copy of the table. The cut comes after the bytes are written,
    // so dying here leaves "new" over the start of "the old font", which reads "new old font",
    // still 12 bytes long. This works only with content shorter than the old.
    rt::HostCalls().ftruncate = [](int, off_t) -> int {
      ::raise(SIGKILL);
      return -1;
    };
    rt::WriteHostFile(path, kShort);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A save that never reached ftruncate would end in _exit(0), so this also confirms that the kill
  // came at the intended step.
  EXPECT_TRUE(WIFSIGNALED(status));
}

TEST(HostFileInPlace, WhatAKilledInPlaceSaveLeftIsPutBackByTheNextSaveOrLoad) {
  const support::OrdinaryUser user = support::OrdinaryUser::Find();
  Watchdog watchdog(30);
  struct Case {
    const char* name;
    bool two_names_after;  // the second name is still there when the next one comes
    // The next save or load; returns its errno and, for a load, the bytes read.
    std::function<int(const std::string& path, std::string& read)> next;
    std::string content;  // of the file afterwards
    bool put_back;        // with the notice that says so
  } cases[] = {
      {"a load puts the old bytes back and reads them", true,
       [](const std::string& p, std::string& read) {
         std::vector<uint8_t> bytes;
         const rt::HostReadResult r = rt::ReadHostFile(p, 1000, bytes);
         read.assign(bytes.begin(), bytes.end());
         return r.error;
       },
       kOld, true},
      {"so does the editor's load of records", true,
       [](const std::string& p, std::string& read) {
         // This function returns a bare descriptor and gives its error through errno, so the bytes
         // are read by hand. The repair must have happened before the descriptor is handed out.
         const int fd = rt::OpenHostFileForReading(p);
         if (fd < 0) return errno;
         char buf[256];
         for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) read.append(buf, std::size_t(n));
         ::close(fd);
         return 0;
       },
       kOld, true},
      {"the next in-place save puts them back, then saves", true,
       [](const std::string& p, std::string&) { return rt::WriteHostFile(p, kNew).error; }, kNew,
       true},
      {"the next save that replaces the file puts them back first", false,
       [](const std::string& p, std::string&) { return rt::WriteHostFile(p, kNew).error; }, kNew,
       true},
      {"a user who may not write the file cannot read it, and it waits for one who may", true,
       [&user](const std::string& p, std::string&) {
         return user.Run([&] {
           std::vector<uint8_t> bytes;
           const rt::HostReadResult r = rt::ReadHostFile(p, 1000, bytes);
           // Returns the error only when the reason is the expected one, Danish for "can only be
           // put back". Any other outcome becomes 0, which this row counts as a failure because it
           // expects an error.
           return r.reason.find("kan kun lægges tilbage") != std::string::npos ? r.error : 0;
         });
       },
       kShort + kOld.substr(kShort.size()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row that puts nothing back needs a reader who may not write the file, which takes root
    // as its owner and another user to read it.
    if (!c.put_back && !user.switch_needed) {
      std::printf("skipped \"%s\": the test runs as an ordinary user already\n", c.name);
      continue;
    }
    ScratchDir dir;
    const fs::path d = dir.path();
    // The ordinary user must be able to enter the folder, so that the refusal comes from the file
    // and not from the path to it.
    fs::permissions(d, fs::perms(0755));
    const std::string path = (d / "one.set").string();
    Put(path, kOld);
    fs::create_hard_link(path, d / "two.set");
    // The name stays right after the kill, because an in-place save keeps the inode.
    const std::string backup = BackupNameOf(path);
    KillAnInPlaceSaveMidWrite(path);
    ASSERT_EQ(ReadAll(path), kShort + kOld.substr(kShort.size()));  // torn
    ASSERT_EQ(Entries(d), (std::set<std::string>{backup, "one.set", "two.set"}));
    // With one name left, the next save would replace the file instead of writing into it. It has
    // to look for a backup all the same, or the backup would stay behind for an inode that is
    // gone.
    if (!c.two_names_after) fs::remove(d / "two.set");

    const Notices notices;
    std::string read;
    const int error = c.next(path, read);
    // In these rows success and repair go together: the one row that puts nothing back is also the
    // one that must fail.
    EXPECT_EQ(error == 0, c.put_back) << std::strerror(error);
    EXPECT_EQ(ReadAll(path), c.content);
    // Only the rows that load fill this in, and what they read must be the repaired bytes, not the
    // torn ones.
    if (!read.empty()) {
      EXPECT_EQ(read, kOld);
    }
    // The Danish notice says that a save was interrupted and that the file's old content has been
    // put back. It must not appear when the repair was refused.
    EXPECT_EQ(Notices::Said("en gemning blev afbrudt; filens gamle indhold er lagt tilbage"),
              c.put_back);
    std::set<std::string> left = {"one.set"};
    if (c.two_names_after) left.insert("two.set");
    if (!c.put_back) left.insert(backup);
    EXPECT_EQ(Entries(d), left);
  }
}

TEST(HostFileInPlace, ALoadThroughALinkFindsTheBackupBesideTheFileItself) {
  Watchdog watchdog(30);
  // The name itself a link (the backup lies in the target's folder, not the link's), and a
  // link among the folders (the kernel leads to the file's own folder).
  for (const char* name : {"link.set", "folder/real.set", "hop.set"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    const fs::path d = dir.path();
    fs::create_directory(d / "fonts");
    const std::string path = (d / "fonts" / "real.set").string();
    Put(path, kOld);
    fs::create_hard_link(path, d / "fonts" / "two.set");  // a second name: saved in place
    fs::create_symlink("fonts/real.set", d / "link.set");
    fs::create_directory_symlink("fonts", d / "folder");
    // Combines both kinds: the name is a link, and its target passes through folder, which is a
    // link as well.
    fs::create_symlink("folder/real.set", d / "hop.set");
    const std::string backup = BackupNameOf(path);
    KillAnInPlaceSaveMidWrite(path);
    // Shows that the backup lies beside the file itself before the load is asked to find it from
    // somewhere else.
    ASSERT_EQ(Entries(d / "fonts"), (std::set<std::string>{backup, "real.set", "two.set"}));

    std::vector<uint8_t> bytes;
    const rt::HostReadResult r = rt::ReadHostFile((d / name).string(), 1000, bytes);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kOld);
    EXPECT_EQ(ReadAll(path), kOld);
    EXPECT_EQ(Entries(d / "fonts"), (std::set<std::string>{"real.set", "two.set"}));
  }
}

// A folder that takes no new file: the backup lies in the user's folder of backups instead.
struct UserBackupSetup {
  ScratchDir dir;
  fs::path folder;  // the file's folder, which the user cannot write
  fs::path state;   // the user's XDG_STATE_HOME
  fs::path backups;
  std::string path;
  // The file is made and handed over before its folder is closed, since nothing can be created
  // there afterwards by a user bound by the mode. The user gets a home of their own to write in.
  // The state folder is only named, not made, so the save has to create it and the folders below
  // it.
  explicit UserBackupSetup(const support::OrdinaryUser& user) {
    const fs::path d = dir.path();
    fs::permissions(d, fs::perms(0755));
    folder = d / "fonts";
    fs::create_directory(folder);
    path = (folder / "one.set").string();
    Put(path, kOld);
    user.Own(path);
    fs::permissions(folder, fs::perms(0555));
    fs::create_directory(d / "user");
    user.Own(d / "user");
    state = d / "user" / "state";
    backups = state / "fontedit" / "backups";
  }
  // Runs f() as the user, with the user's own folders.
  template <class F>
  int Run(const support::OrdinaryUser& user, F&& f) const {
    // The environment is set inside the child, so the folders of the test process stay as
    // ScratchStateHome set them.
    return user.Run([&] {
      ::setenv("HOME", (dir.path() / "user").c_str(), 1);
      ::setenv("XDG_STATE_HOME", state.c_str(), 1);
      return f();
    });
  }
  void KillASaveMidWrite(const support::OrdinaryUser& user) const {
    const int status = Run(user, [&] {
      // Same method as KillAnInPlaceSaveMidWrite, but in the child that runs as the user, so that
      // the backup is made with that user's rights and folders.
      rt::HostCalls().ftruncate = [](int, off_t) -> int {
        ::raise(SIGKILL);
        return -1;
      };
      rt::WriteHostFile(path, kShort);
      return 0;
    });
    EXPECT_EQ(status, -1);  // killed
  }
};

TEST(HostFileInPlace, ASaveInAFolderThatTakesNoNewFileKeepsItsBackupInTheUsersFolder) {
  const support::OrdinaryUser user = support::OrdinaryUser::Find();
  if (!user.available) GTEST_SKIP() << user.why_not;
  Watchdog watchdog(30);
  struct Case {
    const char* name;
    bool load;  // a load, else a save
  } cases[] = {{"the next load puts the old bytes back and reads them", true},
               {"the next save puts them back, then saves", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UserBackupSetup s(user);
    const std::string backup = BackupNameOf(s.path);
    s.KillASaveMidWrite(user);
    ASSERT_EQ(ReadAll(s.path), kShort + kOld.substr(kShort.size()));  // torn
    // The file's own folder must show no trace of the save; the backup has to be in the user's
    // folder instead, under the same kind of name.
    EXPECT_EQ(Entries(s.folder), (std::set<std::string>{"one.set"}));
    ASSERT_EQ(Entries(s.backups), (std::set<std::string>{backup}));
    // A backup holds the content of the user's file, so its folder must be open to that user
    // alone.
    EXPECT_EQ(ModeOf(s.backups) & 07777, 0700u);
    // 1: read the old bytes, 2: saved, 3: said it put them back.
    const int result = s.Run(user, [&] {
      // Created inside the child, because the notices are collected there and would not reach the
      // parent.
      const Notices notices;
      int r = 0;
      if (c.load) {
        std::vector<uint8_t> bytes;
        r = rt::ReadHostFile(s.path, 1000, bytes).ok &&
                    std::string(bytes.begin(), bytes.end()) == kOld
                ? 1
                : 0;
      } else {
        const rt::HostWriteResult w = rt::WriteHostFile(s.path, kNew);
        r = w.ok && w.way == HostWriteWay::InPlace ? 2 : 0;
      }
      // Adds 4 when the notice names the very backup used, path included. The values are added, so
      // one int can carry both answers back.
      return r + (Notices::Said("en gemning blev afbrudt; filens gamle indhold er lagt tilbage "
                                "fra " + (s.backups / backup).string())
                      ? 4
                      : 0);
    });
    // A load that read the old bytes and said so gives 1 + 4 = 5, a save gives 2 + 4 = 6. A
    // missing 4 means the notice was absent or named another path.
    EXPECT_EQ(result, (c.load ? 1 : 2) + 4);
    EXPECT_EQ(ReadAll(s.path), c.load ? kOld : kNew);
    EXPECT_TRUE(Entries(s.backups).empty());
    EXPECT_EQ(Entries(s.folder), (std::set<std::string>{"one.set"}));
  }
}

TEST(HostFileInPlace, ABackupInTheUsersFolderOwnedByAnotherUserIsLeftAlone) {
  const support::OrdinaryUser user = support::OrdinaryUser::Find();
  if (!user.switch_needed) GTEST_SKIP() << "giving a file to another user takes root";
  Watchdog watchdog(30);
  const UserBackupSetup s(user);
  const std::string backup = BackupNameOf(s.path);
  s.KillASaveMidWrite(user);
  const std::string torn = kShort + kOld.substr(kShort.size());
  ASSERT_EQ(Entries(s.backups), (std::set<std::string>{backup}));
  // A complete backup of that very file, readable, but another user's.
  const uid_t other = user.uid + 1;
  ASSERT_EQ(::chown((s.backups / backup).c_str(), other, user.gid), 0);
  // Readable for everyone, so if the backup is not used the reason is its owner and not a failed
  // read.
  fs::permissions(s.backups / backup, fs::perms(0644));
  const int result = s.Run(user, [&] {
    const Notices notices;
    std::vector<uint8_t> bytes;
    const rt::HostReadResult r = rt::ReadHostFile(s.path, 1000, bytes);
    // The torn bytes are the expected result here: the load succeeds without putting anything back
    // from a file that belongs to someone else.
    const bool read = r.ok && std::string(bytes.begin(), bytes.end()) == torn;
    // The save is refused: the backup's name is taken.
    const rt::HostWriteResult w = rt::WriteHostFile(s.path, kNew);
    // The Danish words say that the name is taken by something. Saving on without a backup of its
    // own would risk the file, so the save must be refused.
    const bool refused = !w.ok && w.reason.find("er taget af noget") != std::string::npos;
    return (read ? 1 : 0) + (refused ? 2 : 0) + (Notices::Said("afbrudt") ? 4 : 0);
  });
  // 1 for the load and 2 for the refused save. The 4 for a notice about an interrupted save must
  // be missing, so 3 is the only good result.
  EXPECT_EQ(result, 1 + 2);
  EXPECT_EQ(ReadAll(s.path), torn);
  EXPECT_EQ(Entries(s.backups), (std::set<std::string>{backup}));
}

// Runs saves of a and b in turn, for ever, in a child, with `pause_us` between them.
pid_t SaveForEver(const std::string& path, const std::string& a, const std::string& b,
                  useconds_t pause_us = 0) {
  // The child never leaves the loop, so the caller has to kill it and wait for it. The first save
  // writes b, the next a. A failed fork gives -1, which must be checked before the number is
  // passed to kill.
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int i = 0;; ++i) {
      rt::WriteHostFile(path, i % 2 ? a : b);
      if (pause_us > 0) ::usleep(pause_us);
    }
  }
  return pid;
}

TEST(HostFileInPlace, AnInPlaceSaveKilledAtAnyMomentLeavesTheOldOrTheNewFileOnceLoaded) {
  ScratchDir dir;
  const std::string path = dir.File("k.set");
  // Each content is one letter repeated, and the lengths differ, so a mix of the two, or a part of
  // one, equals neither.
  const std::string a(3000, 'a');
  const std::string b(9000, 'b');
  Put(path, b);
  fs::create_hard_link(path, dir.File("k2.set"));
  // A fixed seed makes the pauses the same in each run. The moment a kill hits still depends on
  // the machine.
  std::mt19937 random(54321);
  std::uniform_int_distribution<int> pause_us(0, 6000);
  int torn = 0;
  int put_back = 0;
  const Notices notices;
  for (int kill = 0; kill < 250; ++kill) {
    const pid_t pid = SaveForEver(path, a, b);
    ASSERT_GE(pid, 0);
    ::usleep(useconds_t(pause_us(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Read directly, before any load can repair the file, so this shows what the kill itself left.
    const std::string raw = ReadAll(path);
    if (raw != a && raw != b) ++torn;
    const std::size_t notices_before = g_notices.size();
    std::vector<uint8_t> bytes;
    // Loaded even when the file looks whole, because a kill can come after the backup was made and
    // before it was removed.
    const rt::HostReadResult r = rt::ReadHostFile(path, 100000, bytes);
    ASSERT_TRUE(r.ok) << r.message;
    const std::string content(bytes.begin(), bytes.end());
    ASSERT_TRUE(content == a || content == b) << "kill " << kill << ": " << content.size()
                                              << " bytes";
    ASSERT_EQ(ReadAll(dir.File("k2.set")), content);
    ASSERT_EQ(Entries(dir.path()), (std::set<std::string>{"k.set", "k2.set"}));
    // A notice during this load is the sign that a backup was put back.
    if (g_notices.size() > notices_before) ++put_back;
  }
  std::printf("250 kills: %d left the file torn, %d left a backup the next load put back\n", torn,
              put_back);
  // Each torn file must have been repaired by a load that said so. put_back can be larger, since a
  // backup may also be left while the file itself is still whole.
  EXPECT_LE(torn, put_back);
}

// Reads while a child saves without pause for long, in two settings: a file with two names, and a
// file in a folder where nothing new can be made. A load must never see half a save.
TEST(HostFileInPlace, AReaderSeesTheOldOrTheNewFileWhileInPlaceSavesGoOn) {
  Watchdog watchdog(60);
  for (const bool backup : {true, false}) {
    SCOPED_TRACE(backup ? "with a backup (two names)" : "in a folder that takes no new file");
    ScratchDir dir;
    const fs::path d = dir.path();
    fs::create_directory(d / "f");
    const std::string path = (d / "f" / "k.set").string();
    const std::string a(30000, 'a');
    const std::string b(90000, 'b');
    Put(path, a);
    if (backup)
      fs::create_hard_link(path, d / "f" / "k2.set");
    else
      fs::permissions(d / "f", fs::perms(0555));
    const support::OrdinaryUser user = support::OrdinaryUser::Find();
    if (!backup && user.switch_needed) {
      // Root writes into any folder: the saves run as nobody, who cannot.
      user.Own(d / "f" / "k.set");
      // The saver has to pass through this folder to reach the file.
      user.Own(d);
    }
    pid_t pid = -1;
    if (!backup && user.switch_needed) {
      pid = ::fork();
      if (pid == 0) {
        // The groups and the group id are given up before the user id, since a process that is no
        // longer root may not change them.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
            ::setresuid(user.uid, user.uid, user.uid) != 0)
          ::_exit(1);
        for (int i = 0;; ++i) {
          rt::WriteHostFile(path, i % 2 ? a : b);
          ::usleep(2000);  // room for the reads
        }
      }
    } else {
      pid = SaveForEver(path, a, b, 2000);
    }
    ASSERT_GE(pid, 0);
    // Ended however the test ends, a failed check included.
    struct Ender {
      pid_t pid;
      // A failed ASSERT returns from the test at once, and this destructor still stops the child.
      // It is declared after dir and so runs before it, which keeps the child from saving into a
      // folder that is being removed.
      ~Ender() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    } ender{pid};
    int saw_a = 0, saw_b = 0;
    // 200 reads at least, and on until a save has shown: each save syncs, which on a busy disk
    // can take longer than the 200 reads.
    const auto start = std::chrono::steady_clock::now();
    // Past 200 reads the loop goes on only while b has not been seen and 20 seconds have not
    // passed. The file starts as a and the first save writes b, so a single b shows that a save
    // was completed.
    for (int i = 0; i < 200 || (saw_b == 0 && std::chrono::steady_clock::now() - start <
                                                  std::chrono::seconds(20));
         ++i) {
      std::vector<uint8_t> bytes;
      const rt::HostReadResult r = rt::ReadHostFile(path, 100000, bytes);
      ASSERT_TRUE(r.ok) << r.message;
      const std::string content(bytes.begin(), bytes.end());
      ASSERT_TRUE(content == a || content == b) << "read " << i << ": " << content.size();
      (content == a ? saw_a : saw_b)++;
      ::usleep(300);
    }
    std::printf("%d reads: %d of the one content, %d of the other\n", saw_a + saw_b, saw_a, saw_b);
    std::fflush(stdout);
    EXPECT_GT(saw_b, 0);  // the saves did go on meanwhile
  }
}

// ---- Kills: a save killed at any moment ----

TEST(HostFileKill, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewFileAndNoTemporaryFile) {
  ScratchDir dir;
  const std::string path = dir.File("k.set");
  // Two contents of different lengths, each a whole that a torn write could not fake.
  const std::string a(3000, 'a');
  const std::string b(9000, 'b');
  Put(path, a);
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> pause_us(0, 3000);
  const auto start = std::chrono::steady_clock::now();
  int kills = 0;
  int killed_mid_save = 0;
  for (; kills < 250; ++kills) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0;; ++i) rt::WriteHostFile(path, i % 2 ? a : b);
    }
    ::usleep(useconds_t(pause_us(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Read directly and not through ReadHostFile: a replacing save has to leave a whole file by
    // itself at each moment.
    const std::string content = ReadAll(path);
    ASSERT_TRUE(content == a || content == b) << "kill " << kills << ": " << content.size()
                                              << " bytes";
    const std::set<std::string> left = Entries(dir.path());
    if (left.size() > 1) {
      // Only a kill between the link and the rename leaves the hidden name, which the next save
      // in the folder removes.
      ++killed_mid_save;
      ASSERT_EQ(left.size(), 2u);
      ASSERT_EQ(left.count("k.set"), 1u);
      // "." sorts before "k", so the hidden name comes first in the set.
      const std::string hidden = *left.begin();
      // The prefix is 16 characters and 16 more follow it, 32 in all. This is the pattern the next
      // save goes by when it clears up, so a change of the naming has to be made in both places.
      ASSERT_EQ(hidden.size(), std::string(".k.set.fontedit-").size() + 16) << hidden;
      ASSERT_EQ(hidden.rfind(".k.set.fontedit-", 0), 0u) << hidden;
      // One ordinary save must succeed despite the leftover and remove it, so hidden names do not
      // pile up after repeated kills.
      ASSERT_TRUE(rt::WriteHostFile(path, a).ok);
      ASSERT_EQ(Entries(dir.path()), (std::set<std::string>{"k.set"}));
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d kills in %.2f s; %d left the hidden name until the next save\n", kills, seconds,
              killed_mid_save);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"k.set"}));
}

}  // namespace
