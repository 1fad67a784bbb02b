// What the window and the web page show, worked out without a host library: the picture of the
// display in grey levels, the state that decides whether it changed, and where it goes.
//
// Units: machine pixels (`_px`) are those of the display (720 x 344 or 560 x 256 in graphics
// mode; 640 x 200, 80 x 25 cells of 8 x 8, in text mode), rows counted from the top. Output
// pixels are the window's own, as the renderer counts them (HiDPI-aware), or the page's.
#pragma once

#include <cstdint>
#include <vector>

#include "console/machine/machine.h"

namespace machine {

// One picture of the display: one grey byte per machine pixel, the top row first.
struct Frame {
  int width_px = 0;
  int height_px = 0;
  std::vector<uint8_t> grey;
};

inline constexpr int kCellWidthPx = 8;
inline constexpr int kTextWidthPx = kTextColumns * kCellWidthPx;  // 640
inline constexpr int kTextHeightPx = kTextRows * 8;               // 200

// Decodes the strips of machine.h's BitmapGeometry (stride_bytes apart) into `out` (set pixels
// kLitGrey, clear kGroundGrey). width_px must be a multiple of kStripWidthPx and the strips must
// hold height_px rows.
void DecodeStrips(const uint8_t* strips, int stride_bytes, int width_px, int height_px, Frame& out);

// The grey a text-mode level is shown in. With grey mapping the levels are those of the
// variant's grey scale (0, 4, 8, 12 on 720 x 344; 0, 4 on 560 x 256), the top one lit; without
// it, and in PC text mode, they are PC colour numbers (0 black, 7 light grey, 8 dark grey, 15
// white) shown by brightness.
uint8_t TextLevelGrey(int level, const Config& config);

// The blink state at the moment of drawing: the text cursor, and cells with the blink bit.
struct TextPhase {
  bool cursor_on = true;
  bool blink_on = true;
};

// The text screen through the character generator (kCharGeneratorBytes bytes), the palette's
// levels and the cursor; `out` becomes 640 x 200.
void RenderTextScreen(const Machine& m, const uint8_t* char_generator, TextPhase phase, Frame& out);

// The display in its current mode: the bitmap in graphics mode, the text screen otherwise.
void RenderDisplay(const Machine& m, const uint8_t* char_generator, TextPhase phase, Frame& out);

// The colour the window shows for a grey byte: opaque, the grey in each of red, green and blue.
constexpr uint32_t ArgbOfGrey(uint8_t g) {
  return 0xFF000000u | (uint32_t(g) << 16) | (uint32_t(g) << 8) | g;
}

// The display as the window's texture shows it, straight into ARGB8888 pixels: rows
// row_first .. row_last (from the top) of the picture RenderDisplay would make, row_first at
// dst and each next row pitch_bytes further. The graphics bitmap is decoded from the strips in
// one pass, through a table of the 8 pixels of every byte; text mode goes through the grey
// picture, which it leaves in `text` (graphics mode leaves `text` alone).
void DecodeDisplayArgb(const Machine& m, const uint8_t* char_generator, TextPhase phase,
                       uint32_t* dst, int pitch_bytes, int row_first, int row_last, Frame& text);

// The same decode for the strips alone (the layout DecodeStrips reads). Where the processor has
// AVX-512, sixteen pixels at a time go to one 64-byte vector; with AVX2 eight to a 32-byte one;
// otherwise through the table.
void DecodeStripsArgb(const uint8_t* strips, int stride_bytes, int width_px, int row_first,
                      int row_last, uint32_t* dst, int pitch_bytes);
// The vector paths DecodeStripsArgb may take, narrowest first. It takes the widest the processor
// has up to the limit (Avx512 unless set); the tests lower it to check every path. In use: the
// path it takes now (None off x86-64).
enum class DecodeVectors { None, Avx2, Avx512 };
void LimitDecodeVectors(DecodeVectors widest);
DecodeVectors DecodeVectorsInUse();

// The rows (from the top) whose pixels differ between two copies of the strips: first > last
// when none does.
struct RowSpan {
  int first = 0;
  int last = -1;
};
RowSpan ChangedRows(const uint8_t* before, const uint8_t* after, int stride_bytes, int width_px,
                    int height_px);

// True when the text screen changes with the phase: a visible cursor, or a cell that blinks.
bool TextScreenBlinks(const Machine& m);

// Everything the picture depends on but the blink phase, as bytes: two equal results mean two
// equal pictures (in the same phase). Cheap next to drawing, so the window compares it at every
// look at the keyboard and draws only when it differs.
void CaptureShownState(const Machine& m, std::vector<uint8_t>& out);

// ---- Geometry ----

struct SizePx {
  int w = 0;
  int h = 0;
};

struct RectPx {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// Each machine pixel is shown this much taller than wide (the 4:3 monitor of the layout).
inline constexpr int kAspectNum = 3;
inline constexpr int kAspectDen = 2;

// The shape of the monitor's picture: the graphics bitmap with its pixels stretched. Text mode
// fills the same picture, so switching modes does not move or resize anything.
SizePx DisplayShape(const Machine& m);

// The largest rectangle of the shape's proportions inside an output of out_w x out_h, centred
// (letterboxed). Empty for an empty output.
RectPx FitDisplay(int out_w, int out_h, SizePx shape);

// ---- The window: the display and the panel beside it ----

// Between the display and the panel, in shape pixels.
inline constexpr int kPanelGapPx = 8;

// The panel's picture with its pixels stretched as the display's; empty when there is none.
SizePx PanelShape(const Machine& m);

// Where the display and the panel go in the window: the panel right of the display in a wide
// window, below it in a tall one, whichever shows them larger (right on a tie); both at one
// scale, the two together centred. Without a panel the display alone is letterboxed.
struct WindowLayout {
  RectPx display;
  RectPx panel;  // empty without a panel
  bool below = false;
};
// The size of the two together at scale 1.
SizePx LayoutShape(SizePx display, SizePx panel, bool below);
WindowLayout LayoutWindow(int out_w, int out_h, SizePx display, SizePx panel);

// The display or panel pixel (x from the left, y from the top) at output pixel (ox, oy): the
// display's machine pixels (display_px), or the panel's own; Area::None elsewhere.
PointerEvent LocatePointer(const WindowLayout& layout, SizePx display_px, SizePx panel_px, int ox,
                           int oy);

// The picture the window shows at scale 1 (LayoutShape), in grey: the display frame stretched
// to its shape, the panel likewise, black around and between them.
Frame ComposeWindowPicture(const Frame& display, const PanelPicture& panel, SizePx display_shape,
                           bool below);

// The first window: as large as fits a desktop area of usable_w x usable_h (screen
// coordinates), leaving room for the window frame, in the shape's proportions.
SizePx InitialWindowSize(int usable_w, int usable_h, SizePx shape);

}  // namespace machine
