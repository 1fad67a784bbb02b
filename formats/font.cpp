// The in-memory font.
#include "formats/font.h"

namespace formats {

namespace {

// A negative position wins over is_offset. The three forms are "f: what", "f: byte 12: what" and
// "f:12: what".
std::string Describe(const std::string& file, long where, bool is_offset, const std::string& what) {
  if (where < 0) return file + ": " + what;
  if (is_offset) return file + ": byte " + std::to_string(where) + ": " + what;
  return file + ":" + std::to_string(where) + ": " + what;
}

constexpr int kHeaderBytes = 7;
constexpr int kMaxFileSize = 32767;  // Size is a signed 16-bit field

}  // namespace

// The base class is initialised before the members, so Describe reads both strings before they are
// moved from.
Error::Error(std::string file_name, long line_or_offset, std::string what, bool offset)
    : std::runtime_error(Describe(file_name, line_or_offset, offset, what)),
      file(std::move(file_name)),
      where(line_or_offset),
      is_offset(offset),
      what_wrong(std::move(what)) {}

// The code is not checked: callers make sure that Holds(code) is true. The pointer is lost once
// Glyphs is resized.
uint8_t* Font::Glyph(int code) {
  return Glyphs.data() + std::size_t(code - First) * std::size_t(BytesPerChar());
}

const uint8_t* Font::Glyph(int code) const {
  return Glyphs.data() + std::size_t(code - First) * std::size_t(BytesPerChar());
}

bool Font::Pixel(int code, int x, int y) const {
  // Testing x against Width, not against the row's bytes, keeps the padding bits out of reach here
  // and in SetPixel.
  if (!Holds(code) || x < 0 || x >= Width || y < 0 || y >= Height) return false;
  const uint8_t byte = Glyph(code)[y * RowBytes() + x / 8];
  return (byte & machine::PixelBit(x)) != 0;
}

void Font::SetPixel(int code, int x, int y, bool on) {
  if (!Holds(code) || x < 0 || x >= Width || y < 0 || y >= Height) return;
  uint8_t& byte = Glyph(code)[y * RowBytes() + x / 8];
  const uint8_t mask = machine::PixelBit(x);
  byte = on ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
}

const std::string& Font::Label(int code) const {
  static const std::string kNone;
  // Labels are used only when there is one for each glyph; otherwise the index below could run
  // past their end.
  if (!Holds(code) || Labels.size() != std::size_t(Count())) return kNone;
  return Labels[std::size_t(code - First)];
}

GlyphMetrics Font::MetricsOf(int code) const {
  // Holds is needed too: a font without glyphs or metrics has HasMetrics true, as 0 equals 0.
  if (HasMetrics() && Holds(code)) return Metrics[std::size_t(code - First)];
  return GlyphMetrics{0, 0, Width, Height, Width, true};
}

// Sizes are not checked here; that is WhyNotHoldable's part. A last below first gives no glyph
// bytes.
Font MakeFont(int width, int height, int first, int last) {
  Font f;
  f.Width = width;
  f.Height = height;
  f.First = first;
  f.Last = last;
  f.Glyphs.assign(std::size_t(f.Count()) * std::size_t(f.BytesPerChar()), 0);
  return f;
}

std::string WhyNotHoldable(const Font& f) {
  if (f.Width < 1 || f.Height < 1)
    return "the cell " + std::to_string(f.Width) + "x" + std::to_string(f.Height) + " is empty";
  if (f.Width > 255) return "the cell is " + std::to_string(f.Width) + " pixels wide (at most 255)";
  if (f.Height > 255)
    return "the cell is " + std::to_string(f.Height) + " pixels high (at most 255)";
  if (f.Count() == 0) return "the font has no glyphs";
  if (f.First < 0 || f.Last > 255) return "codes reach outside 0..255";
  if (f.BytesPerChar() > 255)
    return "a glyph takes " + std::to_string(f.BytesPerChar()) + " bytes (at most 255)";
  // At 32x32 a glyph takes 128 bytes, so 256 of them make 7 + 32768 = 32775 and are refused; 255
  // make 32647 and fit.
  const long size = kHeaderBytes + long(f.Count()) * f.BytesPerChar();
  if (size > kMaxFileSize)
    return "the font takes " + std::to_string(size) + " bytes (at most " +
           std::to_string(kMaxFileSize) + ")";
  return "";
}

}  // namespace formats
