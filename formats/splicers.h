// The splicers of the binary and structured formats, each in a file of its own; splice.h's
// SpliceGlyphs picks one by the format. Each takes the source file's bytes (gunzipped) and the
// edits, gives the new file's bytes and throws SpliceError.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "formats/splice.h"

namespace formats {

std::vector<uint8_t> SplicePcf(std::span<const uint8_t> source, std::span<const GlyphEdit> edits);
std::vector<uint8_t> SpliceOtb(std::span<const uint8_t> source, std::span<const GlyphEdit> edits);
std::vector<uint8_t> SpliceWin(std::span<const uint8_t> source, std::span<const GlyphEdit> edits);
std::vector<uint8_t> SpliceYaff(std::span<const uint8_t> source, std::span<const GlyphEdit> edits);

}  // namespace formats
