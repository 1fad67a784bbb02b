// The graphics library above the display model: drawing primitives, windows, world coordinates.
//
// Everything is drawn into the current window through the drawing state that SelectWindow
// loads from it. Three coordinate systems:
//   absolute pixels  x 0..MaxX from the left, y 0..MaxY from the bottom;
//   window pixels    x 0..W, y 0..H from the window's lower-left corner (X, Y), y upwards;
//   window cells     column 0..Cols from the left, row 0..Rows from the top.
// Sizes are stored as size - 1 (W, H, Cols, Rows).
//
// Texts are cp865 bytes (std::string_view); every operation works on a copy cut to 100.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/pstring.h"

namespace gfx {

struct Viewport {
  int16_t X = 0, Y = 0;        // absolute pixel of the lower-left corner
  int16_t W = 0, H = 0;        // width - 1, height - 1 in pixels
  int16_t Col = 0, Row = 0;    // text-screen cell of the upper-left corner
  int16_t Cols = 0, Rows = 0;  // width - 1, height - 1 in cells
};

// Window options (bit n of Options is option n).
inline constexpr uint8_t kOptionText = 1 << 0;       // box frame and TextBlock on first showing
inline constexpr uint8_t kOptionDropImage = 1 << 2;  // CloseWindow discards the saved image
inline constexpr uint8_t kOptionLineFrame = 1 << 3;  // line frame and title bar (graphics only)
inline constexpr uint8_t kOptionBoxFrame = 1 << 4;   // box frame with the title in its top edge

struct WindowRec {
  WindowRec* Next = nullptr;
  Viewport Insets;  // added to Viewport when the window is selected
  Viewport View;    // the window's Viewport
  double WorldX = 0, WorldY = 0, WorldWidth = 0, WorldHeight = 0;
  int16_t SpareWord[2]{};
  int16_t DrawMode = 255;
  int16_t FillByte = 0;
  int16_t ColourIndex = 0;
  rt::PString<100> Title;
  uint8_t Options = 0;
  const uint8_t* TextBlock = nullptr;  // Rows + 1 texts of Cols + 1 bytes each
  uint8_t* SaveArea = nullptr;
  uint16_t SaveSize = 0;
};
using WindowPtr = WindowRec*;

// The drawing state: the current window's Viewport with its Insets added, then its settings.
struct DrawingState {
  int16_t X = 0, Y = 0, W = 0, H = 0, Col = 0, Row = 0, Cols = 0, Rows = 0;
  double WorldX = 0, WorldY = 0, WorldWidth = 0, WorldHeight = 0;
  int16_t SpareWord[2]{};
  int16_t DrawMode = 255;  // only the low byte counts
  int16_t FillByte = 0;    // only the low byte counts
  int16_t ColourIndex = 0;
  rt::PString<80> Title;
};
DrawingState& Drawing();

struct WindowState {
  WindowPtr VisibleList = nullptr;  // shown windows, top-most first
  WindowPtr HiddenList = nullptr;
  WindowPtr CurrentWindow = nullptr;
  WindowPtr ScreenWindow = nullptr;
  WindowPtr HelpWindow = nullptr;
  uint8_t ColourTable[16]{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  uint8_t TextCharMapping = 0;
};
WindowState& Windows();

// The line editor's help: 8 texts of up to 40 characters, 41 bytes each.
extern const rt::PString<40> HelpText[8];

// ---- DrawMode ----
// DrawMode, the pixel operation of the current window, has three readings, and they differ on
// purpose. This table decides them; the pixel operations, the 8 x 8 text and glyph drawing
// each ask ReadDrawMode and never test the number themselves. Only the low byte counts.
//
//   low byte   a pixel (PlotPixel,   a glyph byte of 8 x 8 text    a glyph byte of a font
//              lines, rectangles)    (DrawText8x8, WriteText)      (DrawGlyph and the strings)
//   255        set                   store                         store
//   0          clear                 store inverted                store inverted
//   1          invert                exclusive-or                  exclusive-or
//   2..127     invert                exclusive-or                  store
//   128..254   invert                store                         store
//
// A font glyph is stored or exclusive-ored within its cell only; the pixels of its first and
// trailing bytes outside the cell keep their value. The system draws with 255 (a new window's
// mode) and 0 (inverted: menu highlights, title bars), and the exclusive-or with 1; for 2..127
// the two glyph columns part, as font drawing tells only 0 and 1 from the rest.
enum class PixelOp : uint8_t { Set, Clear, Invert };
enum class ByteOp : uint8_t { Store, StoreInverted, Xor };
struct DrawModeReading {
  PixelOp pixel;
  ByteOp text8x8;
  ByteOp glyph;
};
constexpr DrawModeReading ReadDrawMode(int16_t draw_mode) {
  const auto low = static_cast<uint8_t>(draw_mode & 0xFF);
  if (low == 255) return {PixelOp::Set, ByteOp::Store, ByteOp::Store};
  if (low == 0) return {PixelOp::Clear, ByteOp::StoreInverted, ByteOp::StoreInverted};
  if (low == 1) return {PixelOp::Invert, ByteOp::Xor, ByteOp::Xor};
  if (low < 128) return {PixelOp::Invert, ByteOp::Xor, ByteOp::Store};
  return {PixelOp::Invert, ByteOp::Store, ByteOp::Store};
}

// ---- Drawing primitives ----
// Absolute coordinates; pixels off the screen are not drawn.
void PlotPixel(int16_t x, int16_t y);
void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void FillByteRow(int16_t x, int16_t y, int16_t n, uint8_t value);
void FillRows(int16_t x, int16_t y1, int16_t w, int16_t y2, uint8_t value);
void GetByteRow(int16_t x, int16_t y, int16_t n, uint8_t* dest);
void PutByteRow(int16_t x, int16_t y, int16_t n, const uint8_t* src);
// Block images (header words little-endian): graphics: n, h, then h + 1 rows of n bytes,
// bottom row first; text: b, r, then r + 1 lines of b bytes, top line first.
void SaveGraphicsBlock(uint8_t* block, int16_t x, int16_t y, int16_t w, int16_t h);
void RestoreGraphicsBlock(const uint8_t* block, int16_t x, int16_t y, int16_t w, int16_t h);
void SaveTextBlock(uint8_t* block, int16_t col, int16_t row, int16_t cols, int16_t rows);
void RestoreTextBlock(const uint8_t* block, int16_t col, int16_t row, int16_t cols, int16_t rows);
void DrawText8x8(std::string_view s, int16_t x, int16_t y);
// Window-relative.
void DrawRectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void DrawTextPixels(int16_t x, int16_t y, std::string_view s);
void WriteText(int16_t col, int16_t row, std::string_view s);
void WriteNumber(int16_t col, int16_t row, double value, int16_t width, int16_t decimals);
void EraseWindow();
// Text mode: s to the standard text output from the absolute text cell (col, row), 0-based;
// CR, LF and BS move the console's cursor, BEL rings, and a character stored in the screen's
// last cell scrolls the screen. A cell off the screen leaves the cursor where it was.
void WriteTextAt(int16_t col, int16_t row, std::string_view s);
// Utilities.
rt::PString<100> FillString(int16_t n, uint8_t ch);
void MapDanishLetters(uint8_t* chars, std::size_t length, uint8_t mode);
template <std::size_t N>
void MapDanishLetters(rt::PString<N>& s, uint8_t mode) {
  MapDanishLetters(s.raw.data() + 1, s.size(), mode);
}
void SwapWords(int16_t& a, int16_t& b);

// ---- Windows ----
// The library's start: display, system font, screen and help windows, in text mode. `mode`
// belongs to the library's interface, but no behaviour depends on its value (the editor
// passes 0), so it is not read.
void InitGraphicsLibrary(uint8_t mode);
void DefineWindowPixels(WindowPtr& w, int16_t x1, int16_t x2, int16_t y1, int16_t y2);
void DefineWindow(WindowPtr& w, int16_t c1, int16_t c2, int16_t r1, int16_t r2);
void DefineTextWindow(WindowPtr& w, int16_t c1, int16_t c2, int16_t r1, int16_t r2,
                      const void* text);
void SetWindowColours(WindowPtr& w, int16_t mode, int16_t fill);
void SetWindowColourIndex(WindowPtr& w, uint8_t index);
void SetWindowTitle(WindowPtr& w, std::string_view title);
void SetWindowOptions(WindowPtr& w, uint8_t options);
void SetColourEntry(uint8_t index, uint8_t foreground, uint8_t background);
void OpenWindow(WindowPtr& w);
void CloseWindow(WindowPtr& w);
void DisposeWindow(WindowPtr& w);
void SelectWindow(WindowPtr& w);
void DrawLineFrame();
void DrawBoxFrame();
void ShowWindowText();
// Heap bytes of a window, for a caller that must know before it replaces windows whether the
// new ones will fit: for pixel corners as DefineWindowPixels takes them, the record and the
// image it saves when shown in the current mode (0 for corners that define no window); for a
// window already defined, its record and the image it holds now (0 for none).
int32_t WindowBytes(int16_t x1, int16_t x2, int16_t y1, int16_t y2);
int32_t WindowBytes(const WindowRec* w);
// Internal, public for tests.
uint16_t SaveAreaSize(const WindowRec& w);
bool WindowsOverlap(const WindowRec& a, const WindowRec& b);
bool InWindowList(WindowPtr list, const WindowRec* w);

// ---- World coordinates ----
int16_t WorldToPixelX(double v);
int16_t WorldToPixelY(double v);
int16_t ClampToInteger(double r);

// Frees every window and puts the library state back to its start (tests). The records are
// the heap's: call it before the heap is reset. (InitGraphicsLibrary frees nothing; it forgets
// the windows of an earlier run, whose heap is assumed to be gone.)
void ResetGraphics();

}  // namespace gfx
