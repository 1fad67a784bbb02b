/*
 * Puts the bundled fonts into the current folder, tells why a font there does not load, and turns
 * fonts of other formats into .set files. The source folder is found from the running program's
 * own path, while targets are bare names, so the process's working directory decides what is
 * checked and written. Setting up a folder judges each font first, then copies a missing one or,
 * when asked, backs up and replaces a broken one. Problems come back as text, with an empty string
 * for success, or as status 1 with a message on standard error.
 */
#include "tools/bundled/bundled.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "fontlib/fonts/fonts.h"
#include "formats/encoding.h"
#include "formats/formats.h"
#include "formats/set.h"
#include "runtime/hostfile.h"

namespace fs = std::filesystem;

namespace bundled {
namespace {

// Larger than either font file by far; a file past it is not a bundled font.
constexpr std::size_t kMaxFontBytes = 1 << 20;

// Where the bundled fonts lie from the folder of the program: ../share/fontedit when installed
// (PREFIX/bin), ../../share/fontedit in the build folder (build/tools/NAME).
constexpr const char* kRelativeFolders[] = {"../share/fontedit", "../../share/fontedit"};

// Links to regular files count, since is_regular_file follows them. An error counts as not there,
// so a half-filled folder is passed over.
bool HoldsBothFonts(const fs::path& folder) {
  std::error_code ec;
  for (const char* name : kFontNames)
    if (!fs::is_regular_file(folder / name, ec)) return false;
  return true;
}

// symlink_status looks at the name itself, so a dangling link counts as present and is not treated
// as a free name. An error counts as absent.
bool Present(const char* name) {
  std::error_code ec;
  return fs::symlink_status(name, ec).type() != fs::file_type::not_found && !ec;
}

std::string BackupName(const char* name) {
  return std::string(name) + ".bak";
}

// Writes the bundled font's bytes as `name`; the old file, which does not load, first goes to
// NAME.bak, which must not be there yet. False, with the message on standard error, when either
// write fails: the font is then as it was.
bool Restore(const char* program, const char* name, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> old;
  // The old bytes must be in memory before anything is written; a file that cannot be read within
  // 1 << 20 = 1048576 bytes has no backup and is therefore not replaced.
  const rt::HostReadResult read = rt::ReadHostFile(name, kMaxFontBytes, old);
  if (!read.ok) {
    std::fprintf(stderr, "%s: %s; it is left as it is\n", program, read.message.c_str());
    return false;
  }
  rt::HostWriteOptions only_new;
  // An earlier backup may be the only copy of a user's font, so an existing one stops the work
  // instead of being overwritten.
  only_new.keep_existing = true;
  const std::string backup = BackupName(name);
  const rt::HostWriteResult kept = rt::WriteHostFile(backup, old, only_new);
  if (!kept.ok && kept.error == EEXIST) {
    std::fprintf(stderr,
                 "%s: %s does not load, but %s is here already; %s is left as it is (move %s "
                 "away, then try again)\n",
                 program, name, backup.c_str(), name, backup.c_str());
    return false;
  }
  if (!kept.ok) {
    std::fprintf(stderr, "%s: %s; %s is left as it is\n", program, kept.message.c_str(), name);
    return false;
  }
  // The font is overwritten only after its backup is written. If this write fails the backup
  // stays, and a second try stops at the EEXIST branch until it is moved away.
  const rt::HostWriteResult written = rt::WriteHostFile(name, bytes);
  if (!written.ok) {
    std::fprintf(stderr, "%s: %s; it is left as it is, its copy in %s too\n", program,
                 written.message.c_str(), backup.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string FontFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return {};
  for (const char* relative : kRelativeFolders) {
    // For a program in /opt/x/bin the first candidate is /opt/x/bin/../share/fontedit, which
    // becomes /opt/x/share/fontedit. The normalising works on the text alone; the first folder
    // holding both fonts wins.
    const fs::path folder = (self.parent_path() / relative).lexically_normal();
    if (HoldsBothFonts(folder)) return folder.string();
  }
  return {};
}

// An empty result means the font loads. HintMissingFonts compares the result with the exact word
// "missing", so the two must change together.
std::string WhyNotLoading(const char* name) {
  if (!Present(name)) return "missing";
  // Checked from its bytes by the font library's rules, without the library's heap or table,
  // so that this also holds after a run.
  std::vector<uint8_t> bytes;
  const rt::HostReadResult read = rt::ReadHostFile(name, font::kMaxFontFileBytes, bytes);
  if (!read.ok) return read.reason;
  try {
    const formats::Font f = formats::ReadSet(bytes, name);
    // Only the system font's name demands a shape. A valid 10 x 20 font of codes 32..126 under
    // that name is reported as such, though the same bytes pass under another name.
    if (std::string_view(name) == font::kSystemFontName && !formats::IsSystemFont(f))
      return "it holds a " + std::to_string(f.Width) + " x " + std::to_string(f.Height) +
             " font of codes " + std::to_string(f.First) + ".." + std::to_string(f.Last) +
             ", and the system font is 8 x 8 of the 256 codes 0..255";
  } catch (const formats::Error& e) {
    // The position is added only when it is a byte offset and not negative: offset 12 gives "byte
    // 12: " before the text.
    return e.is_offset && e.where >= 0 ? "byte " + std::to_string(e.where) + ": " + e.what_wrong
                                       : e.what_wrong;
  }
  return {};
}

// One font's failure does not stop the next; it only makes the final status 1. A font that loads
// is kept even with replace, and counts as success.
int InitCurrentFolder(const char* program, std::FILE* out, bool replace) {
  const std::string folder = FontFolder();
  if (folder.empty()) {
    std::fprintf(stderr, "%s: the bundled fonts are not installed beside this program\n", program);
    return 1;
  }
  int status = 0;
  for (const char* name : kFontNames) {
    const bool present = Present(name);
    std::string why;
    if (present) {
      // The reason is taken now because after Restore the name holds a loadable font and the cause
      // could no longer be told.
      why = WhyNotLoading(name);
      if (why.empty()) {
        std::fprintf(out, "%s: %s is already here; kept as it is\n", program, name);
        continue;
      }
      if (!replace) {
        std::fprintf(stderr,
                     "%s: %s is here but does not load (%s); '%s --init --replace' keeps it as %s "
                     "and puts the bundled one in its place\n",
                     program, name, why.c_str(), program, BackupName(name).c_str());
        status = 1;
        continue;
      }
    }
    std::vector<uint8_t> bytes;
    const std::string from = (fs::path(folder) / name).string();
    // The bundled bytes are read before Restore touches anything, so an unreadable source leaves
    // the user's font alone.
    rt::HostReadResult read = rt::ReadHostFile(from, kMaxFontBytes, bytes);
    if (!read.ok) {
      std::fprintf(stderr, "%s: %s\n", program, read.message.c_str());
      status = 1;
      continue;
    }
    if (present) {
      if (!Restore(program, name, bytes)) {
        status = 1;
        continue;
      }
      std::fprintf(out, "%s: %s did not load (%s); kept as %s, the bundled one copied from %s\n",
                   program, name, why.c_str(), BackupName(name).c_str(), folder.c_str());
      continue;
    }
    rt::HostWriteOptions options;
    // Present was asked earlier; a file that has appeared under this name since then is kept, and
    // the write fails instead.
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
  // Status 1 is the only one that leads to a hint; for any other the fonts are not even looked at.
  if (status != 1) return;
  std::string missing, broken;
  for (const char* name : kFontNames) {
    const std::string why = WhyNotLoading(name);
    if (why.empty()) continue;
    std::string& list = why == "missing" ? missing : broken;
    if (!list.empty()) list += " and ";
    list += name;
  }
  // The joining " and " doubles as the plural test: one name gives "is", two joined names give
  // "are".
  auto verb = [](const std::string& list) {
    return list.find(" and ") == std::string::npos ? "is" : "are";
  };
  if (!missing.empty())
    std::fprintf(stderr,
                 "%s: %s %s not in this folder; '%s --init' copies the bundled fonts here\n",
                 program, missing.c_str(), verb(missing), program);
  if (!broken.empty())
    std::fprintf(stderr,
                 "%s: %s %s in this folder but cannot be loaded; '%s --init --replace' puts the "
                 "bundled fonts back, keeping the old as .bak\n",
                 program, broken.c_str(), verb(broken), program);
}

// Returns an empty string on success, otherwise the reason as text; exceptions derived from
// std::exception are turned into that text too. The name decides the format first, and the content
// is looked at only when the name tells nothing.
std::string ImportFont(const std::string& in, const std::string& out_set) {
  try {
    const formats::Format* format = formats::FormatFromPath(in);
    if (format == nullptr) format = formats::FormatFromContent(in);
    if (format == nullptr) return "not a font format fontedit-font reads";
    formats::Report report;
    const formats::Font font = formats::ReadFont(in, *format, {}, report);
    constexpr int kGrid = 36;  // the character editor's grid
    // Checked before writing, so a refused font leaves out_set alone. A 36 x 36 cell passes; 37 x
    // 20 is refused for its width.
    if (font.Width > kGrid || font.Height > kGrid)
      return "the cell " + std::to_string(font.Width) + " x " + std::to_string(font.Height) +
             " is larger than the editor's grid of 36 x 36";
    formats::Options write_opt;
    // The encoding reported by the reader is handed to the writer, so both ends work with the same
    // one.
    write_opt.encoding = report.encoding;
    formats::WriteFont(font, out_set, formats::kSetFormat, write_opt, report);
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace bundled
