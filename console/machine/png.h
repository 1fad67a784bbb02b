// 8-bit grey PNG files, written: the one encoder of the system. The snapshots of the display,
// the window's screenshots and the formats library's glyph sheets and rendered texts all make
// their PNG bytes here.
//
// Desktop builds encode with libpng (png_libpng.cpp); the web build, which has no libpng,
// writes zlib's stored blocks, which every reader takes (png_stored.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace machine {

// The CRC-32 of PNG chunks (and zlib), continued from `crc`.
uint32_t Crc32(const uint8_t* data, std::size_t n, uint32_t crc = 0);
// Appends `v` in the file's byte order (most significant byte first).
void PutBe32(std::vector<uint8_t>& out, uint32_t v);
// Appends a chunk: its length, its four-letter type, `data` and their CRC.
void PutPngChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data);

// `pixels` (width * height bytes, top row first, 0 black .. 255 white) as the bytes of an 8-bit
// grey PNG file, without text chunks; false, with the reason in `why`, when the picture cannot
// be made (no pixels, or not width * height of them).
bool EncodePngGray(int width, int height, std::span<const uint8_t> pixels,
                   std::vector<uint8_t>& bytes, std::string* why = nullptr);

}  // namespace machine
