// Pictures of the display, written to files: the runner's --screen and <shot FILE>, and the
// window's own screenshots.
//
//   .pbm  the graphics bitmap, binary P4: top row first, a set pixel is a 1 bit
//   .png  the graphics bitmap, 8-bit grey, one PNG pixel per machine pixel, set pixels light
//         (kLitGrey) on a dark ground (kGroundGrey), as the window shows them
//   .txt  the 25 text rows in UTF-8, trailing blanks cut, one line each
//
// The bitmap is decoded from the strip layout of either display variant (Machine::Pixel),
// whatever mode the display is in. Every picture is made in memory and written by the host-file
// module (rt::WriteHostFile): a failed write leaves no half-written file and an existing file
// keeps its old content. Writers return false on failure and, when `error` is given, a message
// naming the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "console/machine/machine.h"
#include "console/machine/png.h"

namespace machine {

// The two levels a pixel is shown in, by the window and in PNG files.
inline constexpr uint8_t kLitGrey = 0xE0;     // a set pixel
inline constexpr uint8_t kGroundGrey = 0x20;  // a clear pixel

// The graphics bitmap as one grey byte per pixel, top row first.
std::vector<uint8_t> GraphicsGreyPixels(const Machine& m);

// Writes `pixels` (width * height bytes, top row first) as an 8-bit grey PNG (EncodePngGray).
bool WritePngGray(const std::string& path, int width, int height, std::span<const uint8_t> pixels,
                  std::string* error = nullptr);

bool WritePbm(const Machine& m, const std::string& path, std::string* error = nullptr);
bool WritePng(const Machine& m, const std::string& path, std::string* error = nullptr);
bool WriteTextRows(const Machine& m, const std::string& path, std::string* error = nullptr);

// The picture a window shows, one PNG pixel per machine pixel: the graphics bitmap as WritePng
// draws it at the top left, the panel (Machine::Panel) right of it, top-aligned, black
// elsewhere. Without a panel it is WritePng's picture.
std::vector<uint8_t> WindowPictureGrey(const Machine& m, int& width, int& height);
bool WriteWindowPicture(const Machine& m, const std::string& path, std::string* error = nullptr);

// Chooses the writer by the file's extension (.pbm, .png, .txt, in any case); any other
// extension is an error and writes nothing.
bool WriteSnapshot(const Machine& m, const std::string& path, std::string* error = nullptr);
// Whether WriteSnapshot could write `path` now: a known extension, and a file the user may
// write (or a new one in a folder that takes it). Nothing is written.
bool CheckSnapshotTarget(const std::string& path, std::string* error = nullptr);

// The text screen's non-blank rows in UTF-8, one line each: what the runners print at program
// end so that the messages the program left on its text screen reach the terminal.
void PrintNonBlankRows(const Machine& m, std::FILE* out);

}  // namespace machine
