// fontedit-font on the files a user really has: links, shared and read-only files, folders the
// user cannot write, named pipes, devices, standard input and output. The program runs as a
// separate process here (standard streams, another user, a pipe that must not hang it).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/shell.h"
#include "tests/support/user.h"

namespace {

namespace fs = std::filesystem;

// Every use is at namespace scope or in a check, so the whole file comes back as bytes and
// comparisons with kNormal or kSystem are exact.
std::string Read(const fs::path& p) { return ts::ReadAll(p.string()); }

void Write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// The cases need two different fonts: a target starts as kSystem and must end as kNormal, so an
// unchanged file cannot pass for a written one.
const std::string kNormal = Read(std::string(FONTEDIT_SOURCE_DIR) + "/data/normal.set");
const std::string kSystem = Read(std::string(FONTEDIT_SOURCE_DIR) + "/data/8x8font.SET");

// A scratch folder holding the two bundled fonts as a.set (the source) and old.set.
class Folder : public ts::ScratchDir {
 public:
  Folder() {
    // Others may enter and read, so a run as another user can reach a.set, but only the folder's
    // owner may create files in it.
    fs::permissions(path(), fs::perms(0755));
    Write(path() / "a.set", kNormal);
  }
  fs::path operator/(const std::string& name) const { return path() / name; }

