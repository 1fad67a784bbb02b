/*
 * Checks the font library against files built byte by byte: loading, saving, the slot table, font
 * selection, the buffered file layer, glyph blocks, and the format's parser and writer. The
 * fixture starts a run-time on an emulated machine, clears the library's state and moves into a
 * scratch folder, so relative file names in a test land there. Slots, the current font, the file
 * buffer and the heap are shared library state, which is why tests that compare heap use or buffer
 * contents must take their snapshots before the next library call. Later tests run a plain
 * record-by-record load and save beside the library's own and require the same bytes and the same
 * buffer left behind.
 */
#include "fontlib/fonts/fonts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "graphics/display/errors.h"
#include "runtime/cp865.h"
#include "runtime/heap.h"
#include "tests/support/program_end.h"
#include "tests/support/system.h"
#include "console/machine/bitrows.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A font file as the format lays it out: header, glyph bytes (a pattern that differs from glyph
// to glyph), then padding up to whole records.
Bytes FontFile(uint8_t first, uint8_t count, uint8_t width, uint8_t height, uint8_t pad = 0) {
  // The count byte holds the number of glyphs less one, so 25 means 26 glyphs. With width 10 a row
  // takes 2 bytes, 3 rows make 6 bytes a glyph, and the size is 7 + 26 * 6 = 163.
  const int bpc = height * machine::RowBytesFor(width);
  const int size = 7 + (count + 1) * bpc;
  // The header order is size low byte, size high byte, count, first code, width, height, bytes per
  // glyph. Several tests damage a file by these indexes, so a change here must be carried over to
  // them.
  Bytes b = {uint8_t(size & 0xFF), uint8_t(size >> 8), count, first, width, height, uint8_t(bpc)};
  for (int i = 0; i < size - 7; ++i) b.push_back(uint8_t(i * 37 + 11));
  while (b.size() % 128 != 0) b.push_back(pad);
  // Padding rounds the length up to a multiple of 128 but leaves the size in the header alone: 163
  // bytes of header and glyphs become a file of 256.
  return b;
}

