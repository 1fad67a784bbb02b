// The subcommands of fontedit-font, callable in-process: args without the program name.
// Returns the exit status: 0 done (diff: equal), 1 bad input or a failed write (diff: the
// fonts differ), 2 a bad command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace fontedit_font {

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace fontedit_font
