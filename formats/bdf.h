// Adobe BDF 2.1.
#pragma once

#include <string>

#include "formats/convert.h"

namespace formats {

// `name` is the file name for messages.
SourceFont ReadBdf(const std::string& text, const std::string& name);
std::string WriteBdf(const Font& f, Encoding e, const std::string& font_name, Report& report);

}  // namespace formats