// Replaces whatever the file held, so a loop can reuse one name. The stream closes on return,
// which puts the bytes in the file before the library opens it.
void WriteFile(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A file that cannot be opened gives an empty vector, not an error, so a missing output shows up
// as a difference in size or content.
Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Copies the bytes as they are; no conversion between character sets happens here. It gives a
// string that can be joined or compared where the source is only a view.
std::string Cp(std::string_view s) {
  return std::string(s);
}

// Each test runs in a scratch folder of its own, where the library finds its font files.
class Fonts : public ::testing::Test {
 protected:
  void SetUp() override {
    ts::Boot(*vm);
    font::ResetFonts();
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/fonts-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    scratch_dir = pattern;
    // Remembered before the move, because TearDown returns to it and the test of the bundled fonts
    // looks there for its files.
    old_dir = fs::current_path();
    fs::current_path(scratch_dir);
  }
  void TearDown() override {
    font::ResetFonts();
    // Leaves the scratch folder before deleting it, so the process is not left with a current
    // folder that no longer exists.
    fs::current_path(old_dir);
    fs::remove_all(scratch_dir);
  }
  // Runs f on a freshly started run-time (the heap too); f must end the program with a library
  // error of the given code.
  void ExpectLibraryError(uint8_t code, const std::function<void()>& f) {
    // The new machine is booted before it replaces the old one, so the old one is destroyed only
    // once its successor is running. The callback therefore sees the heap of the new run-time, and
    // any budget it sets must be worked out inside it.
    auto fresh = std::make_unique<machine::Machine>(machine::Config{});
    ts::Boot(*fresh);
    vm = std::move(fresh);
    // Two things identify the error: the exit code 1, which is the same for each code tested, and
    // the message on text row 1, which tells the codes apart.
    EXPECT_EQ(ts::ExitCodeOf(f), 1);
    EXPECT_EQ(ts::TextRow(*vm, 1), Cp(gfx::LibraryErrorMessage(code)));
  }
  // Returns a copy of the slot's entry, so its numbers survive later changes to the slot. The
  // Glyphs pointer in the copy still refers to the same block, so releasing through the copy frees
  // what the slot points to.
  font::FontEntry Load(int16_t slot, const std::string& name) {
    bool failed = true;
    font::LoadFont(slot, name, failed);
    EXPECT_FALSE(failed) << name;
    return font::Slot(slot);
  }

  std::unique_ptr<machine::Machine> vm = std::make_unique<machine::Machine>(machine::Config{});
  fs::path scratch_dir, old_dir;
};

// ---- Loading, saving, the table ----

TEST_F(Fonts, LoadTurnsTheStoredCountIntoTheLastCodeAndSaveTurnsItBack) {
  // Codes 65 to 90 are 26 glyphs, stored as 25. The load adds the first code to that, 65 + 25 =
  // 90, and the save must subtract it again.
  Bytes file = FontFile(65, 25, 10, 3);
  WriteFile("caps.set", file);
  font::FontEntry e = Load(1, "caps.set");
  EXPECT_EQ(e.FirstChar, 65);
  EXPECT_EQ(e.LastChar, 90);
  EXPECT_EQ(e.Width, 10);
  EXPECT_EQ(e.Height, 3);
  EXPECT_EQ(e.BytesPerChar, 6);
  EXPECT_EQ(e.Size, 7 + 26 * 6);
  EXPECT_TRUE(std::equal(file.begin() + 7, file.begin() + e.Size, e.Glyphs));

  // Starts as true so that the expectation below passes only if SaveFont clears it; tests that
  // expect a failure start from false for the same reason.
  bool failed = true;
  font::SaveFont(1, "copy", failed);
  EXPECT_FALSE(failed);
  EXPECT_EQ(ReadFile("copy.set"), file);  // byte 2 holds 25 again, padding zeros
  EXPECT_EQ(font::Slot(1).LastChar, 90);
}

TEST_F(Fonts, RecordBoundariesOfASavedFile) {
  // Size 128 fills one record exactly; one byte more needs a second record of padding.
  struct Case {
    uint8_t count, width, height;
    int size, file_bytes;
  } cases[] = {
      {0, 8, 1, 8, 128},      // one glyph of one byte
      {120, 8, 1, 128, 128},  // 121 one-byte glyphs
      {121, 8, 1, 129, 256},
      {255, 16, 16, 7 + 256 * 32, 8320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    WriteFile("in.set", FontFile(0, c.count, c.width, c.height));
    EXPECT_EQ(Load(2, "in.set").Size, c.size);
    bool failed = true;
    font::SaveFont(2, "out.set", failed);
    ASSERT_FALSE(failed);
    Bytes out = ReadFile("out.set");
    // The lengths follow from rounding up to 128: 128 stays at one record, 129 becomes 256, and 7
    // + 256 * 32 = 8199 needs 65 records, 8320 bytes.
    ASSERT_EQ(int(out.size()), c.file_bytes);
    EXPECT_EQ(out, FontFile(0, c.count, c.width, c.height));
  }
}

TEST_F(Fonts, PaddingIsZerosNotBytesOfAFileReadBefore) {
  WriteFile("noisy.set", FontFile(48, 9, 8, 2, /*pad=*/0xAA));
  Load(1, "noisy.set");
  WriteFile("small.set", FontFile(48, 1, 8, 1));  // Size 9: the buffer still holds 0xAA after it
  Load(2, "small.set");
  bool failed = true;
  font::SaveFont(2, "small-copy.set", failed);
  ASSERT_FALSE(failed);
  Bytes out = ReadFile("small-copy.set");
  ASSERT_EQ(out.size(), 128u);
  // The expected file has zeros from byte 9 to byte 127, so a single 0xAA carried over from the
  // first font would make the comparison fail.
  EXPECT_EQ(out, FontFile(48, 1, 8, 1, /*pad=*/0));
}

TEST_F(Fonts, SaveNamesGetTheExtensionOnlyWhenTheyHaveNoDotAnywhere) {
  // The folders must exist before the loop, since the names below lead through them and a save
  // into a folder that is not there fails. Even \"sub/../up\" needs sub to exist for the path to
  // resolve.
  fs::create_directory("d.x");
  fs::create_directory("my.fonts");
  fs::create_directory("sub");
  struct Case {
    std::string name;  // as the user gives it, cp865
    std::string file;  // FontFileName
    std::string host;  // the file that appears
  } cases[] = {
      {"abc", "abc.set", "abc.set"},
      {"abc.fnt", "abc.fnt", "abc.fnt"},
      {"d.x/abc", "d.x/abc", "d.x/abc"},  // a dot in a folder's name counts too
      {"./abc", "./abc", "abc"},
      {"sub/../up", "sub/../up", "up"},
      {"my.fonts/.hidden", "my.fonts/.hidden", "my.fonts/.hidden"},
      {Cp("prøve"_cp), Cp("prøve.set"_cp), "prøve.set"},
      // cut to 100 after the extension
      {std::string(98, 'n'), std::string(98, 'n') + ".s", std::string(98, 'n') + ".s"},
  };
  WriteFile("in.set", FontFile(32, 2, 5, 5));
  Load(1, "in.set");
  for (const Case& c : cases) {
    // The last case shows the order of steps: 98 letters plus \".set\" make 102 characters, and
    // cutting to 100 afterwards leaves \".s\".
    EXPECT_EQ(font::FontFileName(c.name), c.file);
    bool failed = true;
    font::SaveFont(1, c.name, failed);
    EXPECT_FALSE(failed) << c.host;
    EXPECT_TRUE(fs::is_regular_file(c.host)) << c.host;
  }
  // These would appear if only the last part of the path were searched for a dot, or if the name
  // were tidied before the search.
  EXPECT_FALSE(fs::exists("d.x/abc.set"));
  EXPECT_FALSE(fs::exists("up.set"));
  EXPECT_EQ(font::FontFileName(""), "");
  // A name that ends in a slash has no file part, so the result is empty rather than a bare
  // extension placed in that folder.
  EXPECT_EQ(font::FontFileName("d.x/"), "");
}

TEST_F(Fonts, SaveThatCannotBeMadeReportsFailedAndKeepsWhatWasThere) {
  WriteFile("in.set", FontFile(32, 2, 5, 5));
  Load(1, "in.set");
  fs::create_directory("taken.set");
  // The cases with a bad slot aim at this existing file on purpose: if one of them got as far as
  // opening it for writing, its contents would change.
  const Bytes before = ReadFile("in.set");
  struct Case {
    int16_t slot;
    std::string name;
  } cases[] = {
      {1, "no-such-folder/x.set"},
      {1, "taken.set"},  // a folder
      {4, "in.set"},     // an empty slot has nothing to save
      {11, "in.set"},
      {-1, "in.set"},
      {1, ""},  // no file name of its own: not the hidden file ".set"
      {1, "my.fonts/"},
  };
  // Made before the loop, so that the last case fails for want of a file name and not because the
  // folder is missing.
  fs::create_directory("my.fonts");
  for (const Case& c : cases) {
    bool failed = false;
    font::SaveFont(c.slot, c.name, failed);
    EXPECT_TRUE(failed) << c.slot << " " << c.name;
  }
  EXPECT_EQ(ReadFile("in.set"), before);
  EXPECT_TRUE(fs::is_directory("taken.set"));
  EXPECT_FALSE(fs::exists(".set"));
  EXPECT_TRUE(fs::is_empty("my.fonts"));
}

TEST_F(Fonts, FilesAreFoundInTheFolderGivenWithoutChangingTheCurrentOne) {
  fs::create_directory("fonts");
  WriteFile("fonts/in.set", FontFile(32, 2, 5, 5));
  // An absolute folder is passed here, while the FontFilePath checks further down use a relative
  // one.
  const std::string folder = (fs::current_path() / "fonts").string();
  const fs::path here = fs::current_path();
  bool failed = true;
  font::LoadFont(1, "in.set", failed, folder);
  EXPECT_FALSE(failed);
  EXPECT_EQ(font::Slot(1).Width, 5);
  font::SaveFont(1, "out", failed, folder);
  EXPECT_FALSE(failed);
  EXPECT_EQ(ReadFile("fonts/out.set"), ReadFile("fonts/in.set"));
  EXPECT_FALSE(fs::exists("out.set"));
  EXPECT_EQ(fs::current_path(), here);
  EXPECT_EQ(font::FontFilePath("a.set", "fonts"), "fonts/a.set");
  // A folder that already ends in a slash gets no second one, and an absolute file name, as in the
  // next check, ignores the folder altogether.
  EXPECT_EQ(font::FontFilePath("a.set", "fonts/"), "fonts/a.set");
  EXPECT_EQ(font::FontFilePath("/abs/a.set", "fonts"), "/abs/a.set");
  EXPECT_EQ(font::FontFilePath(Cp("æ.set"_cp)), "æ.set");
}

TEST_F(Fonts, OnlyA256GlyphEightByEightFontFromCode0HasTheSystemFontsShape) {
  // A stored 255 is 256 glyphs, codes 0 to 255. The variants each change one property: 254 drops
  // the last glyph, and width 9 makes each row two bytes.
  WriteFile("sys.set", FontFile(0, 255, 8, 8));  // the stored count: 256 glyphs
  EXPECT_TRUE(font::IsSystemFontShape(Load(1, "sys.set")));
  WriteFile("small.set", FontFile(0, 254, 8, 8));
  EXPECT_FALSE(font::IsSystemFontShape(Load(2, "small.set")));
  WriteFile("wide.set", FontFile(0, 255, 9, 8));
  EXPECT_FALSE(font::IsSystemFontShape(Load(4, "wide.set")));
  EXPECT_FALSE(font::IsSystemFontShape(font::Slot(5)));  // empty
}

TEST_F(Fonts, SaveRefusesAnEntryWhoseSizeReachesPastItsBlock) {
  WriteFile("in.set", FontFile(32, 2, 5, 5));
  Load(1, "in.set");
  // The slot holds three glyphs of 5 bytes, 15 bytes in all. A Size of 4000 would ask for 3,993
  // glyph bytes, far past the end of the block, so the save must refuse before it creates the
  // file.
  font::Slot(1).Size = 4000;
  bool failed = false;
  font::SaveFont(1, "out.set", failed);
  EXPECT_TRUE(failed);
  EXPECT_FALSE(fs::exists("out.set"));
}

TEST_F(Fonts, DamagedFilesAreRefusedAndLeaveTheSlotAsItWas) {
  WriteFile("good.set", FontFile(40, 3, 8, 2));
  const font::FontEntry before = Load(1, "good.set");
  // The entry saved above shares the slot's block, so the bytes are copied out separately.
  // Comparing only the pointer would miss a refused load that had written into the old block.
  const Bytes glyphs(before.Glyphs, before.Glyphs + before.Size - 7);
  const std::size_t heap_used = rt::HeapUsed();

  // Based on a consistent font of codes 65..90, 10 x 3 pixels, 6 bytes a glyph, Size 163.
  struct Case {
    const char* what;
    // Each entry edits the whole file's bytes, so it can change a header field or cut the length.
    // For example, first code 231 with count 25 ends at 256, one past the last code, and a high
    // size byte of 0x80 sets the sign bit of the 16-bit size.
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"Size one more", [](Bytes& b) { b[0] = 164; }},
      {"Size one less", [](Bytes& b) { b[0] = 162; }},
      {"Size negative", [](Bytes& b) { b[1] = 0x80; }},
      {"count one more", [](Bytes& b) { b[2] = 26; }},
      {"codes past 255", [](Bytes& b) { b[3] = 231; }},
      {"Width 0", [](Bytes& b) { b[4] = 0; }},
      {"Width of three bytes", [](Bytes& b) { b[4] = 17; }},
      {"Height 0", [](Bytes& b) { b[5] = 0; }},
      {"Height one more", [](Bytes& b) { b[5] = 4; }},
      {"BytesPerChar one more", [](Bytes& b) { b[6] = 7; }},
      {"one glyph byte short", [](Bytes& b) { b.resize(162); }},
      {"header only", [](Bytes& b) { b.resize(7); }},
      {"half a header", [](Bytes& b) { b.resize(4); }},
      {"no bytes", [](Bytes& b) { b.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built afresh for each case, so that one kind of damage does not carry into the next. The
    // undamaged file is padded to 256 bytes, which means a size of 164 is refused by the header's
    // arithmetic and not for lack of data.
    Bytes file = FontFile(65, 25, 10, 3);
    c.damage(file);
    WriteFile("bad.set", file);
    bool failed = false;
    font::LoadFont(1, "bad.set", failed);
    EXPECT_TRUE(failed);
    const font::FontEntry& after = font::Slot(1);
    EXPECT_EQ(after.Size, before.Size);
    EXPECT_EQ(after.FirstChar, before.FirstChar);
    EXPECT_EQ(after.LastChar, before.LastChar);
    EXPECT_EQ(after.Width, before.Width);
    EXPECT_EQ(after.Height, before.Height);
    EXPECT_EQ(after.BytesPerChar, before.BytesPerChar);
    EXPECT_EQ(after.Glyphs, before.Glyphs);
    EXPECT_TRUE(std::equal(glyphs.begin(), glyphs.end(), after.Glyphs));
    // Unchanged heap use shows that a refused load leaves no block of its own behind.
    EXPECT_EQ(rt::HeapUsed(), heap_used);
  }
}

TEST_F(Fonts, AcceptedFileShapes) {
  // Exactly Size bytes (no padding at all), and a font of all 256 codes.
  Bytes exact = FontFile(65, 25, 10, 3);
  // Cuts the padding away: 7 + 26 * 6 = 163 bytes remain, so a load must not insist on whole
  // records.
  exact.resize(163);
  WriteFile("exact.set", exact);
  EXPECT_EQ(Load(1, "exact.set").LastChar, 90);
  WriteFile("all.set", FontFile(0, 255, 8, 8));
  font::FontEntry all = Load(2, "all.set");
  EXPECT_EQ(all.FirstChar, 0);
  EXPECT_EQ(all.LastChar, 255);
}

TEST_F(Fonts, FontsBeyondTheSixteenBitSizeAreRefused) {
  // 256 glyphs of 128 bytes: Size would be 32,775.
  Bytes b = {0x07, 0x80, 255, 0, 128, 8, 128};
  // Makes the file longer than the size it states, so that the refusal cannot come from missing
  // data. As a signed 16-bit number, 0x8007 is negative.
  b.resize(32775 + 128, 0);
  WriteFile("huge.set", b);
  bool failed = false;
  font::LoadFont(1, "huge.set", failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(font::Slot(1).Glyphs, nullptr);
}

TEST_F(Fonts, MissingFileReportsFailedAndChangesNothing) {
  bool failed = false;
  font::LoadFont(1, "absent.set", failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(font::Slot(1).Glyphs, nullptr);
  EXPECT_EQ(font::Slot(1).Size, 0);
  // Cleared again so that the second result is not left over from the first call.
  failed = false;
  font::LoadFont(12, "absent.set", failed);
  EXPECT_TRUE(failed);
}

TEST_F(Fonts, AConsistentFontTooLargeForTheHeapIsLibraryError8) {
  WriteFile("big.set", FontFile(0, 255, 16, 16));  // 8,192 glyph bytes
  ExpectLibraryError(8, [] {
    // The budget counts from what is already in use, leaving 8,000 bytes for a font whose glyphs
    // alone take 8,192.
    rt::SetHeapBudget(rt::HeapUsed() + 8000);
    bool failed = false;
    font::LoadFont(1, "big.set", failed);
  });
  // The font file is opened before the heap turns out to be too small, so it has to be closed even
  // though the program ends in an error.
  EXPECT_EQ(font::Fonts().FileMode, font::FileState::Closed);
}

TEST_F(Fonts, AFontThatHoldsTheSpaceNeedsNoRoomForABlankGlyph) {
  // Size 3,807 (95 glyphs of 40 bytes); the heap's largest block is one byte more, so the font
  // fits by the Size rule. Its codes outside it draw its space, so no blank glyph is reserved.
  WriteFile("text.set", FontFile(32, 94, 10, 20));
  // Leaves 3,808 bytes. The 95 glyphs take 3,800 and the block keeps 7 more, 3,807 in all; a blank
  // glyph would raise the need to 3,840 and not fit.
  rt::SetHeapBudget(rt::HeapUsed() + 7 + 95 * 40 + 1);
  font::FontEntry e = Load(1, "text.set");
  EXPECT_EQ(e.BlockSize, 95 * 40 + 7);
  font::ReleaseGlyphBlock(e);

  // Without the space the font draws the codes outside it with a blank glyph of its own, which
  // needs its 40 bytes: in the same heap that is too much.
  WriteFile("caps.set", FontFile(33, 94, 10, 20));
  ExpectLibraryError(8, [] {
    rt::SetHeapBudget(rt::HeapUsed() + 7 + 95 * 40 + 1);
    bool failed = false;
    font::LoadFont(1, "caps.set", failed);
  });
}

TEST_F(Fonts, LoadingHandsTheSlotsOldBlockToTheCaller) {
  WriteFile("a.set", FontFile(32, 94, 10, 20));
  font::FontEntry first = Load(1, "a.set");
  // Works as the cost of one font because nothing else is on the heap at this point. After the
  // second load the use is exactly double, and the copy in first is the only remaining way to
  // release the older block.
  const std::size_t one_font = rt::HeapUsed();
  font::FontEntry second = Load(1, "a.set");
  EXPECT_NE(second.Glyphs, first.Glyphs);
  EXPECT_EQ(rt::HeapUsed(), 2 * one_font);  // the first block is still there, for the caller
  font::ReleaseGlyphBlock(first);
  EXPECT_EQ(rt::HeapUsed(), one_font);
}

// ---- SelectFont and GlyphOffset ----

TEST_F(Fonts, CodesOutsideTheFontDrawTheSpace) {
  WriteFile("text.set", FontFile(32, 94, 10, 20));  // 32..126, 40 bytes a glyph
  Load(1, "text.set");
  // Loading fills a slot only; selecting is what builds the offsets for all 256 codes. An offset
  // is the code less the first code, times the bytes a glyph: 65 gives 33 * 40 = 1,320. Codes
  // outside the range get the offset of the space, which is 0 here.
  font::SelectFont(1);
  const auto& c = font::CurrentFont();
  EXPECT_EQ(c.RowBytes, 2);
  EXPECT_EQ(c.GlyphOffset[32], 0);
  EXPECT_EQ(c.GlyphOffset[65], 33 * 40);
  EXPECT_EQ(c.GlyphOffset[126], 94 * 40);
  for (int code : {0, 31, 127, 200, 255}) EXPECT_EQ(c.GlyphOffset[code], 0) << code;
  EXPECT_EQ(c.FontKind, 1);
  EXPECT_EQ(c.CurrentSlot, 1);
}

TEST_F(Fonts, WithoutASpaceCodesOutsideTheFontDrawABlankGlyphInsideTheBlock) {
  WriteFile("caps.set", FontFile(65, 25, 10, 3));
  Load(2, "caps.set");
  font::SelectFont(2);
  const auto& c = font::CurrentFont();
  const font::FontEntry& e = font::Slot(2);
  // Code 32 lies below the font's first code, 65, so its offset is that of the blank glyph. The 26
  // glyphs fill bytes 0 to 155, and the blank must start at 156 or later and end within BlockSize.
  const uint16_t blank = c.GlyphOffset[32];
  for (int code : {0, 64, 91, 255}) EXPECT_EQ(c.GlyphOffset[code], blank) << code;
  EXPECT_EQ(c.GlyphOffset[65], 0);
  ASSERT_GE(blank, e.Size - 7);  // after the data
  ASSERT_LE(blank + e.BytesPerChar, e.BlockSize);
  for (int i = 0; i < e.BytesPerChar; ++i) EXPECT_EQ(e.Glyphs[blank + i], 0);
}

TEST_F(Fonts, AStaticTableWithoutASpaceUsesItsGlyph0) {
  static const uint8_t kCells[16] = {0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF,
                                     0x18, 0xFF, 0xFF, 0x18, 0xE7, 0,    0,    0xE7};
  font::FontEntry& e = font::Slot(3);
  // The fields go in the order Size, LastChar, FirstChar, Width, Height, BytesPerChar, Glyphs,
  // BlockSize, with the last code ahead of the first. Size and BlockSize are 0 because the bytes
  // are a static table and not a heap block, so there is no spare room for a blank glyph.
  e = font::FontEntry{0, 3, 0, 8, 4, 4, const_cast<uint8_t*>(kCells), 0};
  font::SelectFont(3);
  const auto& c = font::CurrentFont();
  EXPECT_EQ(c.GlyphOffset[2], 8);
  EXPECT_EQ(c.GlyphOffset[4], 0);
  EXPECT_EQ(c.GlyphOffset[255], 0);
  // With Size 0 the extent has to come from the codes: 4 glyphs of 4 bytes.
  EXPECT_EQ(c.GlyphBytes, 16u);
}

TEST_F(Fonts, SelectingAnEmptyOrUnknownSlotIsLibraryError6) {
  // Slots 1 and 10 have had nothing loaded and -1 lies outside the table; all of them must end in
  // the same error.
  for (int16_t slot : {int16_t(1), int16_t(10), int16_t(11), int16_t(-1)}) {
    SCOPED_TRACE(slot);
    ExpectLibraryError(6, [slot] { font::SelectFont(slot); });
  }
}

// ---- The system font ----

TEST_F(Fonts, SystemFontFillsSlot0) {
  Bytes file = FontFile(0, 255, 8, 8);
  WriteFile("8x8font.SET", file);
  font::LoadSystemFont();
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 7, font::Fonts().SystemFont.Header));
  // The glyphs end at 7 + 256 * 8 = 2055; the padding after them is not part of the comparison.
  EXPECT_TRUE(std::equal(file.begin() + 7, file.begin() + 2055, font::Fonts().SystemFont.Glyphs));
  EXPECT_EQ(font::Fonts().FileMode, font::FileState::Closed);

  font::Slot(5).Width = 9;  // left over from before: the table starts afresh
  // Points slot 0 at the system font's own storage instead of copying it, empties the other slots
  // and leaves slot 0 selected. FontKind is then 2, where a font loaded from a file gives 1.
  font::InitFontTable();
  const font::FontEntry& zero = font::Slot(0);
  EXPECT_EQ(zero.FirstChar, 0);
  EXPECT_EQ(zero.LastChar, 255);
  EXPECT_EQ(zero.Width, 8);
  EXPECT_EQ(zero.Height, 8);
  EXPECT_EQ(zero.BytesPerChar, 8);
  EXPECT_EQ(zero.Size, 0);
  EXPECT_EQ(zero.Glyphs, font::Fonts().SystemFont.Glyphs);
  for (int slot = 1; slot < font::kSlots; ++slot) {
    EXPECT_EQ(font::Slot(slot).Glyphs, nullptr);
    EXPECT_EQ(font::Slot(slot).Width, 0);
  }
  const auto& c = font::CurrentFont();
  EXPECT_EQ(c.CurrentSlot, 0);
  EXPECT_EQ(c.FontKind, 2);
  EXPECT_EQ(c.GlyphOffset[0xC9], 0xC9 * 8);
}

TEST_F(Fonts, SystemFontMissingOrOfAnotherShapeIsLibraryError1) {
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"8 x 8 from code 1", FontFile(1, 254, 8, 8)},
      {"128 glyphs", FontFile(0, 127, 8, 8)},
      {"6 pixels wide", FontFile(0, 255, 6, 8)},
      {"16 x 8, which would fill 4096 bytes", FontFile(0, 255, 16, 8)},
      {"inconsistent",
       [] {
         Bytes b = FontFile(0, 255, 8, 8);
         b[6] = 9;
         return b;
       }()},
      {"truncated",
       [] {
         Bytes b = FontFile(0, 255, 8, 8);
         b.resize(2000);
         return b;
       }()},
  };
  ExpectLibraryError(1, [] { font::LoadSystemFont(); });  // no file at all
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("8x8font.SET", c.file);
    // Each case runs on a fresh run-time. The 6-pixel font is as long as a proper one, 2,055 bytes
    // before padding, so only its width gives it away.
    ExpectLibraryError(1, [] { font::LoadSystemFont(); });
    EXPECT_EQ(font::Fonts().FileMode, font::FileState::Closed);
    // Shows that the file is checked before anything is stored: a refused font leaves no glyph
    // bytes behind, not even the first part of a truncated one.
    for (uint8_t b : font::Fonts().SystemFont.Glyphs) ASSERT_EQ(b, 0);
  }
}

