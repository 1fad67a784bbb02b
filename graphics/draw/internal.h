// Helpers shared by the drawing, window and world files of the graphics layer; not part of its
// interface. They take plain ints so that window-relative arithmetic (origin plus offset,
// 8 x column) cannot wrap before it is clipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gfx::detail {

inline uint8_t LowByte(int16_t v) {
  return static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF);
}

// Block header words, little-endian.
inline void PutWord(uint8_t* p, int v) {
  auto u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u & 0xFF);
  p[1] = static_cast<uint8_t>(u >> 8);
}
inline int16_t GetWord(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

void Line(int x1, int y1, int x2, int y2);
void Rectangle(int x1, int y1, int x2, int y2);
void FillRowsAt(int x, int y1, int w, int y2, uint8_t value);
void TextPixels(int x, int y, std::string_view s);

// Rectangles of n cells from the one holding pixel x by `rows` rows from y up, against a block
// whose rows lie `pitch` bytes apart (row 0 is row y): Save copies the screen into the block
// (cells off the screen give 0), Restore the block onto the screen (cells off the screen are
// skipped), Swap exchanges the two. FillBlock writes value into the rectangle's on-screen cells.
enum class BlockOp { Save, Restore, Swap };
void CopyBlock(BlockOp op, uint8_t* block, int pitch, int x, int y, int n, int rows);
void FillBlock(int x, int y, int n, int rows, uint8_t value);
// The vectors CopyBlock's tiles may use, narrowest first: 8 x 8 tiles of 16-byte vectors
// (None), 16-row tiles of 32-byte ones (AVX2), 32-row tiles of 64-byte ones (AVX-512). It takes
// the widest the processor has up to the limit (Avx512 unless set); the tests lower it to check
// every kind of tile on every rectangle. In use: what it takes now.
enum class TileVectors { None, Avx2, Avx512 };
void LimitTileVectors(TileVectors widest);
TileVectors TileVectorsInUse();

// Swaps a saved graphics image with the rectangle it was saved for, when its header says it
// holds exactly that rectangle; false (nothing done) otherwise.
bool SwapGraphicsWithin(uint8_t* block, std::size_t size, int x, int y, int w, int h);

// Block restores that read no byte at or past block + size (a saved image is trusted only as
// far as its allocation reaches).
void RestoreGraphicsWithin(const uint8_t* block, std::size_t size, int x, int y, int w, int h);
void RestoreTextWithin(const uint8_t* block, std::size_t size, int col, int row, int cols,
                       int rows);

}  // namespace gfx::detail
