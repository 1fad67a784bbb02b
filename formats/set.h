// The editor's font file (.set): a 7-byte header (Size = 7 + glyph bytes, int16 little-endian;
// byte 2 = Last - First; First; Width; Height; BytesPerChar), the glyph data, zero padding to
// a multiple of 128 bytes. Files are read and written through the font library's file layer,
// so that what is written here is byte for byte what the editor writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/font.h"

namespace formats {

// The font in a file's bytes, checked: the header consistent and the file whole; a fault
// throws Error with its byte offset. `name` is used in error messages only.
Font ReadSet(const std::vector<uint8_t>& bytes, const std::string& name);

// The file's bytes through the font file layer (for a report on a damaged file), at most
// 32,768 (the largest font file); "-" reads standard input.
std::vector<uint8_t> ReadSetBytes(const std::string& path);
// font::LoadFont from the file's folder; a damaged file is refused with the byte offset of the
// fault. From standard input ("-"), the bytes checked as LoadFont checks them.
Font LoadSet(const std::string& path);
// The font library's own bytes of the font (font::SaveFontBytes), written by WriteFileBytes
// ("-": standard output). A file name the library cannot spell (outside code page 865, longer
// than 100 characters) is refused before anything is written, as it could not be read back.
// The system font's file (font::IsSystemFontFile) takes only a font of the system font's shape.
void SaveSet(const Font& f, const std::string& path);

// Whether the font has the one shape the system font can take (font::IsSystemFontShape): the
// only fonts the system font's file may hold.
bool IsSystemFont(const Font& f);

// A font put into a slot of the font library for the length of a scope (a heap block of the
// library's own, given back at the end).
class FontInSlot {
 public:
  FontInSlot(const Font& f, int16_t slot, const std::string& path);
  ~FontInSlot();
  FontInSlot(const FontInSlot&) = delete;
  FontInSlot& operator=(const FontInSlot&) = delete;

 private:
  int16_t slot_;
};

}  // namespace formats