  using Run = ts::ShellRun;
  // Runs `fontedit-font ARGS` in the folder through the shell (ARGS may redirect), as `user`
  // when given; at most 20 seconds, so that a wait on a pipe fails instead of hanging.
  Run Tool(const std::string& args, const support::OrdinaryUser* user = nullptr) const {
    const std::string program = user ? user->Reachable(FONTEDIT_FONT) : FONTEDIT_FONT;
    const std::string as = user ? user->CommandPrefix() : "";
    // The user's prefix stands before timeout, so both timeout and the program run as that user.
    // Only the program's path is quoted; args go in raw so that <, | and - keep their meaning to
    // the shell. Opening a named pipe that has no writer blocks, and timeout then ends the run
    // with status 124, which no case expects, so a hang shows up as a failed status.
    return ts::RunInFolder(path(),
                           as + "timeout 20 " + ts::ShellQuote(program) + " " + args);
  }
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

mode_t Mode(const fs::path& p) {
  // lstat describes a link itself rather than its target. The file type is part of the result, so
  // callers mask it with 07777 to compare permissions. If lstat fails, the zeroed struct gives
  // mode 0.
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode;
}

// One run of the tool: setup prepares the folder, args are run, then status, standard error and
// check are compared. A null setup or check is skipped. Both receive the ordinary user even when
// as_user is false and the tool runs under the test's own account.
struct Case {
  const char* name;
  bool as_user;
  std::function<void(const Folder&, const support::OrdinaryUser&)> setup;
  std::string args;
  int status;
  std::string says;  // in standard error ("" when nothing is looked for)
  std::function<void(const Folder&, const Folder::Run&, const support::OrdinaryUser&)> check;
};

// Each case gets a Folder of its own, so names such as x.set can be used again and the order of
// cases does not matter. The lambdas capture nothing and read the fonts only when the test runs.
const Case kCases[] = {
    {"onto a symbolic link: its file gets the font, the link stays", false,
     [](const Folder& f, const auto&) {
       Write(f / "real.set", kSystem);
       // The target is relative, so it is resolved from the folder of the link and not from the
       // test's working directory.
       fs::create_symlink("real.set", f / "link.set");
     },
     "convert a.set link.set", 0, "",
     [](const Folder& f, const auto&, const auto&) {
       // is_symlink does not follow the link. Renaming a new file over link.set would leave a
       // regular file there and the old font in real.set.
       EXPECT_TRUE(fs::is_symlink(f / "link.set"));
       EXPECT_EQ(Read(f / "real.set"), kNormal);
     }},
    {"onto a dangling link: its target is made", false,
     [](const Folder& f, const auto&) { fs::create_symlink("made.bdf", f / "dangling.bdf"); },
     "convert a.set dangling.bdf", 0, "",
     [](const Folder& f, const auto&, const auto&) {
       EXPECT_TRUE(fs::is_symlink(f / "dangling.bdf"));
       // The text is looked for under the target's own name, which exists only if the tool wrote
       // through the link.
       EXPECT_TRUE(Has(Read(f / "made.bdf"), "STARTFONT 2.1"));
     }},
    {"onto a file with two names: both show the new font", false,
     [](const Folder& f, const auto&) {
       Write(f / "one.set", kSystem);
       // Both names now share one inode, so a change made through either is seen through both.
       fs::create_hard_link(f / "one.set", f / "two.set");
     },
     "convert a.set one.set", 0, "",
     [](const Folder& f, const auto&, const auto&) {
       EXPECT_EQ(Read(f / "one.set"), kNormal);
       // two.set is not on the command line; it shows the new font only if the existing inode was
       // rewritten. A fresh file put in place of one.set would leave the old font here.
       EXPECT_EQ(Read(f / "two.set"), kNormal);
     }},
    {"onto an existing .set: its permission bits are kept", false,
     [](const Folder& f, const auto&) {
       Write(f / "kept.set", kSystem);
       // 0640 differs from the 0644 a new file gets under the common umask of 022, so a replaced
       // file would give itself away.
       fs::permissions(f / "kept.set", fs::perms(0640));
     },
     "convert a.set kept.set", 0, "",
     [](const Folder& f, const auto&, const auto&) {
       EXPECT_EQ(Mode(f / "kept.set") & 07777, 0640u);
       EXPECT_EQ(Read(f / "kept.set"), kNormal);
     }},
    {"root converting onto another user's font keeps its owner and group", false,
     [](const Folder& f, const support::OrdinaryUser& u) {
       Write(f / "theirs.set", kSystem);
       // The file is given away only when running as that user takes a switch; otherwise it stays
       // with the account that made it, and the check compares with the same u.uid. The tool
       // itself runs unswitched here, so as root a replacement file would come out owned by root.
       if (u.switch_needed && ::chown((f / "theirs.set").c_str(), u.uid, u.gid) != 0)
         ADD_FAILURE() << "chown";
     },
     "convert a.set theirs.set", 0, "",
     [](const Folder& f, const auto&, const support::OrdinaryUser& u) {
       struct stat st {};
       ::stat((f / "theirs.set").c_str(), &st);
       EXPECT_EQ(st.st_uid, u.uid);
       EXPECT_EQ(st.st_gid, u.gid);
     }},
    {"a read-only font is refused and untouched", true,
     [](const Folder& f, const support::OrdinaryUser& u) {
       // This needs an ordinary user because root may write a file whatever its mode bits say.
       Write(f / "ro.set", kSystem);
       u.Own(f / "ro.set");
       fs::permissions(f / "ro.set", fs::perms(0444));
     },
     "convert a.set ro.set", 1, "ro.set: cannot write: the file is read-only",
     [](const Folder& f, const auto&, const auto&) {
       EXPECT_EQ(Read(f / "ro.set"), kSystem);
       // The mode is checked as well as the bytes: making the file writable for a moment and
       // failing to restore it would also count as touching it.
       EXPECT_EQ(Mode(f / "ro.set") & 07777, 0444u);
     }},
    {"a writable font in a folder the user cannot write is written in place", true,
     [](const Folder& f, const support::OrdinaryUser& u) {
       fs::create_directory(f / "locked");
       Write(f / "locked" / "w.set", kSystem);
       u.Own(f / "locked" / "w.set");
       // Locking comes last, since without root nothing could be created in the folder afterwards.
       // With 0555 the user can neither make a temporary file beside w.set nor rename one over it,
       // so success requires writing into the font itself.
       fs::permissions(f / "locked", fs::perms(0555));
     },
     "convert a.set locked/w.set", 0, "",
     [](const Folder& f, const auto&, const auto&) {
       EXPECT_EQ(Read(f / "locked" / "w.set"), kNormal);
     }},
    {"a named pipe as a font is refused at once: info", false,
     [](const Folder& f, const auto&) { ::mkfifo((f / "pipe.set").c_str(), 0644); },
     "info pipe.set", 1, "pipe.set: cannot open: is not a regular file", nullptr},
    {"a named pipe as a font is refused at once: convert", false,
     [](const Folder& f, const auto&) { ::mkfifo((f / "pipe.bdf").c_str(), 0644); },
     "convert pipe.bdf x.set", 1, "pipe.bdf: cannot read: is not a regular file (standard input is -)",
     [](const Folder& f, const auto&, const auto&) { EXPECT_FALSE(fs::exists(f / "x.set")); }},
    {"a named pipe as a font is refused at once: diff", false,
     [](const Folder& f, const auto&) { ::mkfifo((f / "pipe.txt").c_str(), 0644); },
     "diff a.set pipe.txt", 1, "is not a regular file", nullptr},
    {"a device as a font is refused", false, nullptr, "convert /dev/zero x.set --from bdf", 1,
     "/dev/zero: cannot read: is not a regular file", nullptr},
    {"an endless standard input is refused once it passes the format's size", false, nullptr,
     "convert - x.set --from bdf < /dev/zero", 1, "-: cannot read: is larger than 33554432 bytes",
     [](const Folder& f, const auto&, const auto&) { EXPECT_FALSE(fs::exists(f / "x.set")); }},
    {"- is standard output", false, nullptr, "convert a.set - --to bdf", 0, "",
     [](const Folder& f, const Folder::Run& r, const auto&) {
       EXPECT_TRUE(r.out.starts_with("STARTFONT 2.1\n")) << r.out.substr(0, 40);
       // A lone - must not be taken as a file name.
       EXPECT_FALSE(fs::exists(f / "-"));
     }},
    {"- is standard input", false, nullptr, "convert - x.set --from set < a.set", 0, "",
     [](const Folder& f, const auto&, const auto&) { EXPECT_EQ(Read(f / "x.set"), kNormal); }},
    {"info reads standard input", false, nullptr, "info - --from set < a.set", 0, "",
     [](const Folder&, const Folder::Run& r, const auto&) {
       EXPECT_TRUE(Has(r.out, "header: consistent")) << r.out;
       // 10 x 20 is the cell of a.set, so this line shows that the redirected font was really
       // parsed.
       EXPECT_TRUE(Has(r.out, "cell: 10 x 20")) << r.out;
     }},
    {"render writes its picture to standard output", false, nullptr, "render a.set Hej -", 0, "",
     [](const Folder&, const Folder::Run& r, const auto&) {
       // These are the first four bytes of the PNG signature. P is not a hex digit, so the escape
       // ends after 89.
       EXPECT_TRUE(r.out.starts_with("\x89PNG")) << r.out.substr(0, 8);
     }},
    {"/dev/stdout as target is written to, never replaced", false, nullptr,
     "convert a.set /dev/stdout --to set", 0, "",
     [](const Folder&, const Folder::Run& r, const auto&) {
       // Comparing the whole output also catches a message that strays onto standard output and
       // would corrupt the font.
       EXPECT_EQ(r.out, kNormal);
       // On Linux /dev/stdout is a link shared by the whole system; a tool that replaces its
       // target by renaming could, as root, turn it into a regular file.
       EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
     }},
    {"/dev/stdout as target, a pipe, is streamed to", false, nullptr,
     "convert a.set /dev/stdout --to bdf | cat", 0, "",
     [](const Folder&, const Folder::Run& r, const auto&) {
       // A shell pipeline by default ends with the status of its last command, here cat, so the
       // text that came through is the real evidence.
       EXPECT_TRUE(r.out.starts_with("STARTFONT 2.1\n")) << r.out.substr(0, 40);
     }},
    {"a name outside code page 865 is refused before anything is written", false, nullptr,
     "convert a.set €.set", 1, "outside code page 865",
     [](const Folder& f, const auto&, const auto&) { EXPECT_FALSE(fs::exists(f / "€.set")); }},
    {"a name longer than 100 characters is refused before anything is written", false, nullptr,
     "convert a.set " + std::string(120, 'n') + ".set", 1, "longer than 100 characters",
     [](const Folder& f, const auto&, const auto&) {
       // The name has 120 + 4 = 124 characters: past the tool's limit of 100 but below the 255
       // bytes common file systems allow, so the refusal is the tool's own.
       EXPECT_FALSE(fs::exists(f / (std::string(120, 'n') + ".set")));
     }},
    {"both fonts of diff cannot be standard input", false, nullptr, "diff - - --from set", 2,
     "standard input can be only one", nullptr},
};

TEST(ToolFiles, EachTargetAndSourceGetsWhatItsUserMeans) {
  const support::OrdinaryUser user = support::OrdinaryUser::Find();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without a usable ordinary user these cases are passed over with a printed reason rather than
    // failed.
    if (c.as_user && !user.available) {
      std::printf("skipped \"%s\": %s\n", c.name, user.why_not.c_str());
      continue;
    }
    Folder f;
    // The folder is handed over before setup, so the user can create files in it, while what setup
    // makes belongs to the test's account unless setup hands that over too.
    if (c.as_user) user.Own(f.path());
    if (c.setup) c.setup(f, user);
    const Folder::Run r = f.Tool(c.args, c.as_user ? &user : nullptr);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.says.empty()) {
      EXPECT_TRUE(Has(r.err, c.says)) << r.err;
    }
    // The scan that follows is not recursive, and directory_iterator leaves out . and .., so a
    // leading dot there means a leftover file.
    if (c.check) c.check(f, r, user);
    // Nothing hidden is left in the folder.
    for (const auto& e : fs::directory_iterator(f.path()))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
}

}  // namespace
