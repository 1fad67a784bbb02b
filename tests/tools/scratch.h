// A scratch folder per test, whole-file helpers, and fontedit-font run in-process.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/fontedit-font/commands.h"

namespace tools_test {

// FONTEDIT_SOURCE_DIR is a macro this header does not define, so a target including it must supply
// one that converts to std::string.
inline std::string SourceDir() { return FONTEDIT_SOURCE_DIR; }
// A file of data/, the bundled fonts and their sources.
inline std::string Data(const std::string& name) { return SourceDir() + "/data/" + name; }

// Owns one folder on disk from construction to destruction. A copy would name the same folder, and
// whichever object died first would delete it under the other.
class Scratch {
 public:
  Scratch() {
    // GoogleTest returns null here when no test is running, so a Scratch must be created inside a
    // test, not as a global.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Names of parameterised tests contain slashes, which would otherwise turn into nested
    // folders.
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = std::filesystem::path(testing::TempDir()) / ("fontedit-tools-" + name);
    // The folder name is the same on each run, so files left by an interrupted run must go first.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~Scratch() {
    // The error_code overload reports failure without throwing, as a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  // A file that cannot be opened gives an empty vector, not an error.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// fontedit-font run in-process: its status and what it wrote.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

inline ToolRun Tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = fontedit_font::Run(args, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace tools_test
