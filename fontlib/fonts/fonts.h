// The font table: eleven slots of bitmap fonts, the current font, the 8 x 8 system font, and
// the font file layer that moves files in 128-byte records.
//
// Slot 0 holds the SystemFont (read from "8x8font.SET" by LoadSystemFont at the graphics
// library's start); slots 1..10 hold fonts read from files or built by the application.
//
// Glyph layout: Height rows, the top row first; each row RowBytes = RowBytesFor(Width) bytes
// (console/machine/bitrows.h); bit 7 of a row's first byte is the leftmost pixel. A 1 bit is a
// pixel of the character.
//
// Font file: a 7-byte header (Size: int16 little-endian = 7 + glyph bytes; byte 2 = LastChar -
// FirstChar; FirstChar; Width; Height; BytesPerChar), the glyph data, then padding up to a
// whole number of 128-byte records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files.h"

namespace font {

struct FontEntry {
  int16_t Size = 0;  // 7 + glyph data bytes
  uint8_t LastChar = 0;
  uint8_t FirstChar = 0;
  uint8_t Width = 0;
  uint8_t Height = 0;
  uint8_t BytesPerChar = 0;
  uint8_t* Glyphs = nullptr;  // null: the slot is empty
  // Bytes of the heap block behind Glyphs; 0 for a static table (slots 0 and 3). When the
  // space is outside the font, a block made here holds one blank glyph after the data, which
  // the codes outside the font draw.
  uint16_t BlockSize = 0;
  bool operator==(const FontEntry&) const = default;
};

struct CurrentFontState {
  uint8_t LastChar = 0;
  uint8_t FirstChar = 0;
  uint8_t Width = 0;
  uint8_t Height = 0;
  uint8_t BytesPerChar = 0;
  const uint8_t* Glyphs = nullptr;
  uint8_t RowBytes = 0;
  uint16_t GlyphOffset[256]{};  // offset of the glyph drawn for each code
  int16_t CurrentSlot = 0;
  uint8_t FontKind = 2;  // 2: the system font (slot 0); 1: any other
  // Bytes of the glyph block that drawing may read; a glyph reaching past them is not drawn.
  uint32_t GlyphBytes = 0;
};

inline constexpr int kSlots = 11;
inline constexpr int kSystemGlyphBytes = 2048;
inline constexpr int kMaxNameLength = 100;
// The longest file LoadFont needs to read: a Size of 32767 bytes in whole records.
inline constexpr std::size_t kMaxFontFileBytes = 32768;
// The system font's file, in the current folder.
inline constexpr char kSystemFontName[] = "8x8font.SET";

struct SystemFontData {
  uint8_t Header[7]{};
  uint8_t Glyphs[kSystemGlyphBytes]{};
};

enum class FileState : uint8_t { Closed, Reading, Writing };

struct FontState {
  FontEntry FontTable[kSlots];
  CurrentFontState CurrentFont;
  SystemFontData SystemFont;
  // The font file layer: one file at a time.
  rt::RecordFile File;
  FileState FileMode = FileState::Closed;
  uint8_t FontFileBuffer[rt::kRecordSize]{};
  int16_t BufferPos = 0;
  // A whole font file, read or written at once by LoadFont and SaveFont.
  std::vector<uint8_t> WholeFile;
  // What SelectFont last built for each slot and from which entry: selecting a slot whose
  // entry (fields and block) has not changed since copies the built state instead of building
  // its glyph offsets again.
  struct Built {
    FontEntry From;
    CurrentFontState Font;
    bool Valid = false;
  } BuiltFonts[kSlots];
};

FontState& Fonts();
inline CurrentFontState& CurrentFont() { return Fonts().CurrentFont; }
inline FontEntry& Slot(int slot) { return Fonts().FontTable[slot]; }

// Reads "8x8font.SET" into the SystemFont; LibraryError 1 when it is missing or not a 256-glyph
// 8 x 8 font from code 0.
void LoadSystemFont();
// Slot 0 from the SystemFont's header, slots 1..10 empty; selects slot 0.
void InitFontTable();
// Makes the slot the CurrentFont (LibraryError 6 when it is empty): every field of CurrentFont
// is set from the entry on every call.
void SelectFont(int16_t slot);
// The CurrentFont that a slot (not empty) makes, built afresh: its fields, RowBytes, the
// readable bytes and the 256 GlyphOffset entries.
CurrentFontState BuildCurrentFont(int16_t slot);
// Names of font files are cp865 texts of at most 100 characters. They name a file in `folder`,
// a host path (UTF-8); an empty folder is the current one, where the programs keep their fonts.
//
// Reads a font file into the slot. failed is true, and the slot unchanged, when the file cannot
// be opened (also a pipe or device), its header is inconsistent, or it is shorter than its
// Size. A consistent font too large for the heap is LibraryError 8. The name is used as it is.
// A block the slot held before is not released: the caller takes it over (keep a copy of the
// entry, ReleaseGlyphBlock it).
void LoadFont(int16_t slot, std::string_view name, bool& failed, std::string_view folder = {});
// Writes the slot to the font file FontFileName(name), by the rules of rt::WriteHostFile: on
// any failure failed is true and an existing file keeps its content. An empty slot, one whose
// Size reaches past its glyph block, or a name without a file name of its own, is not written
// (failed).
void SaveFont(int16_t slot, std::string_view name, bool& failed, std::string_view folder = {});

// The file a font name is saved to and loaded from: ".set" added when the name has no "."
// anywhere (so "d.x/abc" and "../up" stay as they are), the whole cut to 100 characters. Empty
// when the name has no file name of its own (empty, or ending in "/"): such a name names no
// font file.
std::string FontFileName(std::string_view name);
// The host path of a font file name in `folder` (see LoadFont).
std::string FontFilePath(std::string_view name, std::string_view folder = {});
// Whether an entry has the one shape the SystemFont can take: 256 glyphs of 8 x 8 from code 0.
bool IsSystemFontShape(const FontEntry& e);
// Whether the host path names the system font's file of a folder the editor may start in:
// "8x8font.SET" of the current folder or of the path's own folder, or a name reaching either
// (links followed). Every start reads that file and stops without a font of the system font's
// shape, so only such a font may be written there.
bool IsSystemFontFile(const std::string& path);

// A zero-filled glyph block for a font of `size` (header included) and bytes_per_char: the glyph
// data, then the seven spare bytes a block of Size bytes has, or, with `blank`, room for the
// blank glyph when that is more; block_size receives its byte count. LibraryError 8 when it
// cannot be had. Returns nullptr without an error when `may_fail` is set.
uint8_t* AllocateGlyphBlock(int16_t size, uint8_t bytes_per_char, uint16_t& block_size,
                            bool may_fail = false, bool blank = true);
// Whether a font of codes first..last draws the codes outside it with a blank glyph of its own:
// only when the space is outside it too (otherwise they draw the space).
bool NeedsBlankGlyph(uint8_t first, uint8_t last);
// Gives a heap slot's block back (nothing for a static one) and empties the slot's pointer.
void ReleaseGlyphBlock(FontEntry& entry);
// ---- The font file's bytes ----
// One parser and one writer of the format, pure: LoadFont and SaveFont use them, and so does
// any other reader or writer of font files.

inline constexpr int kFontHeaderBytes = 7;

// The header's fields as the file holds them (Count is LastChar - FirstChar).
struct FontFileHeader {
  int16_t Size = 0;
  uint8_t Count = 0;
  uint8_t FirstChar = 0;
  uint8_t Width = 0;
  uint8_t Height = 0;
  uint8_t BytesPerChar = 0;
};
FontFileHeader DecodeHeader(const uint8_t* seven_bytes);
void EncodeHeader(const FontFileHeader& h, uint8_t* seven_bytes);

// What is wrong with a font file's bytes: none; fewer than the 7 header bytes; a header that
// describes no font this library can hold (the first of these rules it breaks, in this
// order); fewer bytes than its Size.
enum class FontFileFault : uint8_t {
  None,
  ShortHeader,
  ZeroWidth,
  ZeroHeight,
  PastCode255,   // FirstChar + Count above 255
  BytesPerChar,  // not Height x RowBytesFor(Width)
  Size,          // not 7 + (Count + 1) x BytesPerChar
  ShortData,
};
// Whether the header breaks one rule of the header (ZeroWidth to Size; false for the others).
bool BreaksHeaderRule(const FontFileHeader& h, FontFileFault rule);
// The header rule: the first fault of the header, or None.
FontFileFault CheckHeader(const FontFileHeader& h);
// Whether a header describes a font this library can hold (CheckHeader finds no fault).
bool HeaderConsistent(int16_t size, uint8_t count_minus_one, uint8_t first, uint8_t width,
                      uint8_t height, uint8_t bytes_per_char);

struct ParsedFontFile {
  FontFileFault Fault = FontFileFault::None;
  FontFileHeader Header;            // when the bytes hold a header
  std::span<const uint8_t> Glyphs;  // the Size - 7 glyph bytes, into the bytes parsed (no fault)
};
// A font file from its bytes: the header checked, then the glyph data whole. What follows
// Size is padding and is not looked at.
ParsedFontFile ParseFontFile(std::span<const uint8_t> bytes);
// The bytes of a font file: the header, the glyph data, then zeros to a whole number of
// 128-byte records.
std::vector<uint8_t> SerialiseFontFile(const FontFileHeader& h, std::span<const uint8_t> glyphs);

// The bytes SaveFont writes for the slot's font, without touching the file layer or any file;
// empty when the slot holds no font that can be written.
std::vector<uint8_t> FontFileBytes(int16_t slot);

// The font file layer. Names are cp865, cut to 100 characters, and become UTF-8 host names in
// `folder` (FontFilePath).
void OpenFontFile(std::string_view name, bool for_write, bool& failed,
                  std::string_view folder = {});
void ReadFontBytes(int16_t count, uint8_t* dest);
void WriteFontBytes(int16_t count, const uint8_t* src);
// Closes the file; with flush the whole buffer is written as the last record first. Returns
// false when writing, syncing or renaming failed (the target then keeps its old content).
bool CloseFontFile(bool flush);

// Puts the whole font state back to its start (tests).
void ResetFonts();

}  // namespace font