TEST_F(Fonts, TheBundledFontsAreAccepted) {
  // The test binary's own folder holds copies of the fonts that come with the system.
  fs::current_path(old_dir);
  // Both files are needed; without them the test is skipped, not failed. TearDown still removes
  // the scratch folder by its saved path.
  if (!fs::exists("8x8font.SET") || !fs::exists("normal.set")) GTEST_SKIP() << "no bundled fonts";
  font::LoadSystemFont();
  font::InitFontTable();
  EXPECT_EQ(font::Slot(0).LastChar, 255);
  font::FontEntry normal = Load(1, "normal.set");
  EXPECT_EQ(normal.FirstChar, 32);
  EXPECT_EQ(normal.LastChar, 126);
  EXPECT_EQ(normal.Width, 10);
  EXPECT_EQ(normal.Height, 20);
}

// ---- The file layer ----

TEST_F(Fonts, ReadingFetchesARecordOnlyWhenABytesIsNeeded) {
  Bytes file(256);
  for (int i = 0; i < 256; ++i) file[i] = uint8_t(i);
  WriteFile("r.bin", file);
  font::FontState& f = font::Fonts();
  bool failed = true;
  font::OpenFontFile("r.bin", false, failed);
  ASSERT_FALSE(failed);
  // A position of 128 means the buffer is used up, so opening for reading fetches nothing and the
  // first byte asked for brings in the first record.
  EXPECT_EQ(f.BufferPos, 128);
  // Counts of zero or less must return without touching the target, which is why a null pointer
  // can be passed here.
  font::ReadFontBytes(0, nullptr);
  font::ReadFontBytes(-5, nullptr);
  EXPECT_EQ(f.BufferPos, 128);  // no record read
  uint8_t got[130]{};
  font::ReadFontBytes(128, got);
  // Taking exactly 128 bytes leaves the position at the end. The second record is fetched only by
  // the next read, which then stands at 2.
  EXPECT_EQ(f.BufferPos, 128);
  EXPECT_EQ(got[127], 127);
  font::ReadFontBytes(2, got);
  EXPECT_EQ(f.BufferPos, 2);
  EXPECT_EQ(got[0], 128);
  EXPECT_EQ(got[1], 129);
  EXPECT_TRUE(font::CloseFontFile(false));
}

