#include "runtime/hostfile.h"

#include <sys/file.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#ifndef PROC_SUPER_MAGIC
#define PROC_SUPER_MAGIC 0x9fa0
#endif

namespace rt {
namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int RealOpenat(int dir, const char* path, int flags, mode_t mode) {
  return ::openat(dir, path, flags, mode);
}
int RealFcntlGetfl(int fd) { return ::fcntl(fd, F_GETFL); }
int RealFcntlSetfl(int fd, int flags) { return ::fcntl(fd, F_SETFL, flags); }
int RealFallocate(int fd, off_t length) {
#ifdef __linux__
  return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length);
#else
  (void)fd;
  (void)length;
  errno = EOPNOTSUPP;
  return -1;
#endif
}
bool RealOnProcFs(const char* path) {
  struct statfs fs {};
  return ::statfs(path, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

const HostCallTable kReal = {
    RealOpen,     RealOpenat,     ::close,        ::read,          ::write,   ::fsync,
    ::fstat,      ::lstat,        ::stat,         ::readlink,      ::access,  ::fchmod,
    ::fchown,     RealFcntlGetfl, RealFcntlSetfl, ::flock,         ::ftruncate, RealFallocate,
    ::linkat,     ::renameat,     ::unlinkat,     RealOnProcFs,
};

HostCallTable g_calls = kReal;

constexpr int kMaxLinkHops = 40;

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The hidden name a replacement is linked to just before its rename: one per target, so that a
// save killed between the link and the rename leaves a name the next save knows and removes.
std::string HiddenNameFor(const std::string& base) {
  if (base.size() <= 200) return "." + base + ".fontedit-save";
  uint64_t hash = 14695981039346656037ull;  // FNV-1a: long names get a short, stable tag
  for (unsigned char c : base) hash = (hash ^ c) * 1099511628211ull;
  char tag[17];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(".fontedit-save-") + tag;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int fd, const uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = g_calls.write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = EIO;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Takes a descriptor opened with O_NONBLOCK back to blocking reads and writes.
bool ClearNonBlocking(int fd) {
  const int flags = g_calls.fcntl_getfl(fd);
  return flags >= 0 && g_calls.fcntl_setfl(fd, flags & ~O_NONBLOCK) == 0;
}

// Where a write goes, decided before anything is written.
struct Plan {
  HostWriteWay way = HostWriteWay::None;
  std::string path;  // the file itself, links followed (for a stream: the name as given)
  bool exists = false;
  bool standard_output = false;
  struct stat st {};
  int error = 0;
  std::string why;  // the reason of a refusal
};

Plan Refuse(Plan plan, int error, std::string why) {
  plan.way = HostWriteWay::None;
  plan.error = error;
  plan.why = std::move(why);
  return plan;
}

// Follows symbolic links from `path` to the name of the file they end at (which need not
// exist). `kernel_link` is set at a link the kernel keeps for an open file (/proc/.../fd/N,
// reached by /dev/stdout or /dev/fd/N), whose text is not a path to follow.
bool FollowLinks(const std::string& path, std::string& final_path, bool& kernel_link, int& error) {
  std::string current = path;
  kernel_link = false;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (g_calls.lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        final_path = current;
        return true;
      }
      error = errno;
      return false;
    }
    if (!S_ISLNK(st.st_mode)) {
      final_path = current;
      return true;
    }
    if (g_calls.on_proc_fs(FolderOf(current).c_str())) {
      kernel_link = true;
      final_path = path;
      return true;
    }
    char text[4096];
    const ssize_t n = g_calls.readlink(current.c_str(), text, sizeof text);
    if (n < 0) {
      error = errno;
      return false;
    }
    if (static_cast<std::size_t>(n) >= sizeof text) {
      error = ENAMETOOLONG;
      return false;
    }
    const std::string target(text, static_cast<std::size_t>(n));
    current = (!target.empty() && target[0] == '/') ? target : FolderOf(current) + "/" + target;
  }
  error = ELOOP;
  return false;
}

// Whether the user may make a file in the folder: 1 yes, 0 no, -1 the check failed (errno).
int FolderTakesNewFile(const std::string& folder) {
  if (g_calls.access(folder.c_str(), W_OK | X_OK) == 0) return 1;
  return errno == EACCES || errno == EROFS || errno == EPERM ? 0 : -1;
}

Plan MakePlan(const std::string& path, const HostWriteOptions& options) {
  Plan plan;
  if (path.empty()) return Refuse(plan, ENOENT, "no file name");
  if (path == "-" && options.dash_is_stdout) {
    plan.way = HostWriteWay::Streamed;
    plan.path = path;
    plan.standard_output = true;
    return plan;
  }
  bool kernel_link = false;
  int error = 0;
  if (!FollowLinks(path, plan.path, kernel_link, error))
    return Refuse(plan, error, std::strerror(error));
  if (g_calls.stat(plan.path.c_str(), &plan.st) != 0) {
    if (errno != ENOENT || kernel_link) return Refuse(plan, errno, std::strerror(errno));
    const std::string folder = FolderOf(plan.path);
    struct stat dir {};
    if (g_calls.stat(folder.c_str(), &dir) != 0)
      return Refuse(plan, errno, "the folder " + folder + ": " + std::strerror(errno));
    if (!S_ISDIR(dir.st_mode)) return Refuse(plan, ENOTDIR, folder + " is not a folder");
    const int takes = FolderTakesNewFile(folder);
    if (takes < 0) return Refuse(plan, errno, std::strerror(errno));
    if (takes == 0)
      return Refuse(plan, errno, "the folder " + folder + " does not take a new file");
    plan.way = HostWriteWay::Replaced;
    return plan;
  }
  plan.exists = true;
  if (S_ISDIR(plan.st.st_mode)) return Refuse(plan, EISDIR, "is a folder");
  if (S_ISCHR(plan.st.st_mode) || S_ISFIFO(plan.st.st_mode)) {
    plan.way = HostWriteWay::Streamed;
    return plan;
  }
  if (!S_ISREG(plan.st.st_mode)) return Refuse(plan, EINVAL, "is not a regular file");
  if (g_calls.access(plan.path.c_str(), W_OK) != 0)
    return Refuse(plan, errno, errno == EACCES ? "the file is read-only" : std::strerror(errno));
  const int takes = FolderTakesNewFile(FolderOf(plan.path));
  if (takes < 0) return Refuse(plan, errno, std::strerror(errno));
  // A kernel link names an open file, not a place: its content is replaced where it is.
  const bool in_place = kernel_link || plan.st.st_nlink > 1 || takes == 0;
  plan.way = in_place ? HostWriteWay::InPlace : HostWriteWay::Replaced;
  return plan;
}

// What a failed call leaves to report: its errno and the step that failed.
struct Failure {
  int error = 0;
  std::string why;
};

Failure Failed(const char* step) {
  const int e = errno;
  return {e, std::string(step) + ": " + std::strerror(e)};
}

// Streams the bytes to a device, a pipe or standard output.
Failure Stream(const Plan& plan, std::span<const uint8_t> bytes) {
  if (plan.standard_output) {
    if (!WriteAll(STDOUT_FILENO, bytes.data(), bytes.size())) return Failed("write");
    return {};
  }
  // Without O_NONBLOCK the open of a pipe nobody reads would wait for a reader for ever.
  const int fd =
      g_calls.open(plan.path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    if (errno == ENXIO) return {ENXIO, "nobody reads the pipe"};
    return Failed("open");
  }
  Failure f;
  if (!ClearNonBlocking(fd)) f = Failed("fcntl");
  if (f.error == 0 && !WriteAll(fd, bytes.data(), bytes.size())) f = Failed("write");
  if (g_calls.close(fd) != 0 && f.error == 0) f = Failed("close");
  return f;
}

// Writes the bytes over the file's own content, so that every name of it sees them.
Failure WriteInPlace(const Plan& plan, std::span<const uint8_t> bytes) {
  const int fd =
      g_calls.open(plan.path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return Failed("open");
  Failure f;
  struct stat st {};
  if (g_calls.fstat(fd, &st) != 0) {
    f = Failed("fstat");
  } else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
    // A kernel link to a device or pipe: a stream after all.
    if (!ClearNonBlocking(fd)) f = Failed("fcntl");
    if (f.error == 0 && !WriteAll(fd, bytes.data(), bytes.size())) f = Failed("write");
    if (g_calls.close(fd) != 0 && f.error == 0) f = Failed("close");
    return f;
  } else if (!S_ISREG(st.st_mode)) {
    f = {EINVAL, "is not a regular file"};
  }
  const auto length = static_cast<off_t>(bytes.size());
  if (f.error == 0 && !ClearNonBlocking(fd)) f = Failed("fcntl");
  // Room first, so that a full disk is found before the old content is overwritten.
  if (f.error == 0 && length > st.st_size && g_calls.fallocate(fd, length) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    f = Failed("fallocate");
  if (f.error == 0 && !WriteAll(fd, bytes.data(), bytes.size())) f = Failed("write");
  if (f.error == 0 && g_calls.ftruncate(fd, length) != 0) f = Failed("ftruncate");
  if (f.error == 0 && g_calls.fsync(fd) != 0) f = Failed("fsync");
  if (g_calls.close(fd) != 0 && f.error == 0) f = Failed("close");
  return f;
}

// Saves in one folder take turns, so that a hidden name found by the one holding the lock is
// left by a save that was killed. A folder that cannot be locked is used without the lock.
void LockFolder(int dir) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (g_calls.flock(dir, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    struct timespec pause {0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

// The atomic replace. `fall_back` is set (and nothing changed) when the new file cannot take the
// old one's owner and group, so that the caller writes in place instead.
Failure Replace(const Plan& plan, std::span<const uint8_t> bytes, bool keep_existing,
                bool& fall_back) {
  fall_back = false;
  const std::string folder = FolderOf(plan.path);
  const std::string base = BaseOf(plan.path);
  const std::string hidden = HiddenNameFor(base);
  const int dir = g_calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) return Failed("open the folder");
  LockFolder(dir);
  // Left by a save killed between its link and its rename.
  if (g_calls.unlinkat(dir, hidden.c_str(), 0) != 0 && errno != ENOENT) {
    Failure f = Failed("remove an old temporary file");
    g_calls.close(dir);
    return f;
  }

  bool named = false;
  int fd = -1;
#ifdef O_TMPFILE
  fd = g_calls.openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  // File systems without unnamed files say so with one of these.
  if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    Failure f = Failed("create the new file");
    g_calls.close(dir);
    return f;
  }
#endif
  if (fd < 0) {
    fd = g_calls.openat(dir, hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      Failure f = Failed("create the new file");
      g_calls.close(dir);
      return f;
    }
    named = true;
  }

  Failure f;
  bool linked = named;
  const mode_t mode = plan.exists ? (plan.st.st_mode & 07777) : NewFileMode();
  if (!WriteAll(fd, bytes.data(), bytes.size())) f = Failed("write");
  if (f.error == 0 && plan.exists && g_calls.fchown(fd, plan.st.st_uid, plan.st.st_gid) != 0) {
    if (errno == EPERM)
      fall_back = true;
    else
      f = Failed("fchown");
  }
  // After the owner: a change of owner may clear the set-id bits.
  if (f.error == 0 && !fall_back && g_calls.fchmod(fd, mode) != 0) f = Failed("fchmod");
  if (f.error == 0 && !fall_back && g_calls.fsync(fd) != 0) f = Failed("fsync");
  if (f.error == 0 && !fall_back && !named) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (g_calls.linkat(AT_FDCWD, self.c_str(), dir, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0)
      f = Failed("link");
    else
      linked = true;
  }
  if (g_calls.close(fd) != 0 && f.error == 0 && !fall_back) f = Failed("close");
  bool renamed = false;
  if (f.error == 0 && !fall_back && keep_existing) {
    // A second name instead of the rename: the link fails on a name that is taken.
    if (g_calls.linkat(dir, hidden.c_str(), dir, base.c_str(), 0) != 0) {
      f = Failed("link");
    } else {
      renamed = true;
      g_calls.unlinkat(dir, hidden.c_str(), 0);
    }
  } else if (f.error == 0 && !fall_back) {
    if (g_calls.renameat(dir, hidden.c_str(), dir, base.c_str()) != 0)
      f = Failed("rename");
    else
      renamed = true;
  }
  if (linked && !renamed) g_calls.unlinkat(dir, hidden.c_str(), 0);
  // The rename is durable only once the folder is on disk.
  if (renamed && g_calls.fsync(dir) != 0) {
    f = Failed("sync the folder");
    f.why = "the new content is in place, but " + f.why;
  }
  if (g_calls.close(dir) != 0 && f.error == 0 && renamed) f = Failed("close the folder");
  return f;
}

HostWriteResult Result(const std::string& path, HostWriteWay way, int error,
                       const std::string& why) {
  HostWriteResult r;
  r.way = way;
  r.ok = error == 0;
  r.error = error;
  if (!r.ok) {
    r.reason = why;
    r.message = "cannot write " + path + ": " + why;
  }
  return r;
}

bool SameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool SameHostFile(const std::string& a, const std::string& b) {
  std::string fa, fb;
  bool kernel_a = false, kernel_b = false;
  int error = 0;
  if (a.empty() || b.empty() || !FollowLinks(a, fa, kernel_a, error) ||
      !FollowLinks(b, fb, kernel_b, error))
    return false;
  struct stat sa {}, sb {};
  const bool has_a = g_calls.stat(fa.c_str(), &sa) == 0;
  const bool has_b = g_calls.stat(fb.c_str(), &sb) == 0;
  if (has_a && has_b) return SameIdentity(sa, sb);
  if (BaseOf(fa) != BaseOf(fb)) return false;
  struct stat da {}, db {};
  return g_calls.stat(FolderOf(fa).c_str(), &da) == 0 &&
         g_calls.stat(FolderOf(fb).c_str(), &db) == 0 && SameIdentity(da, db);
}

HostCallTable& HostCalls() { return g_calls; }
const HostCallTable& RealHostCalls() { return kReal; }

HostWriteResult CheckHostFileWritable(const std::string& path, const HostWriteOptions& options) {
  const Plan plan = MakePlan(path, options);
  return Result(path, plan.way, plan.way == HostWriteWay::None ? plan.error : 0, plan.why);
}

HostWriteResult WriteHostFile(const std::string& path, std::span<const uint8_t> bytes,
                              const HostWriteOptions& options) {
  struct stat st {};
  if (options.keep_existing && g_calls.lstat(path.c_str(), &st) == 0)
    return Result(path, HostWriteWay::None, EEXIST, "the name is taken; it is kept as it is");
  Plan plan = MakePlan(path, options);
  if (plan.way == HostWriteWay::None) return Result(path, plan.way, plan.error, plan.why);
  if (options.keep_existing && plan.way != HostWriteWay::Replaced)
    return Result(path, HostWriteWay::None, EEXIST, "the name is taken; it is kept as it is");
  Failure f;
  if (plan.way == HostWriteWay::Replaced) {
    bool fall_back = false;
    f = Replace(plan, bytes, options.keep_existing, fall_back);
    if (fall_back) plan.way = HostWriteWay::InPlace;
  }
  if (plan.way == HostWriteWay::InPlace) f = WriteInPlace(plan, bytes);
  if (plan.way == HostWriteWay::Streamed) f = Stream(plan, bytes);
  return Result(path, plan.way, f.error, f.why);
}

int OpenHostFileForReading(const std::string& path) {
  // O_NONBLOCK: the open of a named pipe would otherwise wait for a writer for ever.
  const int fd = g_calls.open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct stat st {};
  int error = 0;
  if (g_calls.fstat(fd, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (!S_ISREG(st.st_mode))
    error = EINVAL;
  else if (!ClearNonBlocking(fd))
    error = errno;
  if (error != 0) {
    g_calls.close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

HostReadResult ReadHostFile(const std::string& path, std::size_t max_bytes,
                            std::vector<uint8_t>& out, const HostReadOptions& options) {
  HostReadResult r;
  out.clear();
  auto fail = [&](int error, const std::string& why) {
    r.ok = false;
    r.error = error;
    r.reason = why;
    r.message = "cannot read " + path + ": " + why;
    return r;
  };
  const bool standard_input = path == "-" && options.dash_is_stdin;
  int fd = STDIN_FILENO;
  if (!standard_input) {
    if (path.empty()) return fail(ENOENT, "no file name");
    fd = OpenHostFileForReading(path);
    if (fd < 0) {
      const int e = errno;
      if (e == EISDIR) return fail(e, "is a folder");
      if (e == EINVAL) return fail(e, "is not a regular file");
      return fail(e, std::strerror(e));
    }
  }
  uint8_t chunk[16384];
  int error = 0;
  bool too_long = false;
  for (;;) {
    const ssize_t n = g_calls.read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
      too_long = true;
      break;
    }
    out.insert(out.end(), chunk, chunk + n);
  }
  if (!standard_input) g_calls.close(fd);
  if (too_long) {
    out.clear();
    return fail(EFBIG, "is larger than " + std::to_string(max_bytes) + " bytes");
  }
  if (error != 0) {
    out.clear();
    return fail(error, std::strerror(error));
  }
  r.ok = true;
  return r;
}

}  // namespace rt
