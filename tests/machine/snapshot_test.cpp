/*
 * Checks the files made from a machine's screen: bitmap pictures as PBM and PNG, and the text
 * screen as UTF-8. The tests write straight into the machine's graphics or text memory, save a
 * picture in a scratch directory and decode the result, PBM by hand and PNG through libpng. The
 * bitmap tests run for both screen sizes, as the memory layout differs between them. The rest
 * covers refused targets and failed writes, which must leave the directory as it was.
 */
#include "console/machine/snapshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "runtime/cp865.h"
#include "tests/support/scratch.h"
#include "console/machine/bitrows.h"

namespace {

using machine::Config;
using machine::FarPtr;
using machine::Machine;
using machine::Variant;
using ts::ReadAll;
using ts::ScratchDir;

Config Wide() {
  return Config{};
}
Config Narrow() {
  return Config{Variant::Narrow560x256, true, false, false};
}

// The offset is strip * stride + row * 2, plus 1 for the left eight pixels or 0 for the right
// eight, with rows counted from the top.
void SetBitmapByte(Machine& m, uint16_t offset, uint8_t value) {
  m.Mem().Byte(FarPtr{m.GraphicsSegment(), offset}) = value;
}

// The rectangle of a P4 picture whose top-left pixel is (x0, y0) (y from the top), as rows of
// '#' (set) and '.' (clear).
std::string PbmCorner(const std::string& pbm, int width, int x0, int y0, int cols, int rows) {
  // The header is two lines, "P4" and the size, so the pixels start just after the second line
  // break.
  const std::size_t header = pbm.find('\n', pbm.find('\n') + 1) + 1;
  const int row_bytes = machine::RowBytesFor(width);
  std::string out;
  for (int y = y0; y < y0 + rows; ++y) {
    for (int x = x0; x < x0 + cols; ++x) {
      // at() throws when the file is shorter than the rectangle needs, where [] would read past
      // the end.
      auto byte = static_cast<uint8_t>(pbm.at(header + std::size_t(y * row_bytes + x / 8)));
      out += (byte & machine::PixelBit(x)) != 0 ? '#' : '.';
    }
    out += '\n';
  }
  return out;
}

// The screen is stored in strips 16 pixels wide, two bytes a row, and the stride is the distance
// in bytes between strips. 344 rows fill 688 of the 704 bytes; 256 rows fill all 512.
struct VariantCase {
  const char* name;
  Config config;
  int width, height, stride;
};
const VariantCase kVariants[] = {{"720x344", Wide(), 720, 344, 704},
                                 {"560x256", Narrow(), 560, 256, 512}};

TEST(Snapshot, PbmShowsPixelZeroZeroAtTheBottomLeft) {
  for (const auto& v : kVariants) {
    SCOPED_TRACE(v.name);
    ScratchDir dir;
    Machine m(v.config);
    // Left bytes of strip 0 in the three bottom rows.
    const int bottom = v.height - 1;
    // With 344 rows bottom is 343, so the three bytes lie at offsets 683, 685 and 687.
    SetBitmapByte(m, uint16_t((bottom - 2) * 2 + 1), 0x80);
    SetBitmapByte(m, uint16_t((bottom - 1) * 2 + 1), 0xC0);
    SetBitmapByte(m, uint16_t(bottom * 2 + 1), 0xFF);
    const std::string file = dir.File("p.pbm");
    std::string error;
    ASSERT_TRUE(machine::WritePbm(m, file, &error)) << error;
    const std::string pbm = ReadAll(file);
    const std::string header =
        "P4\n" + std::to_string(v.width) + " " + std::to_string(v.height) + "\n";
    EXPECT_EQ(pbm.substr(0, header.size()), header);
    // Rows are packed without padding: 720 / 8 * 344 is 30960 bytes after the header.
    EXPECT_EQ(pbm.size(), header.size() + std::size_t(v.width / 8 * v.height));
    // Four rows and nine columns take in one untouched row above and one pixel of the right half,
    // so a byte landing in the wrong place shows.
    EXPECT_EQ(PbmCorner(pbm, v.width, 0, v.height - 4, 9, 4),
              ".........\n"
              "#........\n"
              "##.......\n"
              "########.\n");
  }
}

TEST(Snapshot, PbmDecodesTheRightByteOfAStripAndTheLastStrip) {
  for (const auto& v : kVariants) {
    SCOPED_TRACE(v.name);
    ScratchDir dir;
    Machine m(v.config);
    // 720 / 16 - 1 is strip 44, and 560 / 16 - 1 is strip 34.
    const int last_strip = v.width / 16 - 1;
    SetBitmapByte(m, uint16_t(v.stride + 0), 0x81);               // strip 1, top row, right half
    SetBitmapByte(m, uint16_t(last_strip * v.stride + 1), 0x01);  // last strip, left half
    SetBitmapByte(m, uint16_t(last_strip * v.stride + 0), 0x01);  // the top-right pixel
    const std::string file = dir.File("p.pbm");
    ASSERT_TRUE(machine::WritePbm(m, file));
    const std::string pbm = ReadAll(file);
    // Strip 1 starts at x 16 and its right half at x 24, so the outer bits of 0x81 appear in
    // columns 8 and 15 of this cut.
    EXPECT_EQ(PbmCorner(pbm, v.width, 16, 0, 16, 2),
              "........#......#\n"
              "................\n");
    EXPECT_EQ(PbmCorner(pbm, v.width, v.width - 16, 0, 16, 1), ".......#.......#\n");
  }
}

TEST(Snapshot, PngIsGreyWithOnePixelPerMachinePixel) {
  for (const auto& v : kVariants) {
    SCOPED_TRACE(v.name);
    ScratchDir dir;
    Machine m(v.config);
    // The stride skips strip 0, 3 * 2 goes down to row 3 and 1 picks the left half; 0x20 is the
    // third bit from the left, so x is 16 + 2.
    SetBitmapByte(m, uint16_t(v.stride + 3 * 2 + 1), 0x20);  // pixel x 18, row 3 from the top
    // The upper-case ending also checks that the picture type is found in any case.
    const std::string file = dir.File("p.PNG");
    std::string error;
    ASSERT_TRUE(machine::WriteSnapshot(m, file, &error)) << error;

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str())) << image.message;
    EXPECT_EQ(int(image.width), v.width);
    EXPECT_EQ(int(image.height), v.height);
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    auto at = [&](int x, int y) { return pixels[std::size_t(y * v.width + x)]; };
    EXPECT_EQ(at(18, 3), machine::kLitGrey);
    EXPECT_EQ(at(17, 3), machine::kGroundGrey);
    EXPECT_EQ(at(18, 4), machine::kGroundGrey);
    // Exactly one lit pixel in the whole picture rules out strays that the three samples would
    // miss.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), machine::kLitGrey), 1);
  }
}

