// Whole programs run as a user runs them: through the shell, in a folder, with their standard
// output and error kept for the test to read.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/scratch.h"

namespace ts {

// `s` as one word of a shell command.
inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct ShellRun {
  int status = -1;  // the exit status; -1 when the command did not end by itself
  std::string out;  // standard output (with standard error, when merged)
  std::string err;  // standard error, when not merged
};

// Runs `command` (which may hold redirections of its own) through the shell in `folder`. Its
// standard output and error pass through the files .out and .err of the folder, removed
// afterwards; `merge_err` puts both into out, in the order written.
inline ShellRun RunInFolder(const std::filesystem::path& folder, const std::string& command,
                            bool merge_err = false) {
  const std::filesystem::path out = folder / ".out";
  const std::filesystem::path err = folder / ".err";
  const std::string redirect = merge_err ? " > .out 2>&1" : " > .out 2> .err";
  const int raw =
      std::system(("cd " + ShellQuote(folder.string()) + " && " + command + redirect).c_str());
  ShellRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadAll(out.string());
  if (!merge_err) r.err = ReadAll(err.string());
  std::error_code ignored;
  std::filesystem::remove(out, ignored);
  std::filesystem::remove(err, ignored);
  return r;
}

}  // namespace ts
