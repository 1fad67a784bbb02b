// bzip2 and xz around an input file, as gzip (gzip.h): fonts are found so compressed on
// people's disks. Read only; the tool writes gzip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace formats {

// Whether the bytes begin with the magic number of bzip2 ("BZh") or of xz.
bool IsBzip2(std::span<const uint8_t> bytes);
bool IsXz(std::span<const uint8_t> bytes);
// The content of every stream, one after the other; at most max_bytes of it (a longer content is
// refused). Throws Error naming the file and the byte offset of the fault in the compressed input.
std::vector<uint8_t> Bunzip2(std::span<const uint8_t> bytes, std::size_t max_bytes,
                             const std::string& name);
std::vector<uint8_t> Unxz(std::span<const uint8_t> bytes, std::size_t max_bytes,
                          const std::string& name);

}  // namespace formats
