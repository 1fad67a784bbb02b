// Folders on the host, beside the whole files of hostfile.h: what a program that keeps files of
// its own in a folder (the editor's recovery copies) needs besides reading and writing them.
// Every call that the host-file table covers goes through HostCalls(), so tests can make it fail.
#pragma once

#include <string>
#include <vector>

namespace rt {

// Makes `path` and every missing folder above it, each new one with `mode` (less the umask).
// 0 on success (also when it is there already), else the errno of the step that failed.
int MakeHostFolders(const std::string& path, unsigned mode = 0700);

// The names of the regular files in folder `path` (not "." or ".."), sorted; empty when the
// folder cannot be read.
std::vector<std::string> ListHostFolder(const std::string& path);

// Removes the file `path` (never a folder). 0 on success or when there is none, else errno.
int RemoveHostFile(const std::string& path);

// An exclusive lock held on a file for as long as the holder runs: the kernel drops it when the
// holder ends, however it ends (also on SIGKILL), so another program can tell a file of a live
// holder from one left behind.
struct HostLock {
  int fd = -1;
  bool held() const { return fd >= 0; }
};
// Creates `path` if missing and locks it without waiting; not held (errno in `error`) when it
// cannot be created or another holder has it.
HostLock LockHostFile(const std::string& path, int* error = nullptr);
void UnlockHostFile(HostLock& lock);
// Whether a live holder (this program included, through another lock) holds `path`'s lock.
bool HostFileLocked(const std::string& path);

}  // namespace rt
