// Whole files on the host.
#include "formats/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "formats/font.h"

namespace formats {

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(path, -1, std::string("cannot open: ") + std::strerror(errno));
  try {
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) throw Error(path, -1, "read error");
    return bytes;
  } catch (const std::ios_base::failure&) {
    // A folder opens like a file and fails at the first read.
    throw Error(path, -1, std::string("cannot read: ") + std::strerror(errno));
  }
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  // As the editor saves: a new file beside the target, synced, with the target's permission
  // bits, renamed over it; on any failure the temporary file goes and the target is untouched.
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) throw Error(path, -1, "is not a file");
  std::string pattern = folder + "/.fontedit-font-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0)
    throw Error(path, -1,
                std::string("cannot create a file in ") + folder + ": " + std::strerror(errno));
  const std::string tmp = name.data();
  auto fail = [&](const std::string& what) {
    const std::string reason = what + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(tmp.c_str());
    throw Error(path, -1, reason);
  };
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write error");
    }
    done += std::size_t(n);
  }
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) fail("cannot set the permissions");
  if (::fsync(fd) != 0) fail("cannot write the file to disk");
  if (::close(fd) != 0) {
    const std::string reason = std::string("write error: ") + std::strerror(errno);
    ::unlink(tmp.c_str());
    throw Error(path, -1, reason);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const std::string reason = std::string("cannot replace the file: ") + std::strerror(errno);
    ::unlink(tmp.c_str());
    throw Error(path, -1, reason);
  }
}

}  // namespace formats
