// Whole files on the host for the formats, by the rules of the host-file module
// (runtime/hostfile.h): "-" is standard input or output; a read takes only a regular file and
// stops at a cap, so a pipe or a device never hangs it and never fills memory; a write follows
// links to their file, changes a file with several names under all of them, refuses what may
// not be written, keeps mode, owner and group, and streams to a device or a pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

// The whole of `path` ("-": standard input), at most max_bytes. Throws Error naming the file.
std::vector<uint8_t> ReadFileBytes(const std::string& path, std::size_t max_bytes);
// `bytes` as the whole new content of `path` ("-": standard output). Throws Error naming the
// file; an existing file then keeps its content.
void WriteFileBytes(const std::string& path, std::string_view bytes);
// Throws Error when `path` could not be written now, so that a program can refuse before its
// work rather than after it.
void CheckWritable(const std::string& path);

}  // namespace formats
