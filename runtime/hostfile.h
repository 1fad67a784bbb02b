// Whole files on the host: the only code of the system that creates, replaces or reads a file.
// The font file layer, the snapshots of the display, the window's screenshots and the tools all
// go through it, so every one of them follows the same rules. The one exception is the key
// script of fontedit-headless, read as a stream so that it may come from a pipe.
//
// Writing (WriteHostFile) a complete new content, held in memory, to a name:
//   - Symbolic links are followed to the file they name, the folders' on the way too (a
//     relative link from the link's own folder); the work is done beside that file, so a link
//     stays a link. A dangling link's target is created.
//   - In a sticky folder that everybody may write (such as /tmp), a link is followed only when
//     its owner owns the folder or is the user saving, whatever the kernel's fs.protected_symlinks
//     says; another user's link there is refused before anything is written.
//   - A folder, or a file or folder the user may not write, is refused before anything is
//     written; so is a file without any write bit, for root too.
//   - A regular file with one name, in a folder that takes a new file, is replaced atomically:
//     the bytes go to an unnamed temporary file (Linux O_TMPFILE; elsewhere a named one), which
//     is synced, given the old file's permission bits, owner and group, linked to a hidden
//     name (".NAME.fontedit-" and 16 random hexadecimal digits), renamed over the target, and
//     the folder is synced. On any failure the old file is byte-identical and the temporary
//     file is gone. A kill can only leave the hidden name in the instant between the link and
//     the rename; the next save of that name in that folder removes it. Saves in one folder take
//     turns, under a kernel lock (flock) on the folder, which a killed holder lets go of; a lock
//     held elsewhere is waited for, with a notice, and after HostSettings().lock_wait_ms (10 s)
//     the save fails: the folder is busy. Nothing else is ever removed: a file or folder of a
//     name that is not of that form stays, whatever it is called.
//   - A regular file with more than one name (hard links), or in a folder that refuses a new
//     file, is written in place (room reserved first, written, cut to length, synced), so every
//     name sees the new content, under the file's own lock (waited for as above). The old bytes
//     are first kept in a synced backup (".fontedit-backup-DEV-INODE", holding the file's
//     identity and a hash of the bytes), which goes once the new bytes are synced, and from
//     which a failed write is put back. The backup lies beside the file; where the folder takes
//     no new file, in the user's own folder of backups ($XDG_STATE_HOME/fontedit/backups, or
//     ~/.local/state/fontedit/backups; made 0700 if missing, used only while it is the user's
//     and closed to others); where that cannot be used either, the file is written without one.
//     A kill leaves the backup; the next save or load of the file in that folder (or by a user
//     with the backup in their folder) puts the old bytes back and says so. Only a complete
//     backup of that very file, made by its owner, the user or root, is put back; anything else
//     of that name is left alone (and refuses the save).
//   - A character device or a pipe (also /dev/stdout and other links the kernel keeps for open
//     files), and "-" where the caller allows it (standard output), get the bytes streamed
//     straight to them; they are never renamed over or replaced.
//
// Reading (ReadHostFile, OpenHostFileForReading): opened without blocking, so a named pipe or a
// device never hangs the program; anything but a regular file is refused ("-" is standard input
// where the caller allows it), and no more than the caller's cap is read: a longer input is
// refused. A file is read under its shared lock, so that a read sees the file before or after an
// in-place save, never half-way; a backup a killed save left is put back first (by a user who may
// write the file; anyone else's read is refused until then).
//
// Notices (a lock waited for, a killed save put right) go to HostSettings().notice, standard
// error unless a program says otherwise. Every system call that can fail a save or a load goes
// through HostCalls(), a table that tests replace to make any one call fail; the search of a
// folder for a killed save's hidden names reads the folder directly (a failure there only leaves
// them).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rt {