TEST(Snapshot, TextRowsAreUtf8WithTrailingBlanksCut) {
  ScratchDir dir;
  Machine m(Wide());
  auto put = [&](int column, int row, std::string_view cp865) {
    FarPtr at = m.TextRowAddress(row);
    for (char ch : cp865) {
      // Each cell is a word with the character in the low byte and the attribute 07 in the high
      // one. The cast to uint8_t matters where char is signed: ø (9B) would otherwise widen to
      // FF9B and overwrite the attribute.
      m.Mem().SetWord(FarPtr{at.Segment, uint16_t(at.Offset + 2 * column++)},
                      uint16_t(0x0700 | static_cast<uint8_t>(ch)));
    }
  };
  put(0, 0, "Prøve  "_cp);
  put(77, 24, "x y"_cp);
  const std::string file = dir.File("screen.txt");
  ASSERT_TRUE(machine::WriteSnapshot(m, file));
  const std::string text = ReadAll(file);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
  // Eight bytes, as ø takes two in UTF-8; the second line break is the empty row 1.
  EXPECT_EQ(text.substr(0, 8), "Prøve\n\n");
  // The last row fills columns 77 to 79. Its leading blanks are kept, so it is 77 + 3 characters
  // and a line break, 81 bytes.
  EXPECT_EQ(text.substr(text.size() - 81), std::string(77, ' ') + "x y\n");
}

