// The editor's font file (.set): a 7-byte header (Size = 7 + glyph bytes, int16 little-endian;
// byte 2 = Last - First; First; Width; Height; BytesPerChar), the glyph data, zero padding to
// a multiple of 128 bytes. Parsed and written by the font library's parser and writer of the
// format (font::ParseFontFile, font::SerialiseFontFile), so that what is read and written here
// is byte for byte what the editor reads and writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/font.h"
#include "formats/format.h"

namespace formats {

// The font in a file's bytes, checked: the header consistent and the file whole; a fault
// throws Error with its byte offset. `name` is used in error messages only.
Font ReadSet(const std::vector<uint8_t>& bytes, const std::string& name);

// The file's bytes, at most 32,768 (the largest font file); "-" reads standard input. A file
// name the editor could not open (outside code page 865, longer than 100 characters) is
// refused.
std::vector<uint8_t> ReadSetBytes(const std::string& path);
// ReadSet of the file's bytes, read once.
Font LoadSet(const std::string& path);
// The bytes of the font as the editor's SaveFont writes them, written by WriteFileBytes ("-":
// standard output). A file name the library cannot spell (outside code page 865, longer than
// 100 characters) is refused before anything is written, as it could not be read back. The
// system font's file (font::IsSystemFontFile) takes only a font of the system font's shape.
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

// The editor's font file, as one row of the table of formats.
extern const Format kSetFormat;

}  // namespace formats
