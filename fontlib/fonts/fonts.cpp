// The font table, the current font, the system font, and loading and saving fonts.
#include "fontlib/fonts/fonts.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/machine/bitrows.h"
#include "graphics/display/errors.h"
#include "runtime/heap.h"

using gfx::LibraryError;
using gfx::ErrorCode;

namespace font {
namespace {

FontState g_fonts;

constexpr int kHeaderBytes = kFontHeaderBytes;
constexpr uint8_t kSpace = 32;

// The system font's header: 256 glyphs of 8 x 8 from code 0.
constexpr int16_t kSystemFontSize = kHeaderBytes + kSystemGlyphBytes;

using Header = FontFileHeader;

bool ValidSlot(int16_t slot) {
  return slot >= 0 && slot < kSlots;
}

// Bytes behind an entry's Glyphs that may be read: the heap block, the system font's area, or
// for another static table the glyphs its header describes.
uint32_t ReadableBytes(const FontEntry& e) {
  if (e.Glyphs == nullptr) return 0;
  if (e.BlockSize != 0) return e.BlockSize;
  if (e.Glyphs == g_fonts.SystemFont.Glyphs) return kSystemGlyphBytes;
  if (e.LastChar < e.FirstChar) return 0;
  return uint32_t(e.LastChar - e.FirstChar + 1) * e.BytesPerChar;
}

// Where codes outside the font point when the space is outside too: the blank glyph at the end
// of a heap block, or glyph 0 of a static table (the cell font's empty cell).
uint16_t BlankGlyphOffset(const FontEntry& e) {
  if (e.BlockSize >= e.BytesPerChar && e.BlockSize != 0)
    return static_cast<uint16_t>(e.BlockSize - e.BytesPerChar);
  return 0;
}

// The record buffer as reading `used` of the `got` bytes of a file record by record leaves it:
// the record holding the last byte used (a short last record over the one before it), and the
// position after that byte.
void LeaveBufferAsRead(const uint8_t* file, std::size_t got, std::size_t used) {
  FontState& f = Fonts();
  if (used == 0) return;
  const std::size_t record = (used - 1) / rt::kRecordSize;
  const std::size_t start = record * rt::kRecordSize;
  if (record > 0) std::copy_n(file + start - rt::kRecordSize, rt::kRecordSize, f.FontFileBuffer);
  std::copy_n(file + start, std::min<std::size_t>(got - start, rt::kRecordSize), f.FontFileBuffer);
  f.BufferPos = static_cast<int16_t>(used - start);
}

// Reads the header of the file just opened and checks it, and the file's length, before
// anything is trusted to it.
bool ReadCheckedHeader(Header& h) {
  long long length = Fonts().File.SizeBytes();
  if (length < kHeaderBytes) return false;
  uint8_t raw[kHeaderBytes];
  ReadFontBytes(kHeaderBytes, raw);
  h = DecodeHeader(raw);
  return CheckHeader(h) == FontFileFault::None && length >= h.Size;
}

}  // namespace

FontState& Fonts() {
  return g_fonts;
}

bool NeedsBlankGlyph(uint8_t first, uint8_t last) { return !(first <= kSpace && kSpace <= last); }

uint8_t* AllocateGlyphBlock(int16_t size, uint8_t bytes_per_char, uint16_t& block_size, bool may_fail,
                            bool blank) {
  // The glyph data, then at least the seven unused bytes a block of Size bytes has, so a font
  // that fits by the Size rule always gets its block; room for one blank glyph only when asked.
  int data = std::max(int(size) - kHeaderBytes, 0);
  int bytes = data + (blank ? std::max(int(bytes_per_char), kHeaderBytes) : kHeaderBytes);
  if (bytes >= rt::MaxAvail()) {
    if (may_fail) return nullptr;
    LibraryError(ErrorCode::OutOfMemory);
  }
  block_size = static_cast<uint16_t>(bytes);
  return static_cast<uint8_t*>(rt::GetMem(std::size_t(bytes)));
}

void ReleaseGlyphBlock(FontEntry& entry) {
  if (entry.Glyphs != nullptr && entry.BlockSize != 0) rt::FreeMem(entry.Glyphs, entry.BlockSize);
  entry.Glyphs = nullptr;
  entry.BlockSize = 0;
}

void LoadSystemFont() {
  FontState& f = Fonts();
  bool failed = false;
  OpenFontFile(kSystemFontName, /*for_write=*/false, failed);
  if (failed) LibraryError(ErrorCode::NoSystemFont);
  Header h;
  // The 8 x 8 text draws every code from this area, so only the one shape of font will do.
  bool fits = ReadCheckedHeader(h) && h.Size == kSystemFontSize && h.FirstChar == 0 &&
              h.Width == 8 && h.Height == 8;
  if (!fits) {
    CloseFontFile(false);
    LibraryError(ErrorCode::NoSystemFont);
  }
  EncodeHeader(h, f.SystemFont.Header);
  ReadFontBytes(kSystemGlyphBytes, f.SystemFont.Glyphs);
  CloseFontFile(false);
}

void InitFontTable() {
  FontState& f = Fonts();
  const Header h = DecodeHeader(f.SystemFont.Header);
  FontEntry& zero = f.FontTable[0];
  zero.Size = 0;
  zero.Width = h.Width;
  zero.Height = h.Height;
  zero.FirstChar = h.FirstChar;
  zero.BytesPerChar = h.BytesPerChar;
  zero.LastChar = h.Count;  // the last code for a font that begins at code 0
  zero.Glyphs = f.SystemFont.Glyphs;
  zero.BlockSize = 0;
  for (int slot = 1; slot < kSlots; ++slot) f.FontTable[slot] = FontEntry{};
  SelectFont(0);
}

void SelectFont(int16_t slot) {
  if (!ValidSlot(slot) || Slot(slot).Glyphs == nullptr) LibraryError(ErrorCode::NoFont);
  FontState& f = Fonts();
  const FontEntry& e = Slot(slot);
  FontState::Built& b = f.BuiltFonts[slot];
  // The 256 glyph offsets are built again only when the entry changed since they were built;
  // the whole state, fields included, is copied on every call, so nothing a caller wrote into
  // CurrentFont survives a selection.
  if (!b.Valid || !(b.From == e)) {
    b.Font = BuildCurrentFont(slot);
    b.From = e;
    b.Valid = true;
  }
  f.CurrentFont = b.Font;
}

CurrentFontState BuildCurrentFont(int16_t slot) {
  const FontEntry& e = Slot(slot);
  CurrentFontState c;
  c.LastChar = e.LastChar;
  c.FirstChar = e.FirstChar;
  c.Width = e.Width;
  c.Height = e.Height;
  c.BytesPerChar = e.BytesPerChar;
  c.Glyphs = e.Glyphs;
  c.RowBytes = static_cast<uint8_t>(machine::RowBytesFor(e.Width));
  c.GlyphBytes = ReadableBytes(e);

  auto offset_of = [&](int code) {
    return static_cast<uint16_t>(e.BytesPerChar * (code - e.FirstChar));
  };
  const uint16_t outside =
      NeedsBlankGlyph(e.FirstChar, e.LastChar) ? BlankGlyphOffset(e) : offset_of(kSpace);
  for (int code = 0; code < 256; ++code) {
    bool in_font = e.FirstChar <= code && code <= e.LastChar;
    c.GlyphOffset[code] = in_font ? offset_of(code) : outside;
  }
  c.FontKind = slot == 0 ? 2 : 1;
  c.CurrentSlot = slot;
  return c;
}

void LoadFont(int16_t slot, std::string_view name, bool& failed, std::string_view folder) {
  failed = true;
  if (!ValidSlot(slot)) return;
  OpenFontFile(name, /*for_write=*/false, failed, folder);
  if (failed) return;
  // The whole font in one read: a Size of at most 32767 bytes, in whole records.
  FontState& f = Fonts();
  const long long length = f.File.SizeBytes();
  if (length < kHeaderBytes) {
    CloseFontFile(false);
    failed = true;
    return;
  }
  std::vector<uint8_t>& file = f.WholeFile;
  file.resize(kMaxFontFileBytes);
  const std::size_t got = f.File.ReadBytes(file.data(), file.size());
  const ParsedFontFile parsed = ParseFontFile(std::span<const uint8_t>(file.data(), got));
  const Header& h = parsed.Header;
  const bool whole = parsed.Fault == FontFileFault::None && length >= h.Size;
  LeaveBufferAsRead(file.data(), got,
                    whole ? std::size_t(h.Size) : std::min<std::size_t>(got, kHeaderBytes));
  if (!whole) {
    CloseFontFile(false);
    failed = true;
    return;
  }
  FontEntry& e = Slot(slot);
  uint16_t block_size = 0;
  const auto last = static_cast<uint8_t>((h.Count + h.FirstChar) & 0xFF);
  uint8_t* block = AllocateGlyphBlock(h.Size, h.BytesPerChar, block_size, /*may_fail=*/true,
                                      NeedsBlankGlyph(h.FirstChar, last));
  if (block == nullptr) {
    // The header has replaced the slot's fields by now, as the file was read into them.
    CloseFontFile(false);
    e.Size = h.Size;
    e.LastChar = h.Count;
    e.FirstChar = h.FirstChar;
    e.Width = h.Width;
    e.Height = h.Height;
    e.BytesPerChar = h.BytesPerChar;
    LibraryError(ErrorCode::OutOfMemory);
  }
  std::copy(parsed.Glyphs.begin(), parsed.Glyphs.end(), block);
  CloseFontFile(false);

  // A block the slot held is not released here: the caller may still want the font back (the
  // editor restores it when the new one does not suit it) and gives it back itself.
  e.Size = h.Size;
  e.FirstChar = h.FirstChar;
  e.LastChar = last;
  e.Width = h.Width;
  e.Height = h.Height;
  e.BytesPerChar = h.BytesPerChar;
  e.Glyphs = block;
  e.BlockSize = block_size;
}

std::string FontFileName(std::string_view name) {
  // A name that is a folder ("" or "fonts/") names no file of its own.
  if (name.empty() || name.back() == '/') return {};
  std::string file(name);
  if (file.find('.') == std::string::npos) file += ".set";
  if (file.size() > std::size_t(kMaxNameLength)) file.resize(kMaxNameLength);
  return file;
}

bool IsSystemFontShape(const FontEntry& e) {
  return e.Glyphs != nullptr && e.Size == kSystemFontSize && e.FirstChar == 0 &&
         e.LastChar == 255 && e.Width == 8 && e.Height == 8 && e.BytesPerChar == 8;
}

namespace {

// Whether the slot holds a font that can be written: never read past its block, whatever the
// entry's fields say.
bool Writable(int16_t slot) {
  if (!ValidSlot(slot)) return false;
  const FontEntry& e = Slot(slot);
  const int data = int(e.Size) - kHeaderBytes;
  return e.Glyphs != nullptr && !(data > 0 && uint32_t(data) > ReadableBytes(e));
}

// The file's bytes for an entry: the header, its glyph data, zeros to whole records.
std::vector<uint8_t> EntryFileBytes(const FontEntry& e) {
  Header h;
  h.Size = e.Size;
  h.Count = static_cast<uint8_t>((e.LastChar - e.FirstChar) & 0xFF);
  h.FirstChar = e.FirstChar;
  h.Width = e.Width;
  h.Height = e.Height;
  h.BytesPerChar = e.BytesPerChar;
  const int data = std::max(int(e.Size) - kHeaderBytes, 0);
  return SerialiseFontFile(h, std::span<const uint8_t>(e.Glyphs, std::size_t(data)));
}

// The writer of the format, into the file layer just opened for writing; closes it.
bool WriteEntry(const FontEntry& e) {
  // The whole file in one buffer, padded with zeros to whole records, handed over at once.
  FontState& f = Fonts();
  const int data = std::max(int(e.Size) - kHeaderBytes, 0);
  const std::size_t used = kHeaderBytes + std::size_t(data);
  std::vector<uint8_t>& file = f.WholeFile;
  file = EntryFileBytes(e);
  const std::size_t records = file.size() / rt::kRecordSize;
  f.File.WriteRecords(file.data(), records - 1);
  // The last record goes out through the buffer, as the close of a record-by-record write does.
  const std::size_t last = (records - 1) * rt::kRecordSize;
  std::copy_n(file.data() + last, rt::kRecordSize, f.FontFileBuffer);
  f.BufferPos = static_cast<int16_t>(used - last);
  return CloseFontFile(true);
}

}  // namespace

void SaveFont(int16_t slot, std::string_view name, bool& failed, std::string_view folder) {
  const std::string path = FontFileName(name);
  failed = true;
  if (path.empty() || !Writable(slot)) return;
  OpenFontFile(path, /*for_write=*/true, failed, folder);
  if (failed) return;
  failed = !WriteEntry(Slot(slot));
}

std::vector<uint8_t> FontFileBytes(int16_t slot) {
  if (!Writable(slot)) return {};
  return EntryFileBytes(Slot(slot));
}

void ResetFonts() {
  FontState& f = g_fonts;
  // The heap is reset on its own; blocks are dropped here, not freed.
  if (f.File.IsOpen()) f.File.Close(false);
  f.FileMode = FileState::Closed;
  for (FontEntry& e : f.FontTable) e = FontEntry{};
  f.CurrentFont = CurrentFontState{};
  for (FontState::Built& b : f.BuiltFonts) b.Valid = false;
  f.SystemFont = SystemFontData{};
  std::fill(std::begin(f.FontFileBuffer), std::end(f.FontFileBuffer), uint8_t{0});
  f.BufferPos = 0;
}

}  // namespace font
