// gzip (RFC 1952) around any input or output file: Debian ships its console and X11 fonts
// compressed, and the console's tools take them so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace formats {

// Whether the bytes begin with the gzip magic number.
bool IsGzip(std::span<const uint8_t> bytes);
// The content of every member, one after the other; at most max_bytes of it (a longer
// content is refused, so that a small file cannot fill memory). Throws Error naming the file
// and the byte offset of the fault in the compressed input.
std::vector<uint8_t> Gunzip(std::span<const uint8_t> bytes, std::size_t max_bytes,
                            const std::string& name);
// One member, with no file name and no time in its header, so that the same font gives the
// same bytes.
std::vector<uint8_t> Gzip(std::span<const uint8_t> bytes);

}  // namespace formats
