// Folders on the host: made with every folder above, listed (regular files only), files removed,
// and the lock that tells a live holder's file from one left behind.
#include "runtime/hostfolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using ts::ScratchDir;

TEST(HostFolder, FoldersAreMadeWithEveryFolderAboveAndAFileInTheWayIsRefused) {
  ScratchDir d;
  const std::string deep = d.File("a/b/c");
  EXPECT_EQ(rt::MakeHostFolders(deep), 0);
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_EQ(rt::MakeHostFolders(deep), 0);  // there already
  std::ofstream(d.File("file")) << "x";
  EXPECT_EQ(rt::MakeHostFolders(d.File("file")), ENOTDIR);
  EXPECT_EQ(rt::MakeHostFolders(d.File("file/below")), ENOTDIR);
}

TEST(HostFolder, AListingNamesTheRegularFilesSortedAndARemovalOfNothingSucceeds) {
  ScratchDir d;
  std::ofstream(d.File("b.set")) << "b";
  std::ofstream(d.File("a.txt")) << "a";
  fs::create_directory(d.File("folder"));
  fs::create_symlink("a.txt", d.File("link"));
  EXPECT_EQ(rt::ListHostFolder(d.path().string()), (std::vector<std::string>{"a.txt", "b.set"}));
  EXPECT_TRUE(rt::ListHostFolder(d.File("missing")).empty());
  EXPECT_EQ(rt::RemoveHostFile(d.File("a.txt")), 0);
  EXPECT_EQ(rt::RemoveHostFile(d.File("a.txt")), 0);
  EXPECT_NE(rt::RemoveHostFile(d.File("folder")), 0);  // never a folder
  EXPECT_TRUE(fs::is_directory(d.File("folder")));
}

TEST(HostFolder, ALockIsSeenWhileItsHolderLivesAndGoesWithItHoweverItEnds) {
  ScratchDir d;
  const std::string path = d.File("run.lock");
  EXPECT_FALSE(rt::HostFileLocked(path));  // no file
  rt::HostLock lock = rt::LockHostFile(path);
  ASSERT_TRUE(lock.held());
  EXPECT_TRUE(rt::HostFileLocked(path));
  int error = 0;
  EXPECT_FALSE(rt::LockHostFile(path, &error).held());  // a second holder
  EXPECT_EQ(error, EWOULDBLOCK);
  rt::UnlockHostFile(lock);
  EXPECT_FALSE(rt::HostFileLocked(path));
  // A holder killed with SIGKILL leaves the file, but not the lock.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rt::HostLock held = rt::LockHostFile(path);
    const char c = held.held() ? '1' : '0';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, '1');
  EXPECT_TRUE(rt::HostFileLocked(path));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(rt::HostFileLocked(path));
}

}  // namespace
