# Turns an 8 x 8 font file of 256 glyphs (7-byte header, 2048 glyph bytes, record padding) into
# the C++ table of the window's character generator. Run as
#   cmake -DINPUT=8x8font.SET -DOUTPUT=chargen_data.cpp -P chargen.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR bytes "${hex_length} / 2")
if(bytes LESS 2055)
  message(FATAL_ERROR "${INPUT}: ${bytes} bytes, too short for 256 glyphs of 8 x 8")
endif()

# The header must say: size 7 + 2048 (07 08 little-endian), last - first 255, first 0, width 8,
# height 8, 8 bytes a glyph.
string(SUBSTRING "${hex}" 0 14 header)
if(NOT header STREQUAL "0708ff00080808")
  message(FATAL_ERROR "${INPUT}: header ${header} is not that of 256 glyphs of 8 x 8 from code 0")
endif()

string(SUBSTRING "${hex}" 14 4096 glyphs)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," glyphs "${glyphs}")
# Eight bytes (one glyph) a line; CMake's regular expressions have no {n}.
string(REPEAT "0x..," 8 one_glyph)
string(REGEX REPLACE "(${one_glyph})" "\\1\n    " glyphs "${glyphs}")
string(STRIP "${glyphs}" glyphs)

file(WRITE "${OUTPUT}.tmp"
"// Made from ${INPUT} by chargen.cmake at build time; do not edit.
#include \"console/machine/host/chargen.h\"

namespace machine {

const uint8_t kCharGenerator[kCharGeneratorBytes] = {
    ${glyphs}
};

}  // namespace machine
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
