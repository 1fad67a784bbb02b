// An ordinary user account for tests of what an ordinary user may and may not do to a file. The
// suite runs as root in CI, where root may write anything; these tests run their code (or their
// program) as the account "nobody" instead, in a folder that account owns. Run as an ordinary
// user already, the code runs as it is.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace support {

struct OrdinaryUser {
  bool available = false;  // false: root, and no account to become
  bool switch_needed = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string why_not;  // for the skip message

  static OrdinaryUser Find() {
    OrdinaryUser u;
    if (::geteuid() != 0) {
      u.available = true;
      u.uid = ::geteuid();
      u.gid = ::getegid();
      return u;
    }
    const struct passwd* pw = ::getpwnam("nobody");
    if (pw == nullptr || pw->pw_uid == 0) {
      u.why_not = "no account \"nobody\" to run as an ordinary user";
      return u;
    }
    u.available = true;
    u.switch_needed = true;
    u.uid = pw->pw_uid;
    u.gid = pw->pw_gid;
    return u;
  }

  // Gives the folder (not its content) to the user.
  void Own(const std::filesystem::path& path) const {
    if (switch_needed && ::chown(path.c_str(), uid, gid) != 0) std::perror("chown");
  }

  // Runs f() in a child process as the user; returns its result (0..255), or -1 when the child
  // could not become the user or died.
  template <class F>
  int Run(F&& f) const {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      if (switch_needed &&
          (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
           ::setresuid(uid, uid, uid) != 0))
        ::_exit(255);
      ::_exit(f() & 0xFF);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
  }

  // The program at `path` where the user can run it: a copy in a scratch folder of its own
  // that everyone may enter, since the build folder may sit in a folder only its owner can
  // (a clone in a private temporary folder, or in root's home). The copy is made once per
  // program and removed when the test program ends. `path` itself when no switch is needed.
  std::string Reachable(const std::string& path) const {
    if (!switch_needed) return path;
    namespace fs = std::filesystem;
    struct Copies {
      fs::path folder;
      ~Copies() {
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
      }
    };
    static Copies copies;
    if (copies.folder.empty()) {
      std::string pattern = (fs::temp_directory_path() / "fontedit-programs-XXXXXX").string();
      std::vector<char> name(pattern.begin(), pattern.end());
      name.push_back('\0');
      if (::mkdtemp(name.data()) == nullptr) return path;
      copies.folder = name.data();
      fs::permissions(copies.folder, fs::perms(0755));
    }
    const fs::path copy = copies.folder / fs::path(path).filename();
    std::error_code error;
    if (!fs::exists(copy)) fs::copy_file(path, copy, error);
    if (error) return path;
    fs::permissions(copy, fs::perms(0755), error);
    return copy.string();
  }

  // A command prefix that runs a program as the user ("" when no switch is needed).
  std::string CommandPrefix() const {
    if (!switch_needed) return "";
    return "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(gid) +
           " --clear-groups ";
  }
};

}  // namespace support