TEST_F(Fonts, WritingSendsARecordOnlyWhenThe129thByteArrives) {
  font::FontState& f = font::Fonts();
  bool failed = true;
  font::OpenFontFile("w.bin", true, failed);
  ASSERT_FALSE(failed);
  // When writing, the position counts the bytes waiting in the buffer, so it starts at 0, where
  // reading starts at 128.
  EXPECT_EQ(f.BufferPos, 0);
  Bytes data(128, 0x5A);
  font::WriteFontBytes(128, data.data());
  EXPECT_EQ(f.BufferPos, 128);
  font::WriteFontBytes(1, data.data());
  EXPECT_EQ(f.BufferPos, 1);
  // Closing with true sends the unfinished record. That record holds one byte, and the rest must
  // be zeros even though the buffer was full of 0x5A from the record before.
  EXPECT_TRUE(font::CloseFontFile(true));
  Bytes out = ReadFile("w.bin");
  ASSERT_EQ(out.size(), 256u);
  EXPECT_EQ(out[128], 0x5A);
  EXPECT_EQ(out[129], 0);
}

TEST_F(Fonts, AnOpenFailureIsReported) {
  bool failed = false;
  font::OpenFontFile("absent.bin", false, failed);
  EXPECT_TRUE(failed);
  failed = false;
  font::OpenFontFile("", true, failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(font::Fonts().FileMode, font::FileState::Closed);
}

// ---- Glyph blocks ----

TEST_F(Fonts, GlyphBlocksComeFromTheHeapWithRoomForTheBlankGlyph) {
  uint16_t bytes = 0;
  // The first argument is a font's Size, header included, so the block is for 160 glyph bytes plus
  // 40 for a blank glyph. The actual length comes back in bytes, and the entry needs it as its
  // BlockSize.
  uint8_t* block = font::AllocateGlyphBlock(7 + 4 * 40, 40, bytes);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(bytes, 4 * 40 + 40);
  EXPECT_EQ(rt::HeapUsed(), bytes);
  font::FontEntry e{7 + 4 * 40, 3, 0, 10, 20, 40, block, bytes};
  font::ReleaseGlyphBlock(e);
  EXPECT_EQ(e.Glyphs, nullptr);
  EXPECT_EQ(rt::HeapUsed(), 0u);

  // Small glyphs keep the seven spare bytes a block of Size bytes has.
  block = font::AllocateGlyphBlock(7 + 4, 1, bytes);
  EXPECT_EQ(bytes, 4 + 7);

  rt::SetHeapBudget(rt::HeapUsed() + 100);
  // The request comes to more than the 100 bytes left. With may_fail the caller gets a null
  // pointer; without it, as in the next check, the program ends with library error 8.
  EXPECT_EQ(font::AllocateGlyphBlock(7 + 200, 8, bytes, /*may_fail=*/true), nullptr);
  ExpectLibraryError(8, [&] {
    rt::SetHeapBudget(100);
    font::AllocateGlyphBlock(7 + 200, 8, bytes);
  });
}

}  // namespace

