// Whole-file helpers, the files of data/, and fontedit-font run in-process.
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/fontedit-font/commands.h"

namespace tools_test {

inline std::string SourceDir() { return FONTEDIT_SOURCE_DIR; }
// A file of data/, the bundled fonts and their sources.
inline std::string Data(const std::string& name) { return SourceDir() + "/data/" + name; }

inline std::vector<uint8_t> ReadAll(const std::string& path) {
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
