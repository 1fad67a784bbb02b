// Whole files on the host, for the formats whose files do not go through the font library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

// Throws Error naming the file when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Atomic: a temporary file in the same folder, synced, with the target's permission bits,
// then a rename; on any failure the target is untouched.
void WriteFileAtomic(const std::string& path, std::string_view bytes);

}  // namespace formats