TEST(Snapshot, RefusesWhatItCannotWriteAndLeavesNothingBehind) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "folder.png");
  Machine m(Wide());
  struct Case {
    std::string path;
    const char* message_part;
  } cases[] = {
      {dir.File("screen.gif"), "unknown picture type"},
      {dir.File("screen"), "unknown picture type"},
      {dir.File("missing/screen.png"), "missing/screen.png"},
      {dir.File("folder.png"), "is a folder"},
      {"", "no file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_FALSE(machine::WriteSnapshot(m, c.path, &error));
    EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
    // The check a runner makes before its run refuses the same, with the same words.
    std::string check_error;
    EXPECT_FALSE(machine::CheckSnapshotTarget(c.path, &check_error));
    EXPECT_EQ(check_error, error);
  }
  EXPECT_TRUE(machine::CheckSnapshotTarget(dir.File("new.PNG")));
  // Only the folder made above is left: the refused writes left no partial file, and the
  // successful check did not create new.PNG.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"folder.png"});
}

// A write that fails half-way (the file-size limit of the process is hit) keeps the old file.
TEST(Snapshot, AFailedWriteKeepsTheOldFile) {
  for (const char* name : {"screen.pbm", "screen.png", "screen.txt"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    const std::string file = dir.File(name);
    { std::ofstream(file) << "old"; }
    // 0640 differs from 0644, a common mode for new files, so the check at the end can tell kept
    // bits from fresh ones.
    std::filesystem::permissions(file, std::filesystem::perms(0640));
    Machine m(Wide());

    std::string error;
    bool written;
    {
      // Ten bytes is less than any of the three pictures needs; even a blank text screen has 25
      // line breaks. The limit lasts only to the end of this block, so the second write below can
      // succeed.
      ts::FileSizeLimit limit(10);
      written = machine::WriteSnapshot(m, file, &error);
    }
    EXPECT_FALSE(written);
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_EQ(ReadAll(file), "old");
    // Nothing but the old file may remain, so a half-written picture under another name would fail
    // here.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{name});

    // Written for real, the new picture takes the old file's place and permission bits.
    ASSERT_TRUE(machine::WriteSnapshot(m, file, &error)) << error;
    EXPECT_NE(ReadAll(file), "old");
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0640));
  }
}

TEST(Snapshot, WritePngGrayChecksThePictureSize) {
  ScratchDir dir;
  const std::vector<uint8_t> pixels(6, machine::kLitGrey);
  std::string error;
  // Six pixels do not make 4 x 2, and 0 x 0 is refused although its empty pixel list has the
  // matching size; 3 x 2 fits.
  EXPECT_FALSE(machine::WritePngGray(dir.File("a.png"), 4, 2, pixels, &error));
  EXPECT_FALSE(machine::WritePngGray(dir.File("a.png"), 0, 0, {}, &error));
  EXPECT_TRUE(machine::WritePngGray(dir.File("a.png"), 3, 2, pixels, &error)) << error;
  EXPECT_EQ(ReadAll(dir.File("a.png")).substr(1, 3), "PNG");
}

TEST(Snapshot, PrintsOnlyTheNonBlankRows) {
  Machine m(Wide());
  // Two bytes on from the row's start is column 1, so column 0 stays blank and must show as a
  // leading blank in the output.
  m.Mem().SetWord(FarPtr{m.TextRowAddress(2).Segment, uint16_t(m.TextRowAddress(2).Offset + 2)},
                  0x0700 | 0x9B);  // ø in column 1
  m.Mem().SetWord(m.TextRowAddress(20), 0x0741);
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  machine::PrintNonBlankRows(m, out);
  // Going back to the start is also what allows the same stream to switch from writing to reading.
  std::rewind(out);
  char buf[256]{};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, out);
  std::fclose(out);
  // Row 20 follows row 2 directly, as the blank rows between them leave no empty lines.
  EXPECT_EQ(std::string(buf, n), " ø\nA\n");
}

}  // namespace
