#include "runtime/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace rt {
namespace {

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, const uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

RecordFile::~RecordFile() {
  if (IsOpen()) Close(false);
}

bool RecordFile::OpenRead(const std::string& path) {
  if (IsOpen()) Close(false);
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  writing_ = false;
  failed_ = false;
  target_ = path;
  return true;
}

bool RecordFile::Create(const std::string& path, bool atomic) {
  if (IsOpen()) Close(false);
  if (path.empty()) return false;
  failed_ = false;
  writing_ = true;
  target_ = path;
  temp_.clear();
  if (!atomic) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0;
  }
  // Refuse a folder or other non-file as target before any temporary file is made.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  std::string pattern = FolderOf(path) + "/.fontedit-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  fd_ = fd;
  temp_ = name.data();
  return true;
}

int RecordFile::ReadRecord(uint8_t (&record)[kRecordSize]) {
  if (!IsOpen() || writing_) return 0;
  uint8_t buffer[kRecordSize];
  int got = 0;
  while (got < kRecordSize) {
    ssize_t r = ::read(fd_, buffer + got, static_cast<std::size_t>(kRecordSize - got));
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) break;
    got += static_cast<int>(r);
  }
  for (int i = 0; i < got; ++i) record[i] = buffer[i];
  return got;
}

bool RecordFile::WriteRecord(const uint8_t (&record)[kRecordSize]) {
  if (!IsOpen() || !writing_) return false;
  if (!WriteAll(fd_, record, kRecordSize)) failed_ = true;
  return !failed_;
}

bool RecordFile::Close(bool commit) {
  if (!IsOpen()) return false;
  bool ok = !failed_;
  if (writing_ && !temp_.empty()) {
    if (ok && commit) {
      // Keep the permission bits of the file being replaced; a new file gets the usual
      // 0666 less the umask, as a plain create would.
      struct stat st {};
      mode_t mode;
      if (::stat(target_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
      } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
      }
      ok = ::fchmod(fd_, mode) == 0 && ::fsync(fd_) == 0;
    }
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
    if (ok && commit) ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok || !commit) ::unlink(temp_.c_str());
    temp_.clear();
    return ok && commit;
  }
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  return ok;
}

long long RecordFile::SizeBytes() const {
  if (!IsOpen()) return -1;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

}  // namespace rt
