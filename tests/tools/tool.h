// fontedit-font run in-process, and the whole-file helpers of the format tests.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/formats/files.h"
#include "tools/fontedit-font/commands.h"

namespace tools_test {

using formats_test::Data;
using formats_test::ReadAll;
using formats_test::SourceDir;
using formats_test::WriteAll;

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
