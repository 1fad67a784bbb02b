// The editor's font files through the font library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fontdata/fontdata.h"

namespace fontconv {

// The file's bytes through the font file layer (for a report on a damaged file).
std::vector<uint8_t> ReadSetBytes(const std::string& path);
// font::LoadFont; a damaged file is refused with the byte offset of the fault.
fontdata::Font LoadSet(const std::string& path);
// A font put into a slot of the font library for the length of a scope (a heap block of the
// library's own, given back at the end).
class FontInSlot {
 public:
  FontInSlot(const fontdata::Font& f, int16_t slot, const std::string& path);
  ~FontInSlot();
  FontInSlot(const FontInSlot&) = delete;
  FontInSlot& operator=(const FontInSlot&) = delete;

 private:
  int16_t slot_;
};

// font::SaveFont, atomically: a temporary file in the same folder, then a rename.
void SaveSet(const fontdata::Font& f, const std::string& path);

}  // namespace fontconv
