// The editor's font file as the formats library reads and writes it: written through the font
// library's SaveFont, checked and read from its bytes.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/set.h"
#include "tests/formats/files.h"
#include "tests/support/scratch.h"

namespace {

using formats::Font;
using Bytes = std::vector<uint8_t>;
using formats_test::ReadAll;

// The file SaveSet makes of the font.
Bytes Saved(const Font& f) {
  // The font goes through a real file, so the tests look at the bytes on disk, padding included.
  ts::ScratchDir dir;
  formats::SaveSet(f, dir.File("f.set"));
  return ReadAll(dir.File("f.set"));
}

TEST(SetFile, WritesHeaderGlyphsAndZeroPaddingToWholeRecords) {
  Font f = formats::MakeFont(10, 2, 65, 90);  // 26 glyphs of 4 bytes
  f.SetPixel('A', 0, 0, true);
  f.SetPixel('Z', 9, 1, true);
  const Bytes b = Saved(f);
  // 7 header bytes and 26 * 4 glyph bytes make 111, which rounds up to one 128-byte record.
  ASSERT_EQ(b.size(), 128u);
  // The size comes low byte first and leaves out the padding. The third byte is the last code less
  // the first, 90 - 65 = 25, not the glyph count.
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 7), (Bytes{111, 0, 25, 65, 10, 2, 4}));
  EXPECT_EQ(b[7], 0x80);                 // A: top row, leftmost pixel
  // Z is glyph 25, so its bytes start at 107. Row 1 is its second pair, and x = 9 is the second
  // bit from the left of that pair's last byte.
  EXPECT_EQ(b[7 + 25 * 4 + 3], 0x40);    // Z: bottom row, tenth pixel
  for (std::size_t i = 111; i < b.size(); ++i) EXPECT_EQ(b[i], 0) << "padding byte " << i;
}

TEST(SetFile, LengthIsSizeRoundedUpToRecords) {
  struct Case {
    int glyphs;  // 8 x 1 glyphs of one byte each
    std::size_t length;
  };
  // 7 + 121 fills one record exactly and one more glyph opens a second; 7 + 249 and 7 + 250 do the
  // same at 256.
  for (const Case c : {Case{121, 128}, Case{122, 256}, Case{249, 256}, Case{250, 384}}) {
    SCOPED_TRACE(c.glyphs);
    EXPECT_EQ(Saved(formats::MakeFont(8, 1, 0, c.glyphs - 1)).size(), c.length);
  }
}

TEST(SetFile, ReadGivesBackWhatWasWritten) {
  Font f = formats::MakeFont(12, 3, 32, 126);
  // Neighbouring codes get different pixels, and columns 8 to 11 use the second byte of a row, so
  // shifted glyphs or swapped bytes would show.
  for (int code = 32; code <= 126; ++code) f.SetPixel(code, code % 12, code % 3, true);
  ts::ScratchDir dir;
  formats::SaveSet(f, dir.File("x.set"));
  for (const Font& g : {formats::ReadSet(ReadAll(dir.File("x.set")), "x.set"),
                        formats::LoadSet(dir.File("x.set"))}) {
    EXPECT_EQ(g.Width, 12);
    EXPECT_EQ(g.Height, 3);
    EXPECT_EQ(g.First, 32);
    EXPECT_EQ(g.Last, 126);
    EXPECT_EQ(g.Glyphs, f.Glyphs);
  }
}

struct BadSet {
  const char* what;
  Bytes bytes;
  // Where the error must point: the field at fault, or the length of the data when it ends too
  // soon.
  long offset;
  const char* message;
};

TEST(SetFile, DamagedFilesAreRefusedWithTheByteOffset) {
  // The other fields agree with each other, so the fault named is the one met: a 9x1 glyph makes 7
  // + 2 = 9 bytes, and only its bytes-per-glyph field is wrong.
  const BadSet cases[] = {
      {"shorter than the header", {9, 0, 0}, 3, "inside the 7-byte header"},
      {"size field lies", {20, 0, 0, 65, 8, 1, 1, 0xFF}, 0, "size field is 20"},
      {"bytes per glyph wrong", {9, 0, 0, 65, 9, 1, 1, 0xFF, 0x80}, 6, "a 9x1 glyph takes 2"},
      {"width 0", {8, 0, 0, 65, 0, 1, 0, 0}, 4, "width is 0"},
      {"height 0", {7, 0, 0, 65, 8, 0, 0}, 5, "height is 0"},
      {"codes past 255", {9, 0, 1, 255, 8, 1, 1, 0, 0}, 2, "run past code 255"},
      {"file ends early", {10, 0, 2, 65, 8, 1, 1, 0xFF}, 8, "ends after 8 of 10 bytes"},
  };
  for (const BadSet& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      formats::ReadSet(c.bytes, "bad.set");
      ADD_FAILURE() << "read without complaint";
    } catch (const formats::Error& e) {
      EXPECT_TRUE(e.is_offset);
      EXPECT_EQ(e.where, c.offset) << e.what();
      EXPECT_NE(e.what_wrong.find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(SetFile, FontsTheEditorCannotHoldAreNamedAndNotWritten) {
  struct Case {
    Font font;
    const char* reason;
  };
  // Each font breaks one limit. In the fourth, 255 glyphs of 2 * 100 bytes and the header make
  // 51007, though each glyph's 200 bytes still fit a byte.
  const Case cases[] = {
      {formats::MakeFont(256, 1, 0, 0), "256 pixels wide"},
      {formats::MakeFont(8, 256, 0, 0), "256 pixels high"},
      {formats::MakeFont(64, 32, 0, 0), "a glyph takes 256 bytes"},
      {formats::MakeFont(16, 100, 0, 254), "the font takes 51007 bytes"},
      {formats::MakeFont(8, 8, 5, 4), "no glyphs"},
      {formats::MakeFont(8, 8, 250, 256), "outside 0..255"},
  };
  ts::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_NE(formats::WhyNotHoldable(c.font).find(c.reason), std::string::npos)
        << formats::WhyNotHoldable(c.font);
    EXPECT_THROW(formats::SaveSet(c.font, dir.File("no.set")), formats::Error);
    // A refusal must come before the file is created.
    EXPECT_FALSE(std::filesystem::exists(dir.File("no.set")));
  }
  // An empty reason means the font can be held; 255 is the widest a one-byte field can state.
  EXPECT_EQ(formats::WhyNotHoldable(formats::MakeFont(255, 1, 0, 0)), "");
}

}  // namespace
