/*
 * Finds the folder that holds the bundled fonts by way of the running executable's own path, and
 * fills the current folder from it. InitCurrentFolder takes its source from FontFolder and passes
 * over the names that Present finds; HintMissingFonts asks the same Present, so both agree on what
 * counts as missing. Nothing is remembered between calls: each looks at the disk afresh.
 */
#include "tools/bundled/bundled.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "runtime/hostfile.h"

namespace fs = std::filesystem;

namespace bundled {
namespace {

// Larger than either font file by far; a file past it is not a bundled font.
constexpr std::size_t kMaxFontBytes = 1 << 20;

// Where the bundled fonts lie from the folder of the program: ../share/fontedit when installed
// (PREFIX/bin), ../../share/fontedit in the build folder (build/tools/NAME).
constexpr const char* kRelativeFolders[] = {"../share/fontedit", "../../share/fontedit"};

// A folder with one font of the two is turned down, so FontFolder goes on to its next candidate.
bool HoldsBothFonts(const fs::path& folder) {
  std::error_code ec;
  for (const char* name : kFontNames)
    if (!fs::is_regular_file(folder / name, ec)) return false;
  return true;
}

// Looks at a link itself, not at its target: a dangling link counts as present and --init leaves
// it alone. A lookup that fails counts as absent.
bool Present(const char* name) {
  std::error_code ec;
  return fs::symlink_status(name, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

std::string FontFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return {};
  for (const char* relative : kRelativeFolders) {
    // Folds the ".." by text alone: /opt/bin and ../share/fontedit give /opt/share/fontedit.
    const fs::path folder = (self.parent_path() / relative).lexically_normal();
    if (HoldsBothFonts(folder)) return folder.string();
  }
  return {};
}

int InitCurrentFolder(const char* program, std::FILE* out) {
  const std::string folder = FontFolder();
  if (folder.empty()) {
    std::fprintf(stderr, "%s: the bundled fonts are not installed beside this program\n", program);
    return 1;
  }
  int status = 0;
  for (const char* name : kFontNames) {
    if (Present(name)) {
      std::fprintf(out, "%s: %s is already here; kept as it is\n", program, name);
      continue;
    }
    std::vector<uint8_t> bytes;
    const std::string from = (fs::path(folder) / name).string();
    rt::HostReadResult read = rt::ReadHostFile(from, kMaxFontBytes, bytes);
    if (!read.ok) {
      std::fprintf(stderr, "%s: %s\n", program, read.message.c_str());
      status = 1;
      // A failure with one font does not keep the other from being copied, but the status stays 1.
      continue;
    }
    rt::HostWriteOptions options;
    options.keep_existing = true;
    rt::HostWriteResult written = rt::WriteHostFile(name, bytes, options);
    if (!written.ok) {
      std::fprintf(stderr, "%s: %s\n", program, written.message.c_str());
      status = 1;
      continue;
    }
    std::fprintf(out, "%s: %s copied from %s\n", program, name, folder.c_str());
  }
  return status;
}

void HintMissingFonts(const char* program, int status) {
  if (status != 1) return;
  std::string missing;
  for (const char* name : kFontNames) {
    if (Present(name)) continue;
    if (!missing.empty()) missing += " and ";
    missing += name;
  }
  if (missing.empty()) return;
  std::fprintf(stderr, "%s: %s %s not in this folder; '%s --init' copies the bundled fonts here\n",
               program, missing.c_str(), missing.find(" and ") == std::string::npos ? "is" : "are",
               program);
}

}  // namespace bundled
