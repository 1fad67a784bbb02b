// Whole files on the host.
#include "formats/files.h"

#include <cerrno>

#include "formats/font.h"
#include "runtime/hostfile.h"

namespace formats {

// Each failure becomes an Error with position -1, the file as a whole, and errno values only
// choose the wording.
std::vector<uint8_t> ReadFileBytes(const std::string& path, std::size_t max_bytes) {
  std::vector<uint8_t> bytes;
  rt::HostReadOptions options;
  options.dash_is_stdin = true;
  const rt::HostReadResult r = rt::ReadHostFile(path, max_bytes, bytes, options);
  if (r.ok) return bytes;
  if (r.error == EINVAL)  // a pipe or a device
    throw Error(path, -1, "cannot read: " + r.reason + " (standard input is -)");
  if (r.error == EFBIG)
    throw Error(path, -1, "cannot read: " + r.reason + ", more than any font of its format");
  // A missing file or a refused permission is reported as a failure to open; other errors left at
  // this point count as failures while reading.
  const bool opened = r.error != ENOENT && r.error != EACCES;
  throw Error(path, -1, std::string(opened ? "cannot read: " : "cannot open: ") + r.reason);
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  rt::HostWriteOptions options;
  options.dash_is_stdout = true;
  const rt::HostWriteResult r = rt::WriteHostFile(path, bytes, options);
  if (!r.ok) throw Error(path, -1, "cannot write: " + r.reason);
}

// Uses the same options as WriteFileBytes, so "-" is judged as standard output here too. A later
// write can still fail and must still be handled.
void CheckWritable(const std::string& path) {
  rt::HostWriteOptions options;
  options.dash_is_stdout = true;
  const rt::HostWriteResult r = rt::CheckHostFileWritable(path, options);
  if (!r.ok) throw Error(path, -1, "cannot write: " + r.reason);
}

}  // namespace formats