// ---- The one-read load and one-write save against the record-by-record layer ----

struct LayerState {
  Bytes buffer;
  int16_t pos;
  // Compares the whole buffer and the position, so stale bytes past the end of the data count as
  // well.
  bool operator==(const LayerState&) const = default;
};

// Takes a copy of the file layer's buffer and position. It must be taken before the next open,
// read or write, since these all work on the one shared buffer.
LayerState Layer() {
  const font::FontState& f = font::Fonts();
  return {Bytes(std::begin(f.FontFileBuffer), std::end(f.FontFileBuffer)), f.BufferPos};
}

// Puts a saved buffer and position back, so that two ways of loading can start from the same
// state.
void SetLayer(const LayerState& s) {
  font::FontState& f = font::Fonts();
  std::copy(s.buffer.begin(), s.buffer.end(), f.FontFileBuffer);
  f.BufferPos = s.pos;
}

struct LoadResult {
  bool failed = true;
  Bytes header;  // FirstChar, LastChar, Width, Height, BytesPerChar, Size
  Bytes glyphs;
  LayerState layer;
  // One comparison covers the outcome, the header, the glyphs and the file layer left behind, so
  // the two loads must agree on failures as well as on successes.
  bool operator==(const LoadResult&) const = default;
};

// Loading as described: the header, then the glyph data, through the 128-byte records.
LoadResult ReferenceLoad(const std::string& name) {
  LoadResult r;
  font::OpenFontFile(name, false, r.failed);
  if (!r.failed) {
    // The length is checked before each read, so a file that is too short is never read past its
    // end.
    const long long length = font::Fonts().File.SizeBytes();
    uint8_t raw[7] = {};
    bool ok = length >= 7;
    if (ok) font::ReadFontBytes(7, raw);
    const auto size = int16_t(raw[0] | (raw[1] << 8));
    ok = ok && font::HeaderConsistent(size, raw[2], raw[3], raw[4], raw[5], raw[6]) &&
         length >= size;
    if (ok) {
      r.glyphs.resize(std::size_t(size - 7));
      font::ReadFontBytes(int16_t(size - 7), r.glyphs.data());
      // Lists the fields as an entry holds them, with the last code worked out as count plus first
      // code. HeaderConsistent has already ruled out a sum above 255, so the byte cannot wrap
      // round.
      r.header = {raw[3], uint8_t(raw[2] + raw[3]), raw[4], raw[5], raw[6], raw[0], raw[1]};
    }
    font::CloseFontFile(false);
    r.failed = !ok;
  }
  r.layer = Layer();
  return r;
}

