/*
 * Makes folder chains, lists and removes plain files, and marks files as in use through flock, all
 * by host paths. Failures come back as errno values, or as an empty list or an unheld lock, and
 * nothing here throws an error of its own. A lock lives in the open descriptor that HostLock
 * carries, so it lasts until UnlockHostFile closes that descriptor or the process ends.
 */
#include "runtime/hostfolder.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "runtime/hostfile.h"

namespace rt {

int MakeHostFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return ENOENT;
  struct stat st {};
  if (HostCalls().stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  // Each folder from the top down: the parts before every '/' that follows a name.
  for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    // Parts ending in '/' are skipped: "a//b/" gives "a", "a/", "a//b" and "a//b/", of which only
    // the first and third are made. EEXIST passes even for a plain file, so the stat after the
    // loop decides.
    if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), mode_t(mode)) != 0 &&
        errno != EEXIST)
      return errno;
    if (at == std::string::npos) break;
  }
  if (HostCalls().stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::vector<std::string> ListHostFolder(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a regular file is left out.
    if (HostCalls().lstat((path + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

int RemoveHostFile(const std::string& path) {
  if (HostCalls().unlinkat(AT_FDCWD, path.c_str(), 0) == 0 || errno == ENOENT) return 0;
  return errno;
}

HostLock LockHostFile(const std::string& path, int* error) {
  HostLock lock;
  const int fd = HostCalls().open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = errno;
    return lock;
  }
  if (HostCalls().flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before close, which may overwrite it.
    if (error) *error = errno;
    HostCalls().close(fd);
    return lock;
  }
  lock.fd = fd;
  return lock;
}

void UnlockHostFile(HostLock& lock) {
  if (lock.fd < 0) return;
  HostCalls().flock(lock.fd, LOCK_UN);
  HostCalls().close(lock.fd);
  lock.fd = -1;
}

bool HostFileLocked(const std::string& path) {
  const int fd = HostCalls().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  // flock ties a lock to the open descriptor, so this fresh one conflicts even with a lock this
  // same process holds.
  const bool locked = HostCalls().flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  HostCalls().close(fd);
  return locked;
}

}  // namespace rt
