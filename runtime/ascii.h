// Case folding of host strings (file names, extensions, option and key names), which compare
// case-blind in ASCII only: code page 865 texts of the program are never folded here.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace rt {

inline std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace rt