LoadResult ActualLoad(const std::string& name) {
  LoadResult r;
  font::LoadFont(5, name, r.failed);
  if (!r.failed) {
    const font::FontEntry& e = font::Slot(5);
    // The glyphs must be copied out before the block is released below.
    r.glyphs.assign(e.Glyphs, e.Glyphs + (e.Size - 7));
    r.header = {e.FirstChar, e.LastChar,  e.Width, e.Height, e.BytesPerChar,
                uint8_t(e.Size & 0xFF), uint8_t(e.Size >> 8)};
    // The release works on a copy, then the slot is emptied so that it does not keep a pointer to
    // a freed block. Without this the blocks of the many loads in the pair loop would pile up on
    // the heap, since LoadFont leaves a slot's old block alone.
    font::FontEntry copy = e;
    font::ReleaseGlyphBlock(copy);
    font::Slot(5) = font::FontEntry{};
  }
  r.layer = Layer();
  return r;
}

TEST_F(Fonts, LoadReadsWhatTheRecordByRecordLayerReads) {
  Bytes exact128 = FontFile(0, 10, 8, 11);  // Size 128: one record, no padding
  Bytes exact256 = FontFile(0, 82, 8, 3);   // Size 256: two whole records
  Bytes unpadded = FontFile(32, 94, 10, 20);
  // 3,807 bytes are 29 whole records and 95 bytes, so the last 33 bytes of the buffer stay as the
  // record before left them. The load must reproduce this too.
  unpadded.resize(7 + 95 * 40);  // the last record short
  Bytes truncated = FontFile(32, 94, 10, 20);
  truncated.resize(2000);
  Bytes inconsistent = FontFile(0, 3, 8, 8);
  inconsistent[6] = 9;
  Bytes longer = FontFile(0, 255, 16, 16);
  // The length goes past what a signed 16-bit number holds, while the font's own size is still
  // 8,199. The load must go by the header and ignore what follows.
  longer.resize(longer.size() + 40000, 0xEE);  // more than a font can hold follows it
  const std::vector<std::pair<const char*, Bytes>> files = {
      {"big.set", FontFile(0, 255, 8, 8, 0x55)}, {"exact128.set", exact128},
      {"exact256.set", exact256},                {"unpadded.set", unpadded},
      {"truncated.set", truncated},              {"inconsistent.set", inconsistent},
      {"tiny.set", Bytes{1, 2, 3, 4, 5}},        {"longer.set", longer},
      {"small.set", FontFile(65, 0, 3, 2)}};
  for (const auto& [name, bytes] : files) WriteFile(name, bytes);
  // Each after each, so a short last record lies over what the one before left.
  for (const auto& [before, b1] : files)
    for (const auto& [name, b2] : files) {
      SCOPED_TRACE(std::string(before) + " then " + name);
      // Run only for the buffer it leaves behind. That state is saved, used by the reference load,
      // then restored, so the real load starts from the same bytes and position.
      ReferenceLoad(before);
      const LayerState start = Layer();
      const LoadResult want = ReferenceLoad(name);
      SetLayer(start);
      EXPECT_EQ(ActualLoad(name), want);
    }
  EXPECT_TRUE(ActualLoad("missing.set").failed);
}