// The system calls the module makes. Each entry behaves as the call of the same name (errno
// set on failure).
struct HostCallTable {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*openat)(int dir, const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buf, std::size_t n);
  ssize_t (*write)(int fd, const void* buf, std::size_t n);
  int (*fsync)(int fd);
  int (*fstat)(int fd, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  int (*stat)(const char* path, struct stat* st);
  ssize_t (*readlink)(const char* path, char* buf, std::size_t n);
  int (*access)(const char* path, int how);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t uid, gid_t gid);
  int (*fcntl_getfl)(int fd);
  int (*fcntl_setfl)(int fd, int flags);
  int (*flock)(int fd, int how);
  int (*ftruncate)(int fd, off_t length);
  int (*fallocate)(int fd, off_t length);  // reserves [0, length); EOPNOTSUPP where unknown
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
  int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
  int (*unlinkat)(int dir, const char* path, int flags);
  bool (*on_proc_fs)(const char* path);  // whether a link lies on the kernel's /proc
  off_t (*lseek)(int fd, off_t offset, int whence);
};

// The table in use; tests may change its entries and must put the real one back
// (RealHostCalls()).
HostCallTable& HostCalls();
const HostCallTable& RealHostCalls();

// Settings of the module for the whole program.
struct HostFileSettings {
  // How long a save or a load waits for a lock another program holds before it gives up.
  int lock_wait_ms = 10000;
  // Where the module's notices go (a lock waited for, a killed save put right); nullptr:
  // standard error, one line each.
  void (*notice)(const std::string& text) = nullptr;
};
HostFileSettings& HostSettings();

struct HostWriteOptions {
  bool dash_is_stdout = false;  // "-" names standard output
  // Only a new file: a name already taken (by a file, a folder or a link, even a dangling one)
  // is refused with EEXIST, and the new file is linked to the name only while it is free, so
  // a file that appears meanwhile is not replaced either.
  bool keep_existing = false;
};

struct HostReadOptions {
  bool dash_is_stdin = false;  // "-" names standard input
};

// Which way WriteHostFile took (for messages and tests).
enum class HostWriteWay : uint8_t { None, Replaced, InPlace, Streamed };

struct HostWriteResult {
  bool ok = false;
  HostWriteWay way = HostWriteWay::None;
  int error = 0;        // errno of the failure
  std::string reason;   // what went wrong, when !ok
  std::string message;  // "cannot write NAME: reason" when !ok
};

// Writes `bytes` as the whole new content of `path`, by the rules above.
HostWriteResult WriteHostFile(const std::string& path, std::span<const uint8_t> bytes,
                              const HostWriteOptions& options = {});
inline HostWriteResult WriteHostFile(const std::string& path, std::string_view bytes,
                                     const HostWriteOptions& options = {}) {
  return WriteHostFile(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
      options);
}

struct HostReadResult {
  bool ok = false;
  int error = 0;        // errno of the failure; EFBIG when the input passes the cap
  std::string reason;   // what went wrong, when !ok
  std::string message;  // "cannot read NAME: reason" when !ok
};

// Reads the whole of `path`, at most `max_bytes`: a longer file (or stream) is refused.
HostReadResult ReadHostFile(const std::string& path, std::size_t max_bytes,
                            std::vector<uint8_t>& out, const HostReadOptions& options = {});

// Opens a regular file for reading without blocking on a pipe or device; the descriptor is
// back in blocking mode. -1 with errno set when it cannot be opened or is not a regular file
// (EISDIR for a folder, EINVAL for anything else).
// The descriptor holds the file's shared lock (see above) until it is closed. `reason`, when
// given, gets the words of a failure; `size`, when given, the file's size at the open.
int OpenHostFileForReading(const std::string& path, std::string* reason = nullptr,
                           long long* size = nullptr);

// The refusals of WriteHostFile without writing anything: whether `path` could be written now
// (ok), or why not (a folder, a missing folder, no permission). For programs that check a target
// before a long run.
HostWriteResult CheckHostFileWritable(const std::string& path, const HostWriteOptions& options = {});

// Whether two names reach the same file, links followed: the same file when both exist; the
// same folder and file name when one of them is not there yet.
bool SameHostFile(const std::string& a, const std::string& b);

}  // namespace rt
