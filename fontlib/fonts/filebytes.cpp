// The font file's bytes: the one parser and the one writer of the format, pure functions of
// their arguments.
#include <algorithm>

#include "fontlib/fonts/fonts.h"

#include "console/machine/bitrows.h"

namespace font {

// Reads b[0] to b[6] without a length check, so the caller makes sure they exist. Size is stored
// low byte first: 07 10 is 0x1007, or 4103. Bytes FF FF become -1, which CheckHeader then rejects.
FontFileHeader DecodeHeader(const uint8_t* b) {
  FontFileHeader h;
  h.Size = static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
  h.Count = b[2];
  h.FirstChar = b[3];
  h.Width = b[4];
  h.Height = b[5];
  h.BytesPerChar = b[6];
  return h;
}

void EncodeHeader(const FontFileHeader& h, uint8_t* b) {
  const auto size = static_cast<uint16_t>(h.Size);
  b[0] = static_cast<uint8_t>(size & 0xFF);
  b[1] = static_cast<uint8_t>(size >> 8);
  b[2] = h.Count;
  b[3] = h.FirstChar;
  b[4] = h.Width;
  b[5] = h.Height;
  b[6] = h.BytesPerChar;
}

bool BreaksHeaderRule(const FontFileHeader& h, FontFileFault rule) {
  switch (rule) {
    case FontFileFault::ZeroWidth: return h.Width == 0;
    case FontFileFault::ZeroHeight: return h.Height == 0;
    // Count is one less than the number of characters, so the sum is the last code: 32 + 223 = 255
    // passes, 32 + 224 does not.
    case FontFileFault::PastCode255: return int(h.FirstChar) + int(h.Count) > 255;
    case FontFileFault::BytesPerChar:
      // Compared as int, so a product above 255 can't wrap round to match the one-byte field.
      return int(h.BytesPerChar) != int(h.Height) * machine::RowBytesFor(h.Width);
    case FontFileFault::Size:
      // With Count 255 and 16 bytes per character this is 7 + 256 * 16 = 4103. A total above 32767
      // never matches, as Size is 16-bit signed.
      return int(h.Size) != kFontHeaderBytes + (int(h.Count) + 1) * int(h.BytesPerChar);
    case FontFileFault::None:
    // These are no header rules: ParseFontFile finds the two short cases from the length of the
    // data.
    case FontFileFault::ShortHeader:
    case FontFileFault::ShortData: return false;
  }
  return false;
}

FontFileFault CheckHeader(const FontFileHeader& h) {
  // The first broken rule is the one reported. The zero tests can't be left to the later rules:
  // Height 0 with BytesPerChar 0 and Size 7 would satisfy both formulas.
  for (const FontFileFault rule : {FontFileFault::ZeroWidth, FontFileFault::ZeroHeight,
                                   FontFileFault::PastCode255, FontFileFault::BytesPerChar,
                                   FontFileFault::Size})
    if (BreaksHeaderRule(h, rule)) return rule;
  return FontFileFault::None;
}

bool HeaderConsistent(int16_t size, uint8_t count_minus_one, uint8_t first, uint8_t width,
                      uint8_t height, uint8_t bytes_per_char) {
  return CheckHeader(FontFileHeader{size, count_minus_one, first, width, height, bytes_per_char}) ==
         FontFileFault::None;
}

ParsedFontFile ParseFontFile(std::span<const uint8_t> bytes) {
  ParsedFontFile p;
  if (bytes.size() < std::size_t(kFontHeaderBytes)) {
    p.Fault = FontFileFault::ShortHeader;
    return p;
  }
  p.Header = DecodeHeader(bytes.data());
  p.Fault = CheckHeader(p.Header);
  if (p.Fault != FontFileFault::None) return p;
  // A consistent header has a Size of at least 8.
  const auto size = std::size_t(p.Header.Size);
  // Only too few bytes are a fault; anything after Size, such as the padding of the last record,
  // is ignored.
  if (bytes.size() < size) {
    p.Fault = FontFileFault::ShortData;
    return p;
  }
  // A view into the caller's bytes, not a copy: they must outlive the result. It is set only when
  // no fault was found.
  p.Glyphs = bytes.subspan(kFontHeaderBytes, size - kFontHeaderBytes);
  return p;
}

std::vector<uint8_t> SerialiseFontFile(const FontFileHeader& h, std::span<const uint8_t> glyphs) {
  const std::size_t used = kFontHeaderBytes + glyphs.size();
  // Rounds up to whole 128-byte records: 4103 bytes need 33 records, or 4224 bytes, the last 121
  // of them zeros.
  const std::size_t records = (used + rt::kRecordSize - 1) / rt::kRecordSize;
  std::vector<uint8_t> file(records * rt::kRecordSize, 0);
  EncodeHeader(h, file.data());
  std::copy(glyphs.begin(), glyphs.end(), file.begin() + kFontHeaderBytes);
  return file;
}

}  // namespace font