TEST_F(Fonts, SaveWritesWhatTheRecordByRecordLayerWrites) {
  for (const Bytes& source : {FontFile(0, 10, 8, 11), FontFile(0, 82, 8, 3),
                              FontFile(32, 94, 10, 20), FontFile(65, 0, 3, 2)}) {
    WriteFile("in.set", source);
    Load(4, "in.set");
    const font::FontEntry& e = font::Slot(4);
    // As described: the header, then the glyphs, a byte at a time into the records.
    bool failed = true;
    font::OpenFontFile("want.set", true, failed);
    ASSERT_FALSE(failed);
    const uint8_t header[7] = {uint8_t(e.Size & 0xFF), uint8_t(e.Size >> 8),
                               uint8_t(e.LastChar - e.FirstChar), e.FirstChar, e.Width, e.Height,
                               e.BytesPerChar};
    font::WriteFontBytes(7, header);
    font::WriteFontBytes(int16_t(e.Size - 7), e.Glyphs);
    ASSERT_TRUE(font::CloseFontFile(true));
    // Taken after the close, which sends the last record, and before SaveFont, which uses the same
    // buffer.
    const LayerState want = Layer();
    font::SaveFont(4, "got.set", failed);
    ASSERT_FALSE(failed);
    EXPECT_EQ(ReadFile("got.set"), ReadFile("want.set"));
    EXPECT_EQ(Layer(), want);
    font::FontEntry loaded = e;
    font::ReleaseGlyphBlock(loaded);
    font::Slot(4) = font::FontEntry{};
  }
}

// ---- SelectFont keeps what it built ----

void ExpectCurrentFontIsBuiltFrom(int16_t slot) {
  const font::CurrentFontState& c = font::CurrentFont();
  // Builds the state from the slot's present entry and compares it field by field with what
  // selection left, so anything kept from an earlier selection that no longer matches the entry is
  // caught.
  const font::CurrentFontState want = font::BuildCurrentFont(slot);
  EXPECT_EQ(c.CurrentSlot, want.CurrentSlot);
  EXPECT_EQ(c.Glyphs, want.Glyphs);
  EXPECT_EQ(Bytes({c.FirstChar, c.LastChar, c.Width, c.Height, c.BytesPerChar, c.RowBytes,
                   c.FontKind}),
            Bytes({want.FirstChar, want.LastChar, want.Width, want.Height, want.BytesPerChar,
                   want.RowBytes, want.FontKind}));
  EXPECT_EQ(c.GlyphBytes, want.GlyphBytes);
  EXPECT_TRUE(std::equal(std::begin(c.GlyphOffset), std::end(c.GlyphOffset),
                         std::begin(want.GlyphOffset)));
}

TEST_F(Fonts, SelectingAgainGivesWhatABuildAfreshGives) {
  // Slots selected in turn, again, and after each kind of change to an entry.
  static uint8_t table[4096];
  font::Slot(2) = font::FontEntry{0, 90, 32, 10, 20, 40, table, 0};
  font::Slot(3) = font::FontEntry{0, 3, 0, 8, 4, 4, table, 0};
  // Codes 65 to 200 are 136 glyphs of 9 bytes, 1,224 of the 2,000 bytes in BlockSize. There is no
  // space among them, so the place of a blank glyph depends on the block, which the changes to
  // BlockSize and BytesPerChar put to the test.
  font::Slot(4) = font::FontEntry{0, 200, 65, 7, 9, 9, table, 2000};
  const std::vector<std::function<void()>> changes = {
      [] {},
      [] { font::Slot(2).FirstChar = 40; },
      [] { font::Slot(2).LastChar = 31; },  // the space falls outside
      [] { font::Slot(3).Glyphs = table + 16; },
      [] { font::Slot(4).BlockSize = 1800; },
      [] { font::Slot(4).BytesPerChar = 3; },
      [] { font::Slot(2).Width = 16; },
      [] { font::CurrentFont() = font::CurrentFontState{}; },  // a caller that dropped it
  };
  for (const auto& change : changes)
    for (int16_t slot : {2, 2, 3, 2, 4, 4, 3, 3}) {
      // A change is repeated before each selection and stays in force for the later ones, so the
      // entries drift further from their first state as the list goes on. The slot order mixes
      // repeats, such as 2, 2, with moves to another slot.
      change();
      font::SelectFont(slot);
      SCOPED_TRACE(slot);
      ExpectCurrentFontIsBuiltFrom(slot);
    }
}

