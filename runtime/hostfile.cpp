#include "runtime/hostfile.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdlib>

#include "runtime/hostfolder.h"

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
    ::linkat,     ::renameat,     ::unlinkat,     RealOnProcFs,    ::lseek,
};

HostCallTable g_calls = kReal;
HostFileSettings g_settings;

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

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

void Notice(const std::string& text) {
  if (g_settings.notice != nullptr)
    g_settings.notice(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

uint64_t Fnv1a(uint64_t hash, const uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  return hash;
}
constexpr uint64_t kFnvStart = 14695981039346656037ull;

std::string Hex16(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// 64 bits no other save and no user picks by chance.
uint64_t RandomTag() {
  uint64_t v = 0;
  if (::getentropy(&v, sizeof v) == 0) return v;
  static uint64_t counter = 0;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const uint64_t mix[3] = {static_cast<uint64_t>(now), static_cast<uint64_t>(::getpid()),
                           ++counter};
  return Fnv1a(kFnvStart, reinterpret_cast<const uint8_t*>(mix), sizeof mix);
}

// The hidden names a replacement of `base` is linked to just before its rename: the target's
// name (or, for a long one, a short stable tag of it) and 16 random hexadecimal digits, new for
// every save. Only names of that form are ever removed as a killed save's leftovers.
std::string HiddenPrefixFor(const std::string& base) {
  if (base.size() <= 200) return "." + base + ".fontedit-";
  return ".fontedit-" + Hex16(Fnv1a(kFnvStart, reinterpret_cast<const uint8_t*>(base.data()),
                                    base.size())) +
         "-";
}

bool IsHiddenNameOf(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + 16 || name.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) ||
        std::isupper(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

// The backup of an in-place save, beside the file: named by the file's device and inode, so
// that every name of the file in that folder finds it.
std::string BackupNameFor(const struct stat& st) {
  return ".fontedit-backup-" + Hex16(static_cast<uint64_t>(st.st_dev)) + "-" +
         Hex16(static_cast<uint64_t>(st.st_ino));
}

// The backup's layout: a header (kBackupMagic, the file's device, inode and old length), the old
// bytes, and their FNV-1a hash. Only a backup of that form, of that file, complete, is put back.
constexpr char kBackupMagic[16] = {'f', 'o', 'n', 't', 'e', 'd', 'i', 't', '-',
                                   'b', 'a', 'c', 'k', 'u', 'p', '1'};
struct BackupHeader {
  char magic[16];
  uint64_t dev;
  uint64_t ino;
  uint64_t length;
};
constexpr std::size_t kBackupTrailer = sizeof(uint64_t);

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

// Reads up to n bytes; the count read (short only at the end), -1 on an error.
ssize_t ReadFull(int fd, uint8_t* p, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = g_calls.read(fd, p + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// Takes a descriptor opened with O_NONBLOCK back to blocking reads and writes.
bool ClearNonBlocking(int fd) {
  const int flags = g_calls.fcntl_getfl(fd);
  return flags >= 0 && g_calls.fcntl_setfl(fd, flags & ~O_NONBLOCK) == 0;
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

// Takes the lock `how` (LOCK_SH or LOCK_EX) on fd. A lock another program holds is waited for,
// with `waiting` as a notice once the wait is noticeable, at most the settings' limit; then the
// failure is EBUSY with `busy` as its reason. The kernel lets go of the lock when its holder ends,
// however it ends.
Failure TakeLock(int fd, int how, const std::string& waiting, const std::string& busy) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto limit = std::chrono::milliseconds(g_settings.lock_wait_ms);
  bool told = false;
  for (;;) {
    if (g_calls.flock(fd, how | LOCK_NB) == 0) return {};
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return Failed("flock");
    const auto waited = Clock::now() - start;
    if (waited >= limit) return {EBUSY, busy};
    if (!told && waited >= limit / 20) {
      Notice(waiting);
      told = true;
    }
    struct timespec pause {0, 5 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

// Resolves every symbolic link of `path`, the folders' on the way too, to a name without links
// (which need not exist); a relative link counts from its own folder. In a sticky folder that
// everybody may write (such as /tmp), a link is followed only when its owner owns the folder or
// is the user: the kernel's rule under fs.protected_symlinks, kept here whatever the kernel is
// set to, so that nobody can plant a link there that makes another user's save overwrite or
// create a file elsewhere. `kernel_link` is set at a link the kernel keeps for an open file
// (/proc/.../fd/N, reached by /dev/stdout or /dev/fd/N), whose text is not a path to follow;
// `resolved` is then `path` itself.
struct Resolved {
  std::string path;
  bool kernel_link = false;
  int error = 0;
  std::string why;
};

Resolved Resolve(const std::string& path) {
  Resolved r;
  std::vector<std::string> todo;  // the names still to walk, the next one last
  auto push_front = [&todo](const std::string& p) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= p.size()) {
      std::size_t slash = p.find('/', at);
      if (slash == std::string::npos) slash = p.size();
      const std::string part = p.substr(at, slash - at);
      if (!part.empty() && part != ".") parts.push_back(part);
      at = slash + 1;
    }
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
  };
  bool from_root = !path.empty() && path[0] == '/';
  std::vector<std::string> done;  // folders without links, from the root or the current folder
  auto joined = [&] {
    std::string s = from_root ? "/" : "";
    for (std::size_t i = 0; i < done.size(); ++i) s += (i > 0 ? "/" : "") + done[i];
    return s.empty() ? std::string(".") : s;
  };
  auto finish = [&] {
    r.path = joined();
    if (path.size() > 1 && path.back() == '/') r.path += '/';
    return r;
  };
  push_front(path);
  int hops = 0;
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    if (name == "..") {
      if (!done.empty() && done.back() != "..")
        done.pop_back();
      else if (!from_root)
        done.push_back("..");
      continue;
    }
    const std::string folder = joined();
    done.push_back(name);
    const std::string here = joined();
    struct stat st {};
    if (g_calls.lstat(here.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        r.error = errno;
        r.why = std::strerror(errno);
        return r;
      }
      // Missing: the rest is only a name (the write says what is missing).
      done.insert(done.end(), todo.rbegin(), todo.rend());
      return finish();
    }
    if (!S_ISLNK(st.st_mode)) continue;
    if (g_calls.on_proc_fs(folder.c_str())) {
      r.kernel_link = true;
      r.path = path;
      return r;
    }
    if (++hops > kMaxLinkHops) {
      r.error = ELOOP;
      r.why = std::strerror(ELOOP);
      return r;
    }
    struct stat dir {};
    if (g_calls.lstat(folder.c_str(), &dir) != 0) {
      r.error = errno;
      r.why = std::strerror(errno);
      return r;
    }
    if ((dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0 && st.st_uid != dir.st_uid &&
        st.st_uid != ::geteuid()) {
      r.error = EACCES;
      r.why = here + " er et symbolsk link, som en anden bruger ejer, i den delte mappe " +
              folder + "; det følges ikke";
      return r;
    }
    char text[4096];
    const ssize_t n = g_calls.readlink(here.c_str(), text, sizeof text);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof text) {
      r.error = n < 0 ? errno : ENAMETOOLONG;
      r.why = std::strerror(r.error);
      return r;
    }
    done.pop_back();
    const std::string target(text, static_cast<std::size_t>(n));
    if (!target.empty() && target[0] == '/') {
      done.clear();
      from_root = true;
    }
    push_front(target);
  }
  return finish();
}

// Where a write goes, decided before anything is written.
struct Plan {
  HostWriteWay way = HostWriteWay::None;
  std::string path;  // the file itself, links resolved (for a stream: the name as given)
  bool exists = false;
  bool standard_output = false;
  bool kernel_link = false;
  // In place, with the old bytes kept in a backup until the new are in: beside the file when
  // `beside`, else in the user's folder of backups (none when that cannot be used either).
  bool backup = false;
  bool beside = false;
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
  const Resolved resolved = Resolve(path);
  if (resolved.error != 0) return Refuse(plan, resolved.error, resolved.why);
  plan.path = resolved.path;
  plan.kernel_link = resolved.kernel_link;
  if (g_calls.stat(plan.path.c_str(), &plan.st) != 0) {
    if (errno != ENOENT || plan.kernel_link) return Refuse(plan, errno, std::strerror(errno));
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
  // By the mode bits, for root too, who may write any file but means to keep a read-only one.
  if ((plan.st.st_mode & 0222) == 0) return Refuse(plan, EACCES, "the file is read-only");
  if (g_calls.access(plan.path.c_str(), W_OK) != 0)
    return Refuse(plan, errno, errno == EACCES ? "the file is read-only" : std::strerror(errno));
  const int takes = FolderTakesNewFile(FolderOf(plan.path));
  if (takes < 0) return Refuse(plan, errno, std::strerror(errno));
  // A kernel link names an open file, not a place: its content is replaced where it is.
  const bool in_place = plan.kernel_link || plan.st.st_nlink > 1 || takes == 0;
  plan.way = in_place ? HostWriteWay::InPlace : HostWriteWay::Replaced;
  // The backup goes beside the file where the folder takes a new file.
  plan.backup = in_place && !plan.kernel_link;
  plan.beside = takes == 1;
  return plan;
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

std::string FileBusy() { return "filen er optaget: en anden læser eller gemmer den"; }
std::string WaitingForFile(const std::string& path) {
  return "Venter på " + path + ", som en anden læser eller gemmer ...";
}

// Copies `length` bytes from `from` (where it stands) to `to` (where it stands), adding them to
// `hash`. False with errno set; EIO when `from` ends early.
bool Copy(int from, int to, uint64_t length, uint64_t& hash) {
  uint8_t chunk[65536];
  while (length > 0) {
    const std::size_t n = length < sizeof chunk ? static_cast<std::size_t>(length) : sizeof chunk;
    const ssize_t got = ReadFull(from, chunk, n);
    if (got < 0) return false;
    if (static_cast<std::size_t>(got) != n) {
      errno = EIO;
      return false;
    }
    hash = Fnv1a(hash, chunk, n);
    if (to >= 0 && !WriteAll(to, chunk, n)) return false;
    length -= n;
  }
  return true;
}

// A backup found beside a file.
enum class Found : uint8_t {
  None,        // no backup of this file
  Whole,       // a complete backup of this file from a save killed while it wrote in place
  Unfinished,  // this file's backup from a save killed before it touched the file
  Foreign,     // something else by that name, which is left alone
};

// Looks at the backup `name` in the folder `dir` for the file `st`; `fd` is open on it (at the
// old bytes) when Whole.
Found LookAtBackup(int dir, const std::string& name, const struct stat& st, int& fd,
                   uint64_t& length, Failure& f) {
  fd = g_calls.openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    if (errno == ENOENT) return Found::None;
    if (errno == ELOOP) return Found::Foreign;  // a link by that name
    f = Failed("open the backup");
    return Found::Foreign;
  }
  struct stat b {};
  BackupHeader header {};
  Found found = Found::Foreign;
  uint64_t hash = kFnvStart;
  uint64_t stored = 0;
  if (g_calls.fstat(fd, &b) != 0) {
    f = Failed("fstat the backup");
  } else if (!S_ISREG(b.st_mode) || b.st_nlink != 1 ||
             (b.st_uid != st.st_uid && b.st_uid != ::geteuid() && b.st_uid != 0)) {
    // Not made by a save of someone who may write the file.
  } else if (!ClearNonBlocking(fd)) {
    f = Failed("fcntl");
  } else if (ReadFull(fd, reinterpret_cast<uint8_t*>(&header), sizeof header) !=
                 static_cast<ssize_t>(sizeof header) ||
             std::memcmp(header.magic, kBackupMagic, sizeof kBackupMagic) != 0 ||
             header.dev != static_cast<uint64_t>(st.st_dev) ||
             header.ino != static_cast<uint64_t>(st.st_ino)) {
    // Not this file's backup.
  } else if (static_cast<uint64_t>(b.st_size) != sizeof header + header.length + kBackupTrailer ||
             !Copy(fd, -1, header.length, hash) ||
             ReadFull(fd, reinterpret_cast<uint8_t*>(&stored), sizeof stored) !=
                 static_cast<ssize_t>(sizeof stored) ||
             stored != hash) {
    found = Found::Unfinished;
  } else if (g_calls.lseek(fd, static_cast<off_t>(sizeof header), SEEK_SET) < 0) {
    f = Failed("lseek");
  } else {
    length = header.length;
    return Found::Whole;
  }
  g_calls.close(fd);
  fd = -1;
  return found;
}

// The user's own folder of backups, for in-place saves in a folder that takes no new file:
// $XDG_STATE_HOME/fontedit/backups, or ~/.local/state/fontedit/backups when that is unset or
// not absolute; empty when neither is set.
std::string UserBackupFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/fontedit/backups";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/fontedit/backups";
  return {};
}

// Whether the user's folder of backups can be used: 1 yes, 0 no (missing, out of reach, not the
// user's own or open to others), -1 the look failed (errno). `make` makes it (0700) if missing.
int UsableUserBackupFolder(const std::string& folder, bool make) {
  if (folder.empty()) return 0;
  if (make && MakeHostFolders(folder, 0700) != 0) return 0;
  struct stat st {};
  if (g_calls.stat(folder.c_str(), &st) != 0)
    return errno == ENOENT || errno == EACCES || errno == ENOTDIR || errno == ELOOP ? 0 : -1;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0 ? 1 : 0;
}

// The folders a backup of the file `path` may lie in: beside it, and the user's folder of
// backups when there is one. False with errno when the look fails.
bool BackupFolders(const std::string& path, std::vector<std::string>& folders) {
  folders = {FolderOf(path)};
  const std::string user = UserBackupFolder();
  const int usable = UsableUserBackupFolder(user, false);
  if (usable < 0) return false;
  if (usable == 1 && user != folders[0]) folders.push_back(user);
  return true;
}

// Puts right what a save killed while it wrote in place left in `folder`: the old bytes go back
// from their backup into the file (`fd`, open for writing and locked), and the backup goes. An
// unfinished backup (the save was killed before it touched the file) only goes. `put_back` says
// whether the file's content changed; `tell` gives the notice that says so.
Failure PutBackFrom(const std::string& folder, int fd, const struct stat& st,
                    const std::string& path, bool tell, bool& put_back) {
  put_back = false;
  const std::string name = BackupNameFor(st);
  const int dir = g_calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) return Failed("open the folder");
  int backup = -1;
  uint64_t length = 0;
  Failure f;
  const Found found = LookAtBackup(dir, name, st, backup, length, f);
  if (found == Found::Whole) {
    uint64_t hash = kFnvStart;
    if (g_calls.lseek(fd, 0, SEEK_SET) < 0)
      f = Failed("lseek");
    else if (!Copy(backup, fd, length, hash))
      f = Failed("put the old content back");
    else if (g_calls.ftruncate(fd, static_cast<off_t>(length)) != 0)
      f = Failed("ftruncate");
    else if (g_calls.fsync(fd) != 0)
      f = Failed("fsync");
    g_calls.close(backup);
    put_back = f.error == 0;
  }
  if (f.error == 0 && (found == Found::Whole || found == Found::Unfinished)) {
    if (g_calls.unlinkat(dir, name.c_str(), 0) != 0) f = Failed("remove the backup");
    else g_calls.fsync(dir);
  }
  if (f.error != 0 && found == Found::Whole)
    f.why = "en afbrudt gemning har efterladt filens gamle indhold i " + InFolder(folder, name) +
            ", som ikke kunne lægges tilbage: " + f.why;
  if (g_calls.close(dir) != 0 && f.error == 0) f = Failed("close the folder");
  if (put_back && tell)
    Notice(path + ": en gemning blev afbrudt; filens gamle indhold er lagt tilbage fra " +
           InFolder(folder, name));
  return f;
}

// The same for every folder a backup of the file may lie in.
Failure PutBackKilledSave(int fd, const struct stat& st, const std::string& path, bool tell,
                          bool& put_back) {
  put_back = false;
  std::vector<std::string> folders;
  if (!BackupFolders(path, folders)) return Failed("stat the folder of backups");
  for (const std::string& folder : folders) {
    bool here = false;
    const Failure f = PutBackFrom(folder, fd, st, path, tell, here);
    put_back = put_back || here;
    if (f.error != 0) return f;
  }
  return {};
}

// Whether something has the name of a backup of the file `st` beside `path` or in the user's
// folder of backups: 1 yes (`where` gets its name), 0 no, -1 the look failed (errno).
int BackupLeft(const std::string& path, const struct stat& st, std::string* where = nullptr) {
  std::vector<std::string> folders;
  if (!BackupFolders(path, folders)) return -1;
  for (const std::string& folder : folders) {
    struct stat b {};
    const std::string name = InFolder(folder, BackupNameFor(st));
    if (g_calls.lstat(name.c_str(), &b) == 0) {
      if (where != nullptr) *where = name;
      return 1;
    }
    if (errno != ENOENT) return -1;
  }
  return 0;
}

// Makes the backup of the file `fd` (locked, `st`) in the folder `dir` (`where` says which, for
// a message), synced, before the file is overwritten. `made` is set once the backup's name is
// there; `refused`, when the folder takes no new file after all.
Failure MakeBackup(int fd, const struct stat& st, int dir, const std::string& where,
                   const std::string& name, bool& made, bool& refused) {
  made = false;
  refused = false;
  auto refusal = [&refused] { refused = errno == EACCES || errno == EPERM || errno == EROFS; };
  bool named = false;
  int backup = -1;
#ifdef O_TMPFILE
  backup = g_calls.openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (backup < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    refusal();
    return Failed("create the backup");
  }
#endif
  if (backup < 0) {
    backup = g_calls.openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (backup < 0) {
      if (errno == EEXIST)
        return {EEXIST, "navnet " + name + " " + where + " er taget af noget, som "
                        "programmet ikke har lavet"};
      refusal();
      return Failed("create the backup");
    }
    named = made = true;
  }
  BackupHeader header {};
  std::memcpy(header.magic, kBackupMagic, sizeof kBackupMagic);
  header.dev = static_cast<uint64_t>(st.st_dev);
  header.ino = static_cast<uint64_t>(st.st_ino);
  header.length = static_cast<uint64_t>(st.st_size);
  uint64_t hash = kFnvStart;
  Failure f;
  if (!WriteAll(backup, reinterpret_cast<const uint8_t*>(&header), sizeof header))
    f = Failed("write the backup");
  else if (g_calls.lseek(fd, 0, SEEK_SET) < 0)
    f = Failed("lseek");
  else if (!Copy(fd, backup, header.length, hash))
    f = Failed("write the backup");
  else if (!WriteAll(backup, reinterpret_cast<const uint8_t*>(&hash), sizeof hash))
    f = Failed("write the backup");
  else if (g_calls.fsync(backup) != 0)
    f = Failed("sync the backup");
  if (f.error == 0 && !named) {
    const std::string self = "/proc/self/fd/" + std::to_string(backup);
    if (g_calls.linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno != EEXIST) refusal();
      f = errno == EEXIST ? Failure{EEXIST, "navnet " + name + " " + where + " er taget af "
                                            "noget, som programmet ikke har lavet"}
                          : Failed("link the backup");
    } else {
      made = true;
    }
  }
  if (g_calls.close(backup) != 0 && f.error == 0) f = Failed("close the backup");
  // The backup's name is on disk before the file is touched.
  if (f.error == 0 && g_calls.fsync(dir) != 0) f = Failed("sync the folder");
  return f;
}

// Writes the bytes over the file's own content, so that every name of it sees them, under the
// file's lock. With plan.backup the old bytes are first kept beside the file, and put back when
// the write fails; a kill leaves the backup for the next save or load to put back.
Failure WriteInPlace(const Plan& plan, std::span<const uint8_t> bytes) {
  // The backup reads the old bytes through the same descriptor.
  bool backup = plan.backup;
  const int nofollow = plan.kernel_link ? 0 : O_NOFOLLOW;
  constexpr int kFlags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  int fd = g_calls.open(plan.path.c_str(), (backup ? O_RDWR : O_WRONLY) | kFlags | nofollow, 0);
  if (fd < 0 && errno == EACCES && backup && !plan.beside) {
    // A file the user may write but not read, in a folder that takes no new file: written
    // without a backup, as where the user's folder of backups cannot be used.
    backup = false;
    fd = g_calls.open(plan.path.c_str(), O_WRONLY | kFlags | nofollow, 0);
  }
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
  if (f.error == 0) f = TakeLock(fd, LOCK_EX, WaitingForFile(plan.path), FileBusy());
  bool put_back = false;
  if (f.error == 0 && backup) f = PutBackKilledSave(fd, st, plan.path, true, put_back);
  if (f.error == 0 && put_back && g_calls.fstat(fd, &st) != 0) f = Failed("fstat");

  // The backup goes beside the file; where the folder takes no new file, into the user's folder
  // of backups; where that cannot be used either, the file is written without one.
  int dir = -1;
  bool backed_up = false;
  std::string backup_folder;
  const std::string name = BackupNameFor(st);
  if (f.error == 0 && backup) {
    const std::string user = UserBackupFolder();
    std::vector<std::string> places;
    if (plan.beside) places.push_back(FolderOf(plan.path));
    if (!user.empty()) places.push_back(user);
    for (const std::string& place : places) {
      const bool own = place == user && !(plan.beside && place == FolderOf(plan.path));
      if (own && UsableUserBackupFolder(place, true) != 1) break;
      dir = g_calls.open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
      if (dir < 0) {
        f = Failed("open the folder");
        break;
      }
      bool refused = false;
      f = MakeBackup(fd, st, dir, own ? "i " + place : "ved siden af filen", name, backed_up,
                     refused);
      if (f.error != 0 && backed_up) {
        g_calls.unlinkat(dir, name.c_str(), 0);
        backed_up = false;
      }
      if (f.error == 0) backup_folder = place;
      if (f.error == 0 || !refused) break;
      // The folder takes no new file after all: the next place, or none.
      g_calls.close(dir);
      dir = -1;
      f = {};
    }
  }
  bool touched = false;  // the old bytes may be overwritten
  if (f.error == 0 && g_calls.lseek(fd, 0, SEEK_SET) < 0) f = Failed("lseek");
  // Room first, so that a full disk is found before the old content is overwritten.
  if (f.error == 0 && length > st.st_size && g_calls.fallocate(fd, length) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    f = Failed("fallocate");
  if (f.error == 0) {
    touched = true;
    if (!WriteAll(fd, bytes.data(), bytes.size())) f = Failed("write");
  }
  if (f.error == 0 && g_calls.ftruncate(fd, length) != 0) f = Failed("ftruncate");
  if (f.error == 0 && g_calls.fsync(fd) != 0) f = Failed("fsync");
  if (backed_up) {
    if (f.error == 0 && g_calls.unlinkat(dir, name.c_str(), 0) != 0) f = Failed("remove the backup");
    if (f.error != 0) {
      // The old content goes back, from the backup, which goes with it.
      bool restored = false;
      const Failure back = PutBackFrom(backup_folder, fd, st, plan.path, false, restored);
      if (back.error != 0) f.why += "; " + back.why;
    } else if (g_calls.fsync(dir) != 0) {
      f = Failed("sync the folder");
      f.why = "the new content is in place, but " + f.why;
    }
  } else if (f.error != 0 && touched) {
    f.why += "; the file may be damaged";
  }
  const bool committed = f.error == 0;
  if (dir >= 0 && g_calls.close(dir) != 0 && committed) f = Failed("close the folder");
  if (g_calls.close(fd) != 0 && committed) f = Failed("close");
  if (committed && f.error != 0) f.why = "the new content is in place, but " + f.why;
  return f;
}

// Saves in one folder take turns under a lock on the folder, so that a hidden name the one
// holding the lock finds is a killed save's.
Failure LockFolder(int dir, const std::string& folder) {
  return TakeLock(dir, LOCK_EX, "Venter på mappen " + folder + ", hvor en anden gemmer ...",
                  "mappen " + folder + " er optaget: en anden gemmer i den");
}

// Removes the hidden names of `base` that killed saves left (the lock on the folder is held).
// The folder is read directly; a name that cannot be removed is left.
void RemoveLeftovers(int dir, const std::string& prefix) {
  const int copy = ::dup(dir);
  if (copy < 0) return;
  DIR* listing = ::fdopendir(copy);
  if (listing == nullptr) {
    ::close(copy);
    return;
  }
  std::vector<std::string> names;
  while (const struct dirent* e = ::readdir(listing)) {
    const std::string name = e->d_name;
    struct stat st {};
    if (IsHiddenNameOf(name, prefix) &&
        ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      names.push_back(name);
  }
  ::closedir(listing);
  for (const std::string& name : names) g_calls.unlinkat(dir, name.c_str(), 0);
}

// The atomic replace. `fall_back` is set (and nothing changed) when the new file cannot take the
// old one's owner and group, so that the caller writes in place instead.
Failure Replace(const Plan& plan, std::span<const uint8_t> bytes, bool keep_existing,
                bool& fall_back) {
  fall_back = false;
  const std::string folder = FolderOf(plan.path);
  const std::string base = BaseOf(plan.path);
  const std::string prefix = HiddenPrefixFor(base);
  const int dir = g_calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) return Failed("open the folder");
  if (Failure f = LockFolder(dir, folder); f.error != 0) {
    g_calls.close(dir);
    return f;
  }
  RemoveLeftovers(dir, prefix);

  std::string hidden;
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
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
      hidden = prefix + Hex16(RandomTag());
      fd = g_calls.openat(dir, hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) break;
    }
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
    for (int attempt = 0; attempt < 8; ++attempt) {
      hidden = prefix + Hex16(RandomTag());
      if (g_calls.linkat(AT_FDCWD, self.c_str(), dir, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        linked = true;
        break;
      }
      if (errno != EEXIST) break;
    }
    if (!linked) f = Failed("link");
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

// Before a file that a killed in-place save left is replaced, its old content goes back (and
// the user is told), so that no backup of it is left behind.
Failure PutBackBeforeReplace(const Plan& plan) {
  if (!plan.exists) return {};
  const int left = BackupLeft(plan.path, plan.st);
  if (left < 0) return Failed("lstat");
  if (left == 0) return {};
  const int fd = g_calls.open(plan.path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW |
                                                     O_CLOEXEC, 0);
  if (fd < 0) return Failed("open");
  Failure f = TakeLock(fd, LOCK_EX, WaitingForFile(plan.path), FileBusy());
  bool put_back = false;
  if (f.error == 0) f = PutBackKilledSave(fd, plan.st, plan.path, true, put_back);
  if (g_calls.close(fd) != 0 && f.error == 0) f = Failed("close");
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

// Opens `path` for reading under its shared lock, after putting right what a killed in-place
// save left beside it; `st` gets the file's status. -1 with errno and `why` on failure.
int OpenLockedForReading(const std::string& path, std::string& why, struct stat& st) {
  // O_NONBLOCK: the open of a named pipe would otherwise wait for a writer for ever.
  constexpr int kFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  for (int round = 0;; ++round) {
    // First without following a link at the name itself: the kernel's refusal (ELOOP) tells
    // that the name is one, which decides the folder a killed save's backup lies in.
    bool name_is_link = false;
    int fd = g_calls.open(path.c_str(), kFlags | O_NOFOLLOW, 0);
    if (fd < 0 && errno == ELOOP) {
      name_is_link = true;
      fd = g_calls.open(path.c_str(), kFlags, 0);
    }
    if (fd < 0) {
      why = std::strerror(errno);
      return -1;
    }
    st = {};
    Failure f;
    if (g_calls.fstat(fd, &st) != 0)
      f = Failed("fstat");
    else if (S_ISDIR(st.st_mode))
      f = {EISDIR, "is a folder"};
    else if (!S_ISREG(st.st_mode))
      f = {EINVAL, "is not a regular file"};
    // Back to blocking reads: of the status flags F_SETFL changes the open set O_NONBLOCK alone,
    // so there is nothing to keep of the others and no need to ask for them first.
    else if (g_calls.fcntl_setfl(fd, O_RDONLY) != 0)
      f = Failed("fcntl");
    else
      f = TakeLock(fd, LOCK_SH, WaitingForFile(path), FileBusy());
    if (f.error != 0) {
      g_calls.close(fd);
      why = f.why;
      errno = f.error;
      return -1;
    }
    // Once put right (or found to be none of this file's), the file is read as it is.
    if (round > 0) return fd;
    // The folder the file is in: the name's own, unless the name itself is a link (a link among
    // the folders leads the kernel to that same folder).
    std::string real = path;
    if (name_is_link) {
      const Resolved resolved = Resolve(path);
      real = resolved.error == 0 && !resolved.kernel_link ? resolved.path : "";
    }
    std::string backup_name;
    const int left = real.empty() ? 0 : BackupLeft(real, st, &backup_name);
    if (left == 0) return fd;
    if (left < 0) f = Failed("lstat");
    g_calls.close(fd);
    if (f.error != 0) {
      why = f.why;
      errno = f.error;
      return -1;
    }
    // A killed save's backup: put back under the file's own lock, then read again.
    const int w = g_calls.open(real.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW |
                                                  O_CLOEXEC, 0);
    if (w < 0) {
      const int e = errno;
      why = "en afbrudt gemning har efterladt filens gamle indhold i " + backup_name +
            "; det kan kun lægges tilbage af en, der må skrive filen";
      errno = e;
      return -1;
    }
    f = TakeLock(w, LOCK_EX, WaitingForFile(path), FileBusy());
    struct stat now {};
    bool put_back = false;
    if (f.error == 0 && g_calls.fstat(w, &now) != 0) f = Failed("fstat");
    if (f.error == 0 && SameIdentity(now, st)) f = PutBackKilledSave(w, now, real, true, put_back);
    g_calls.close(w);
    if (f.error != 0) {
      why = f.why;
      errno = f.error;
      return -1;
    }
  }
}

}  // namespace

bool SameHostFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  const Resolved ra = Resolve(a);
  const Resolved rb = Resolve(b);
  if (ra.error != 0 || rb.error != 0) return false;
  const std::string& fa = ra.path;
  const std::string& fb = rb.path;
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
HostFileSettings& HostSettings() { return g_settings; }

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
    f = PutBackBeforeReplace(plan);
    bool fall_back = false;
    if (f.error == 0) f = Replace(plan, bytes, options.keep_existing, fall_back);
    if (fall_back) {
      plan.way = HostWriteWay::InPlace;
      // The file stays where it is: its old bytes are kept beside it while it is written.
      plan.backup = true;
      plan.beside = FolderTakesNewFile(FolderOf(plan.path)) == 1;
    }
  }
  if (plan.way == HostWriteWay::InPlace) f = WriteInPlace(plan, bytes);
  if (plan.way == HostWriteWay::Streamed) f = Stream(plan, bytes);
  return Result(path, plan.way, f.error, f.why);
}

int OpenHostFileForReading(const std::string& path, std::string* reason, long long* size) {
  std::string why;
  struct stat st {};
  const int fd = OpenLockedForReading(path, why, st);
  if (fd >= 0 && size != nullptr) *size = static_cast<long long>(st.st_size);
  const int error = errno;
  if (fd < 0 && reason != nullptr) *reason = why;
  errno = error;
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
    std::string why;
    struct stat st {};
    fd = OpenLockedForReading(path, why, st);
    if (fd < 0) return fail(errno, why);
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