TEST_F(Fonts, SelectingTheCurrentSlotAgainUndoesWhatACallerWroteIntoCurrentFont) {
  static uint8_t table[4096];
  font::Slot(2) = font::FontEntry{0, 90, 32, 10, 20, 40, table, 0};
  const std::vector<std::function<void(font::CurrentFontState&)>> writes = {
      [](font::CurrentFontState& c) { c.Width = 99; },
      [](font::CurrentFontState& c) { c.FirstChar = 0; },
      [](font::CurrentFontState& c) { c.LastChar = 255; },
      [](font::CurrentFontState& c) { c.Height = 1; },
      [](font::CurrentFontState& c) { c.BytesPerChar = 1; },
      [](font::CurrentFontState& c) { c.RowBytes = 7; },
      [](font::CurrentFontState& c) { c.Glyphs = nullptr; },
      [](font::CurrentFontState& c) { c.FontKind = 2; },
      [](font::CurrentFontState& c) { c.CurrentSlot = 5; },
      [](font::CurrentFontState& c) { c.GlyphOffset[65] = 4000; },
  };
  for (std::size_t i = 0; i < writes.size(); ++i) {
    SCOPED_TRACE(i);
    font::SelectFont(2);
    // One field is spoiled at a time, so a selection that skips the rebuild because the slot is
    // the same fails at the index of the field it forgot to compare. The offset of 65, for
    // instance, must return from 4,000 to 33 * 40 = 1,320.
    writes[i](font::CurrentFont());
    font::SelectFont(2);
    ExpectCurrentFontIsBuiltFrom(2);
  }
}

// ---- The format's parser and writer ----

TEST(FontFileBytes, TheParserNamesTheFirstFaultAndTakesTheGlyphsOfAWholeFile) {
  using F = font::FontFileFault;
  const struct {
    const char* what;
    // The small cases can be worked by hand. A size of 9 is 7 + 2, one glyph of two rows; width 9
    // needs 2 bytes a row, so 1 byte a glyph is wrong; a size of 10 promises three glyph bytes
    // where the file holds one.
    Bytes bytes;
    F fault;
  } cases[] = {
      {"whole, padded", FontFile(65, 1, 12, 2), F::None},
      {"whole, no padding", Bytes{9, 0, 0, 65, 8, 2, 2, 0xAA, 0x55}, F::None},
      {"six bytes", Bytes{9, 0, 0, 65, 8, 2}, F::ShortHeader},
      {"width 0 (and more)", Bytes{9, 0, 0, 65, 0, 0, 2}, F::ZeroWidth},
      {"height 0", Bytes{7, 0, 0, 65, 8, 0, 0}, F::ZeroHeight},
      {"codes past 255", Bytes{9, 0, 1, 255, 8, 1, 1, 0, 0}, F::PastCode255},
      {"bytes per glyph", Bytes{9, 0, 0, 65, 9, 1, 1, 0, 0}, F::BytesPerChar},
      {"size", Bytes{20, 0, 0, 65, 8, 1, 1, 0}, F::Size},
      {"negative size", Bytes{0xFF, 0xFF, 0, 65, 8, 1, 1, 0}, F::Size},
      {"shorter than its size", Bytes{10, 0, 2, 65, 8, 1, 1, 0xFF}, F::ShortData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const font::ParsedFontFile p = font::ParseFontFile(c.bytes);
    EXPECT_EQ(p.Fault, c.fault);
    const auto h = p.Header;
    // With fewer than seven bytes there is no full header to judge. Otherwise HeaderConsistent
    // must agree with the parser, and it accepts a file with short data, because that fault lies
    // in the length and not in the header.
    if (c.fault != F::ShortHeader) {
      EXPECT_EQ(font::HeaderConsistent(h.Size, h.Count, h.FirstChar, h.Width, h.Height,
                                       h.BytesPerChar),
                c.fault == F::None || c.fault == F::ShortData);
    }
    if (c.fault != F::None) {
      EXPECT_TRUE(p.Glyphs.empty());
      continue;
    }
    // The glyphs are a view into the input, not a copy, so the file's bytes must outlive the
    // parsed result.
    EXPECT_EQ(p.Glyphs.data(), c.bytes.data() + 7);
    EXPECT_EQ(int(p.Glyphs.size()), h.Size - 7);
  }
}

TEST(FontFileBytes, TheWriterPadsWithZerosToWholeRecordsAndTheParserReadsItBack) {
  // The sizes are 8, 15, 128, 129 and 257, which give files of 128, 128, 128, 256 and 384 bytes:
  // both sides of the first record's end, and just past the second.
  for (const int count : {1, 8, 121, 122, 250}) {  // 1-byte glyphs: Size 8 .. 257
    SCOPED_TRACE(count);
    const Bytes glyphs(std::size_t(count), 0xC3);
    // The writer takes the count as it is stored, one less than the number of glyphs, and a Size
    // without the padding.
    const font::FontFileHeader h{int16_t(7 + count), uint8_t(count - 1), 0, 8, 1, 1};
    const Bytes file = font::SerialiseFontFile(h, glyphs);
    EXPECT_EQ(file.size(), (std::size_t(7 + count) + 127) / 128 * 128);
    EXPECT_TRUE(std::all_of(file.begin() + 7 + count, file.end(), [](uint8_t b) { return b == 0; }));
    const font::ParsedFontFile p = font::ParseFontFile(file);
    ASSERT_EQ(p.Fault, font::FontFileFault::None);
    // Compares contents through a copy, because the parsed glyphs are only a view of the file.
    EXPECT_EQ(Bytes(p.Glyphs.begin(), p.Glyphs.end()), glyphs);
    EXPECT_EQ(p.Header.Count, count - 1);
  }
}
