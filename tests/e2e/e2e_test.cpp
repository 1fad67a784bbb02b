// End-to-end runs of the editor: fontedit-headless with key scripts in scratch folders, checked
// by the saved files' bytes, the screen and the exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <png.h>

#include "runtime/cp865.h"
#include "tests/e2e/editor_run.h"

namespace fs = std::filesystem;

namespace {

using e2e::Folder;
using e2e::Outcome;
using e2e::ReadBytes;
using e2e::ReadPbm;
using e2e::Screen;
using e2e::ScreenShows;

constexpr int kNormalWidth = 10, kNormalHeight = 20;

// The glyph of `code` in a 10 x 20 font file with FirstChar 32, as rows of '#' and '.'.
std::vector<std::string> Glyph10x20(const std::vector<uint8_t>& file, int code) {
  std::vector<std::string> rows;
  size_t base = 7 + size_t(code - 32) * 40;
  for (int r = 0; r < kNormalHeight; ++r) {
    std::string row;
    for (int c = 0; c < kNormalWidth; ++c)
      row += (file[base + size_t(r * 2 + c / 8)] >> (7 - c % 8)) & 1 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(EndToEnd, OneEditingRunTogglesOnePixelAndSavesTheFileByteForByte) {
  Folder f;
  std::vector<uint8_t> before = ReadBytes(f / "normal.set");
  Outcome r = f.Editor("rt<Enter><Esc>fgfa");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<uint8_t> after = ReadBytes(f / "normal.set");
  ASSERT_EQ(after.size(), before.size());
  // The cursor starts in the middle of the first character (the space, code 32): column 5,
  // row 10 from the bottom, so glyph row 10 from the top, bit 4 of its first byte.
  std::vector<uint8_t> expected = before;
  expected[7 + 10 * 2] ^= 0x08;
  EXPECT_EQ(after, expected);
}

TEST(EndToEnd, FontNamedWithoutExtensionIsLoadedEditedAndSavedUnderItsName) {
  Folder f;
  // Two 8 x 8 glyphs, codes 65 and 66; Size 7 + 16 = 23.
  const std::vector<uint8_t> small = {23,   0,    1,    65,   8,    8,    8,     //
                                      0x18, 0x24, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x00,  // A
                                      0x7C, 0x42, 0x7C, 0x42, 0x42, 0x42, 0x7C, 0x00}; // B
  std::vector<uint8_t> record = small;
  record.resize(128, 0);
  std::ofstream(f / "lille.set", std::ios::binary)
      .write(reinterpret_cast<const char*>(record.data()), 128);
  std::vector<uint8_t> normal = ReadBytes(f / "normal.set");
  Outcome r = f.Editor("fn<C-Y>lille<Enter>h<shot lille.pbm>rt<Enter><Esc>fgfa");
  EXPECT_EQ(r.status, 0) << r.out;
  // The editor shows the first character of the font loaded, under the name typed.
  EXPECT_TRUE(ScreenShows(f / "lille.pbm", "lille "));
  EXPECT_TRUE(ScreenShows(f / "lille.pbm", "Bits:    8 x   8"));
  EXPECT_TRUE(ScreenShows(f / "lille.pbm", "Ascii:  65"));
  // The cursor starts at column 4, row 4 from the bottom: glyph row 4 from the top, bit 4.
  std::vector<uint8_t> expected = small;
  expected[7 + 4] ^= 0x10;
  std::vector<uint8_t> after = ReadBytes(f / "lille.set");
  ASSERT_EQ(after.size(), 128u);
  EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 23), expected);
  EXPECT_EQ(ReadBytes(f / "normal.set"), normal);
}

TEST(EndToEnd, NewEightByEightFontOfCodes32To127IsSavedAs896Bytes) {
  Folder f;
  Outcome r = f.Editor("ff<C-Y>ny8x8<Enter><C-Y>8<Enter><C-Y>8<Enter><C-Y>32<Enter><C-Y>127<Enter>"
                   "<Enter><shot new.pbm>fgfa");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<uint8_t> file = ReadBytes(f / "ny8x8.set");
  ASSERT_EQ(file.size(), 896u);
  std::vector<uint8_t> header(file.begin(), file.begin() + 7);
  EXPECT_EQ(header, (std::vector<uint8_t>{0x07, 0x03, 95, 32, 8, 8, 8}));  // Size 775
  for (size_t i = 7; i < file.size(); ++i) ASSERT_EQ(file[i], 0) << i;
  // The info window shows the new name and size, the first character is code 32. The name is
  // shorter than "normal" before it and keeps no tail of it.
  EXPECT_TRUE(ScreenShows(f / "new.pbm", "ny8x8 "));
  EXPECT_TRUE(ScreenShows(f / "new.pbm", "Bits:    8 x   8"));
  EXPECT_TRUE(ScreenShows(f / "new.pbm", "Ascii:  32"));
}

TEST(EndToEnd, CopyThenNextCharacterThenPasteMakesThemEqual) {
  Folder f;
  std::vector<uint8_t> before = ReadBytes(f / "normal.set");
  Outcome r = f.Editor("ttB<Enter>rk+rpfgfa");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<uint8_t> after = ReadBytes(f / "normal.set");
  EXPECT_EQ(Glyph10x20(after, 'C'), Glyph10x20(before, 'B'));
  EXPECT_NE(Glyph10x20(before, 'C'), Glyph10x20(before, 'B'));
  for (int code = 32; code <= 126; ++code) {
    if (code == 'C') continue;
    EXPECT_EQ(Glyph10x20(after, code), Glyph10x20(before, code)) << code;
  }
}

TEST(EndToEnd, SampleWindowShowsTheSampleTextInTheFont) {
  Folder f;
  Outcome r = f.Editor("pu<shot sample.pbm><Esc>pu<Enter><shot after.pbm>fa");
  EXPECT_EQ(r.status, 0) << r.out;
  Screen s = ReadPbm(f / "sample.pbm");
  std::vector<uint8_t> font = ReadBytes(f / "normal.set");
  // World (8, 8) of the framed window lands at pixel (8, 108) from the bottom: 1 for the frame
  // plus 8 * 717 / 719 = 7 across, 1 plus 8 * 34 / 36 = 7 up. The text starts with '!'.
  auto glyph = Glyph10x20(font, '!');
  for (int r = 0; r < kNormalHeight; ++r)
    for (int c = 0; c < kNormalWidth; ++c)
      EXPECT_EQ(s.Pixel(8 + c, 343 - (108 + 19 - r)), glyph[size_t(r)][size_t(c)] == '#')
          << "row " << r << " col " << c;
  // Closed again with Esc and with Enter: the sample's pixels are gone.
  Screen after = ReadPbm(f / "after.pbm");
  bool any = false;
  for (int c = 0; c < 100; ++c) any = any || after.Pixel(8 + c, 343 - 118);
  EXPECT_FALSE(any);
}

// ---- Small fonts drawn as ASCII ----

using Picture = std::vector<std::string>;  // glyph rows, top first; '#' set

// A font file of one glyph per picture, codes from `first`, every picture width x height.
std::vector<uint8_t> FontOf(int first, const std::vector<Picture>& glyphs) {
  const int height = int(glyphs[0].size());
  const int width = int(glyphs[0][0].size());
  const int row_bytes = (width + 7) / 8;
  const int bpc = row_bytes * height;
  const int size = 7 + int(glyphs.size()) * bpc;
  std::vector<uint8_t> b = {uint8_t(size & 0xFF), uint8_t(size >> 8), uint8_t(glyphs.size() - 1),
                            uint8_t(first),       uint8_t(width),     uint8_t(height),
                            uint8_t(bpc)};
  for (const Picture& g : glyphs)
    for (const std::string& row : g)
      for (int k = 0; k < row_bytes; ++k) {
        uint8_t v = 0;
        for (int i = 0; i < 8; ++i) v = uint8_t(v << 1 | (8 * k + i < width && row[size_t(8 * k + i)] == '#'));
        b.push_back(v);
      }
  b.resize((b.size() + 127) / 128 * 128, 0);
  return b;
}

// The glyph of `code` in a font file, as a picture.
Picture GlyphOf(const std::vector<uint8_t>& file, int code) {
  const int first = file[3], width = file[4], height = file[5], bpc = file[6];
  const int row_bytes = (width + 7) / 8;
  Picture rows;
  for (int r = 0; r < height; ++r) {
    std::string row;
    for (int c = 0; c < width; ++c) {
      size_t at = 7 + size_t((code - first) * bpc + r * row_bytes + c / 8);
      row += at < file.size() && (file[at] >> (7 - c % 8)) & 1 ? '#' : '.';
    }
    rows.push_back(row);
  }
  return rows;
}

void WriteFont(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The keys that load the font "lille" (lille.set in the folder).
const std::string kLoadLille = "fn<C-Y>lille<Enter>h";

// The glyph of "A" after `keys` in the character editor, a font of that glyph alone loaded,
// and the font saved.
Picture AfterEditing(const Picture& glyph, const std::string& keys) {
  Folder f;
  WriteFont(f / "lille.set", FontOf(65, {glyph}));
  const Outcome r = f.Editor(kLoadLille + "rt" + keys + "<Esc>fgfa");
  EXPECT_EQ(r.status, 0) << r.out;
  return GlyphOf(ReadBytes(f / "lille.set"), 65);
}

TEST(EndToEnd, FunctionKeysDeleteAndInsertTheCursorsRowAndColumn) {
  // A 6 x 6 glyph; the cursor starts at column 3, row 3 from the bottom (the fourth row drawn).
  const Picture glyph = {"##....",  //
                         ".#.#..",  //
                         "..##.#",  //
                         "#..#..",  // the cursor's row
                         ".##...",  //
                         "#...##"};
  const struct {
    const char* key;
    Picture after;
  } cases[] = {
      {"<F2>", {"......", "##....", ".#.#..", "..##.#", ".##...", "#...##"}},  // rows above move down
      {"<F3>", {".#.#..", "..##.#", "#..#..", "#..#..", ".##...", "#...##"}},  // the row twice
      {"<F4>", {"##....", ".##...", "..#.#.", "#.#...", ".#....", "#..##."}},  // columns move left
      {"<F5>", {"##....", ".#..#.", "..###.", "#...#.", ".###..", "#....#"}},  // the column twice
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(AfterEditing(glyph, c.key), c.after);
  }
}

TEST(EndToEnd, CursorMovesStopAtTheGridsEdgesAndDiagonalsNeedBothMoves) {
  // A blank 3 x 3 glyph; the cursor starts at column 1, row 1 (bottom left). Each script moves
  // it and toggles the cell it ends on.
  const Picture blank = {"...", "...", "..."};
  const struct {
    const char* keys;
    Picture after;
  } cases[] = {
      {"<Left><Down><End><PgDn><Home><Enter>", {"...", "...", "#.."}},  // nothing moves
      {"<Right><Right><Right><PgUp><PgDn><Enter>", {"...", "...", "..#"}},  // right edge
      {"<Up><Up><Up><Right><Right><PgUp><Home><PgDn><Enter>", {"..#", "...", "..."}},
      {"<Up><Up><Up><Home><End><Enter>", {"#..", "...", "..."}},  // top left corner
      {"<PgUp><PgUp><Enter>", {"..#", "...", "..."}},             // up and right
      {"<Up><Up><PgDn><PgDn><Enter>", {"...", "...", "..#"}},     // down and right
      {"<Right><Right><Home><Home><Enter>", {"#..", "...", "..."}},  // up and left
      {"<PgUp><PgUp><End><End><Enter>", {"...", "...", "#.."}},      // down and left
      {"<Up><Right><Down><Left><Up><Enter>", {"...", "#..", "..."}},
      {"HM ", {"...", ".#.", "..."}},  // only the code counts: "H" is Up, "M" Right
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(AfterEditing(blank, c.keys), c.after);
  }
}

TEST(EndToEnd, PlusAndMinusStopAtTheEndsOfTheFont) {
  Folder f;
  const Picture blank = {"...", "...", "..."};
  WriteFont(f / "lille.set", FontOf(65, {blank, blank}));  // codes 65 and 66
  // "-" on the first character, in the menu and in the editor, stays there; the toggle lands
  // on 65. "+" twice stops on 66; the toggle lands there; "+" in the menu stays on 66.
  Outcome r = f.Editor(kLoadLille + "-<shot first.pbm>rt-<Enter>++<Enter><Esc>+<shot last.pbm>fgfa");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ScreenShows(f / "first.pbm", "Ascii:  65"));
  EXPECT_TRUE(ScreenShows(f / "last.pbm", "Ascii:  66"));
  const std::vector<uint8_t> file = ReadBytes(f / "lille.set");
  EXPECT_EQ(file[2], 1);  // still two characters
  EXPECT_EQ(GlyphOf(file, 65), (Picture{"...", "...", "#.."}));
  EXPECT_EQ(GlyphOf(file, 66), (Picture{"...", "...", "#.."}));
}

TEST(EndToEnd, TheEditorRunsOnTheNarrowDisplayAndWithPcText) {
  for (const char* options : {"--variant 560x256", "--pc-text", "--variant 560x256 --pc-text"}) {
    SCOPED_TRACE(options);
    Folder f;
    std::vector<uint8_t> expected = ReadBytes(f / "normal.set");
    expected[7 + 10 * 2] ^= 0x08;  // as in the first run above: the middle of the space
    Outcome r = f.Editor("rt<Enter><shot edit.pbm><Esc>fgfa", options);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadBytes(f / "normal.set"), expected);
    const Screen s = ReadPbm(f / "edit.pbm");
    const bool narrow = std::string(options).find("560") != std::string::npos;
    EXPECT_EQ(s.width, narrow ? 560 : 720);
    EXPECT_EQ(s.height, narrow ? 256 : 344);
    EXPECT_TRUE(ScreenShows(f / "edit.pbm", "Bits:   10 x  20"));
    EXPECT_TRUE(ScreenShows(f / "edit.pbm", "<ESC> for menu"));
    // The library's messages reach the text screen, and so the terminal, in either text mode.
    Folder missing(true, false);
    Outcome e = missing.Editor("", options);
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.out.find("ZEB-font: Fonten findes ikke i aktive bibliotek"), std::string::npos)
        << e.out;
  }
}

TEST(EndToEnd, TypedCharacterFieldKeepsTheCharacterStoredNotTheOneErased) {
  // "B" typed over "A", then erased: the field's text is empty, and its first place still
  // holds the "A" stored before, which the action reads.
  Folder f;
  Outcome r = f.Editor("ttB<BS><Enter><shot t.pbm>fa");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ScreenShows(f / "t.pbm", "Ascii:  65"));
}

// Whether any pixel of the bottom rows 0..21 (from the bottom) at x from x1 on is set.
std::string SetPixelRightOf(const Screen& s, int x1) {
  for (int y = 0; y <= 21; ++y)
    for (int x = x1; x < x1 + 32; ++x)
      if (s.Pixel(x, s.height - 1 - y)) return "pixel " + std::to_string(x) + ", " + std::to_string(y);
  return "";
}

TEST(EndToEnd, ASmallerFontLeavesNoPixelsOfTheLargerOnesGlyphBeside) {
  // The start-up font is 10 x 20: its glyph at actual size fills a 16-pixel cell that reaches
  // past its window to x = 137. An 8 x 8 font's windows end at x = 119.
  Folder f;
  WriteFont(f / "otte.set", FontOf(65, {{"########", "#......#", "#......#", "#......#",
                                          "#......#", "#......#", "#......#", "########"}}));
  Outcome r = f.Editor("ff<C-Y>ny<Enter><C-Y>8<Enter><C-Y>8<Enter><C-Y>32<Enter><C-Y>127<Enter>"
                       "<Enter><shot new.pbm>fn<C-Y>normal<Enter>h<shot normal.pbm>"
                       "fn<C-Y>otte<Enter>h<shot otte.pbm>fa");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(SetPixelRightOf(ReadPbm(f / "new.pbm"), 120), "");
  EXPECT_EQ(SetPixelRightOf(ReadPbm(f / "otte.pbm"), 120), "");
  // The 10 x 20 font back again sets its cell's pixels as at start-up.
  EXPECT_EQ(SetPixelRightOf(ReadPbm(f / "normal.pbm"), 136), "pixel 136, 1");
}

TEST(EndToEnd, NewFontWhoseWindowsDoNotFitIsRefusedAndTheFontKept) {
  // With this heap the block of a 36 x 36 font of 182 codes (Size 32,767) can be had, but not
  // its windows as well.
  Folder f;
  std::vector<uint8_t> before = ReadBytes(f / "normal.set");
  Outcome r = f.Editor("ff<C-Y>stor<Enter><C-Y>36<Enter><C-Y>36<Enter><C-Y>0<Enter><C-Y>181<Enter>"
                       "<Enter><shot msg.pbm>x<shot after.pbm>pu<Enter>rt<Enter><Esc>fgfa",
                       "--heap 80000");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ScreenShows(f / "msg.pbm", "Ikke plads til ny font"));
  EXPECT_TRUE(ScreenShows(f / "after.pbm", "normal "));
  EXPECT_TRUE(ScreenShows(f / "after.pbm", "Bits:   10 x  20"));
  EXPECT_FALSE(fs::exists(f / "stor.set"));
  before[7 + 10 * 2] ^= 0x08;  // the font kept is still edited and saved
  EXPECT_EQ(ReadBytes(f / "normal.set"), before);
}

TEST(EndToEnd, MissingStartupFontIsLibraryError6) {
  Folder f(true, false);
  Outcome r = f.Editor("");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Fejl ved anvendelsen af ZEB-graf :"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ZEB-font: Fonten findes ikke i aktive bibliotek"), std::string::npos);
}

TEST(EndToEnd, MissingSystemFontIsLibraryError1) {
  Folder f(false, true);
  Outcome r = f.Editor("");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("ZEB-graf: Systemfonten findes ikke i aktive bibliotek"), std::string::npos)
      << r.out;
}

TEST(EndToEnd, CtrlBreakEndsWith255AndTheLibrarysLine) {
  Folder f;
  Outcome r = f.Editor("f<Break>");
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("^C"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Kørselsfejl ved ZEB-graf (se s. 467):255"), std::string::npos) << r.out;
}

TEST(EndToEnd, ScriptThatCannotBeReadIsRefusedBeforeTheRun) {
  Folder f;
  fs::create_directory(f / "mappe");
  const ts::ShellRun r =
      ts::RunInFolder(f.path(), ts::ShellQuote(FONTEDIT_HEADLESS) + " mappe", true);
  EXPECT_EQ(r.status, 2);
  const std::string& text = r.out;
  EXPECT_NE(text.find("cannot read the key script 'mappe'"), std::string::npos) << text;
  EXPECT_EQ(text.find("^C"), std::string::npos) << text;
}

TEST(EndToEnd, ScriptPastSixteenMiBIsRefusedFromAFileADeviceOrAPipe) {
  Folder f;
  // A pipe and a device are read as streams; none of them is read past the cap.
  const std::string headless = ts::ShellQuote(FONTEDIT_HEADLESS);
  const struct {
    const char* what;
    std::string command;
    const char* named;
  } cases[] = {
      {"device", headless + " /dev/zero", "'/dev/zero'"},
      {"pipe", "head -c 16777217 /dev/zero | tr '\\0' a | " + headless + " -", "from standard input"},
  };
  for (const auto& c : cases) {
    const ts::ShellRun r = ts::RunInFolder(f.path(), c.command, true);
    EXPECT_EQ(r.status, 2) << c.what << ": " << r.out;
    EXPECT_NE(r.out.find(std::string("the key script ") + c.named + " is longer than 16 MiB"),
              std::string::npos)
        << c.what << ": " << r.out;
  }
  // A short script through a pipe still runs.
  const ts::ShellRun piped = ts::RunInFolder(f.path(), "printf fa | " + headless + " -", true);
  EXPECT_EQ(piped.status, 0) << piped.out;
}

TEST(EndToEnd, ScriptAtSixteenMiBRunsToItsEndOrIsRefusedWhole) {
  // A script at the cap: its events are read as the program asks for keys, not held as a list
  // first. Before its last line come blank lines and presses outside both pictures, which the
  // program never sees.
  constexpr std::size_t kCap = std::size_t(16) << 20;
  const std::string press = "<press 9999 9999>" + std::string(255, '\n');
  const auto script = [&](const std::string& last_line) {
    std::string keys;
    keys.reserve(kCap);
    while (keys.size() + press.size() + last_line.size() <= kCap) keys += press;
    keys.append(kCap - last_line.size() - keys.size(), '\n');
    const auto lines = std::count(keys.begin(), keys.end(), '\n');
    return std::make_pair(keys + last_line, lines + 1);
  };
  Folder f;
  const auto [runs, runs_lines] = script("f<shot end.pbm>a");
  ASSERT_EQ(runs.size(), kCap);
  const Outcome r = f.Editor(runs);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ScreenShows(f / "end.pbm", "Hent font"));
  // A fault on the last line is found before the run, with its line.
  const auto [refused, refused_lines] = script("<Nope>");
  const Outcome bad = f.Editor(refused);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("keys.txt:" + std::to_string(refused_lines) + ":"), std::string::npos)
      << bad.out;
  EXPECT_NE(bad.out.find("unknown key name <Nope>"), std::string::npos) << bad.out;
  EXPECT_EQ(bad.out.find("^C"), std::string::npos) << bad.out;
}

TEST(EndToEnd, ScriptRunningOutWritesTheScreenAndBreaks) {
  Folder f;
  Outcome r = f.Editor("f", "--screen end.pbm");
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(ScreenShows(f / "end.pbm", "Hent font"));
}

TEST(EndToEnd, FailedLoadKeepsTheFontAndItsName) {
  Folder f;
  std::vector<uint8_t> before = ReadBytes(f / "normal.set");
  Outcome r = f.Editor("fn<C-Y>findesikke<Enter>h<shot msg.pbm>xfgfa");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ScreenShows(f / "msg.pbm", "Fonten kunne ikke hentes"));
  EXPECT_TRUE(ScreenShows(f / "msg.pbm", "Tryk en taste"));
  // "Gem font" afterwards writes the loaded font to its own file, not to the name typed.
  EXPECT_FALSE(fs::exists(f / "findesikke.set"));
  EXPECT_EQ(ReadBytes(f / "normal.set"), before);
}

TEST(EndToEnd, TooLargeFontIsRefusedWhenLoaded) {
  Folder f;
  // A consistent 40 x 8 font of one character: wider than the 36 x 36 grid.
  std::vector<uint8_t> big(128, 0);
  big[0] = 7 + 40;
  big[2] = 0;
  big[3] = 65;
  big[4] = 40;
  big[5] = 8;
  big[6] = 40;
  std::ofstream(f / "bred.set", std::ios::binary).write(reinterpret_cast<char*>(big.data()), 128);
  Outcome r = f.Editor("fn<C-Y>bred<Enter>h<shot msg.pbm>x<shot info.pbm>fa");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ScreenShows(f / "msg.pbm", "Fonten kunne ikke hentes"));
  EXPECT_TRUE(ScreenShows(f / "info.pbm", "normal"));
}

TEST(EndToEnd, NewFontFormRefusesImpossibleValuesAndKeepsThem) {
  Folder f;
  Outcome r = f.Editor("ff<Down><C-Y>40<Enter><Down><Down><Down><Enter><shot msg.pbm>x"
                   "ff<Down><shot form.pbm><Esc>fa");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ScreenShows(f / "msg.pbm", "Ugyldige v\x91rdier for ny font"));
  // The form shows the value typed for the next try (in the x-bits field's own box).
  EXPECT_TRUE(ScreenShows(f / "form.pbm", "x-bits     :  \xBA" "40  \xBA"));
}

TEST(EndToEnd, FailedSaveIsReportedAndWritesNothing) {
  Folder f;
  Outcome r = f.Editor("fn<C-Y>nomappe/x<Enter>g<shot msg.pbm>xfa");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ScreenShows(f / "msg.pbm", "Fonten kunne ikke gemmes"));
  EXPECT_FALSE(fs::exists(f / "nomappe"));
}

TEST(EndToEnd, TypedCodeOutsideTheFontLeavesTheMenuOpen) {
  Folder f;
  // 200 is outside 32..126: the field closes, the pull-down stays; 65 then shows 'A'.
  Outcome r = f.Editor("ta<C-Y>200<Enter><shot open.pbm>a<C-Y>65<Enter><shot a.pbm>fa");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ScreenShows(f / "open.pbm", "tast ASCII v\x91rdi"));
  EXPECT_TRUE(ScreenShows(f / "a.pbm", "Ascii:  65"));
}

// ---- The pointer, undo and redo, the panel, closing the window ----

// The script token of a press in the middle of grid cell (col, row): the cells are 9 x 5
// pixels apart from the grid window's lower-left corner at (0, 0), row 1 at the bottom.
std::string GridPoint(int col, int row) {
  return std::to_string(9 * col + 4) + " " + std::to_string(343 - (5 * row + 1));
}

// A grey PNG read back: one byte per pixel, the top row first.
struct WindowPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;
  bool Lit(int x, int y) const { return grey[size_t(y) * size_t(width) + size_t(x)] >= 0xC0; }
};

WindowPicture ReadPng(const fs::path& p) {
  WindowPicture pic;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, p.c_str())) return pic;
  image.format = PNG_FORMAT_GRAY;
  pic.width = int(image.width);
  pic.height = int(image.height);
  pic.grey.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pic.grey.data(), 0, nullptr)) pic = WindowPicture{};
  return pic;
}

// The 10 x 20 glyph of a font file is in the picture with its top-left pixel at (x, y): lit
// where the glyph is set, dark where it is clear.
bool GlyphAt(const WindowPicture& pic, const std::vector<uint8_t>& font, int code, int x, int y) {
  const std::vector<std::string> g = Glyph10x20(font, code);
  if (x < 0 || y < 0 || x + kNormalWidth > pic.width || y + kNormalHeight > pic.height) return false;
  for (int r = 0; r < kNormalHeight; ++r)
    for (int c = 0; c < kNormalWidth; ++c)
      if (pic.Lit(x + c, y + r) != (g[size_t(r)][size_t(c)] == '#')) return false;
  return true;
}

// Where the glyph is in the picture right of the display (x >= 720), first from the top left.
bool FindGlyph(const WindowPicture& pic, const std::vector<uint8_t>& font, int code, int& x, int& y) {
  for (y = 0; y + kNormalHeight <= pic.height; ++y)
    for (x = 720; x + kNormalWidth <= pic.width; ++x)
      if (GlyphAt(pic, font, code, x, y)) return true;
  return false;
}

TEST(Pointer, AClickTogglesACellAndAStrokeSetsARowToTheFirstCellsValue) {
  Folder f;
  const std::vector<uint8_t> before = ReadBytes(f / "normal.set");
  // In 'A': a click on column 3, row 18; then a stroke along row 5 from column 1 to 10, with
  // one move back over cells already passed.
  // Then a diagonal stroke across four rows, from column 2, row 16 to column 5, row 13.
  Outcome r = f.Editor("ttA<Enter>rt<click " + GridPoint(3, 18) + "><press " + GridPoint(1, 5) +
                       "><move " + GridPoint(6, 5) + "><move " + GridPoint(4, 5) + "><move " +
                       GridPoint(10, 5) + "><release " + GridPoint(10, 5) + "><press " +
                       GridPoint(2, 16) + "><move " + GridPoint(5, 13) + "><release " +
                       GridPoint(5, 13) + "><Esc>fgfa");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> expected = Glyph10x20(before, 'A');
  auto flip = [](char& c) { c = c == '#' ? '.' : '#'; };
  flip(expected[size_t(kNormalHeight - 18)][2]);
  std::string& row5 = expected[size_t(kNormalHeight - 5)];
  const char value = row5[0] == '#' ? '.' : '#';  // what the first cell took
  row5 = std::string(kNormalWidth, value);
  char& first = expected[size_t(kNormalHeight - 16)][1];
  const char diagonal = first == '#' ? '.' : '#';
  for (int i = 0; i < 4; ++i) expected[size_t(kNormalHeight - 16 + i)][size_t(1 + i)] = diagonal;
  const std::vector<uint8_t> after = ReadBytes(f / "normal.set");
  EXPECT_EQ(Glyph10x20(after, 'A'), expected);
  for (int code = 32; code <= 126; ++code)
    if (code != 'A') {
      EXPECT_EQ(Glyph10x20(after, code), Glyph10x20(before, code)) << code;
    }
}

// A 12 x 3 font of codes 65 and 66 whose rows are all ff ff: every padding bit set. A change
// to 'A' writes the whole glyph as packing it does, so every row of it ends in four 0 bits;
// 'B', never changed, keeps its bytes.
TEST(Pointer, AToggleOrAStrokeOnAGlyphWithPaddingBitsSetPacksEveryRow) {
  const struct {
    const char* name;
    std::string keys;
    std::vector<uint8_t> a;  // 'A' after, rows top first
  } cases[] = {
      // The cursor starts on column 6 of the bottom row: bit 2 of its first byte.
      {"Enter", "<Enter>", {0xFF, 0xF0, 0xFF, 0xF0, 0xFB, 0xF0}},
      {"a stroke along the top row", "<press " + GridPoint(1, 3) + "><move " + GridPoint(4, 3) +
                                         "><release " + GridPoint(4, 3) + ">",
       {0x0F, 0xF0, 0xFF, 0xF0, 0xFF, 0xF0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    std::vector<uint8_t> font = {7 + 12, 0, 1, 65, 12, 3, 6};
    font.resize(7 + 12, 0xFF);
    font.resize(128, 0);
    std::ofstream(f / "pad.set", std::ios::binary)
        .write(reinterpret_cast<const char*>(font.data()), std::streamsize(font.size()));
    const Outcome r = f.Editor("fn<C-Y>pad<Enter>hrt" + c.keys + "<Esc>fgfa");
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<uint8_t> want = font;
    std::copy(c.a.begin(), c.a.end(), want.begin() + 7);
    EXPECT_EQ(ReadBytes(f / "pad.set"), want);
  }
}

TEST(Pointer, PressesOffTheGridAndOnTheBarsOfNothingDoNothing) {
  Folder f;
  const std::vector<uint8_t> before = ReadBytes(f / "normal.set");
  // Beside the grid, on the info window, and outside display and panel; then a move and a
  // release with no press before them.
  Outcome r = f.Editor("rt<click 200 336><click 600 300><click 719 0><click 5000 5000><move " +
                       GridPoint(2, 2) + "><release " + GridPoint(2, 2) + "><Esc>fgfa");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadBytes(f / "normal.set"), before);
}

TEST(UndoRedo, EachChangeIsOneStepBackAndForward) {
  struct Case {
    const char* name;
    std::string change;  // typed in the character editor, on 'A'
  } cases[] = {
      {"a toggle with Enter", "<Enter>"},
      {"a click", "<click " + GridPoint(2, 3) + ">"},
      {"a stroke", "<press " + GridPoint(1, 12) + "><move " + GridPoint(9, 12) + "><release " +
                       GridPoint(9, 12) + ">"},
      {"F3", "<F3>"},
      {"F4", "<F4>"},
      {"Paste tegn", "<Esc>rp rt"},  // 'B' copied first, pasted from the menu
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string start = "ttB<Enter>rkttA<Enter>rt";
    std::vector<uint8_t> original, changed;
    for (const char* tail : {"", "<C-Z>", "<C-Z><C-Y>", "<C-Z><C-Z><C-Y><C-Y>"}) {
      Folder f;
      if (original.empty()) original = ReadBytes(f / "normal.set");
      Outcome r = f.Editor(start + c.change + tail + "<Esc>fgfa");
      EXPECT_EQ(r.status, 0) << r.out;
      const std::vector<uint8_t> after = ReadBytes(f / "normal.set");
      if (*tail == '\0') {
        changed = after;
        EXPECT_NE(changed, original);
      } else if (std::string(tail) == "<C-Z>") {
        EXPECT_EQ(after, original);
      } else {
        EXPECT_EQ(after, changed) << tail;  // a second Ctrl-Z or Ctrl-Y has nothing to do
      }
    }
  }
}

TEST(UndoRedo, UndoingAChangeToAnotherCharacterGoesThereAndANewChangeDropsTheRedo) {
  Folder f;
  // A change in 'B', then to 'C': Ctrl-Z shows 'B' again with its change undone. A change
  // there clears what Ctrl-Y could redo.
  Outcome r = f.Editor("ttB<Enter>rt<Enter>+<shot c.pbm><C-Z><shot b.pbm><F2><C-Y><Esc>fgfa");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ScreenShows(f / "c.pbm", "Ascii:  67"));
  EXPECT_TRUE(ScreenShows(f / "b.pbm", "Ascii:  66"));
  Folder only_f2;
  EXPECT_EQ(only_f2.Editor("ttB<Enter>rt<F2><Esc>fgfa").status, 0);
  EXPECT_EQ(ReadBytes(f / "normal.set"), ReadBytes(only_f2 / "normal.set"));
}

TEST(UndoRedo, LoadingAFontEmptiesTheHistory) {
  Folder f;
  const std::vector<uint8_t> before = ReadBytes(f / "normal.set");
  Outcome r = f.Editor("rt<Enter><Esc>fgfhrt<C-Z><Esc>fgfa");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<uint8_t> expected = before;
  expected[7 + 10 * 2] ^= 0x08;  // the toggle of the first run stays
  EXPECT_EQ(ReadBytes(f / "normal.set"), expected);
}

TEST(Panel, TheWindowPictureHoldsEveryGlyphInItsCellSixteenToARow) {
  Folder f;
  Outcome r = f.Editor("", "--window-screen w.png");
  EXPECT_EQ(r.status, 255);
  const WindowPicture pic = ReadPng(f / "w.png");
  ASSERT_GT(pic.width, 720);
  const std::vector<uint8_t> font = ReadBytes(f / "normal.set");
  int ax = 0, ay = 0, bx = 0, by = 0, qx = 0, qy = 0;
  ASSERT_TRUE(FindGlyph(pic, font, 'A', ax, ay));
  ASSERT_TRUE(FindGlyph(pic, font, 'B', bx, by));
  ASSERT_TRUE(FindGlyph(pic, font, 'Q', qx, qy));
  EXPECT_EQ(by, ay);
  EXPECT_EQ(qx, ax);
  const int pitch_x = bx - ax, pitch_y = qy - ay;
  EXPECT_GT(pitch_x, kNormalWidth);
  EXPECT_GT(pitch_y, kNormalHeight);
  for (int code = 32; code <= 126; ++code)
    EXPECT_TRUE(GlyphAt(pic, font, code, ax + (code % 16 - 1) * pitch_x,
                        ay + (code / 16 - 4) * pitch_y))
        << code;
}

TEST(Panel, AClickOnAGlyphGoesToItInTheMenusAndInTheEditor) {
  Folder f;
  Outcome shown = f.Editor("", "--window-screen w.png");
  const WindowPicture pic = ReadPng(f / "w.png");
  const std::vector<uint8_t> font = ReadBytes(f / "normal.set");
  int ax = 0, ay = 0;
  ASSERT_TRUE(FindGlyph(pic, font, 'A', ax, ay));
  const std::string on_a = std::to_string(ax + 5) + " " + std::to_string(ay + 10);
  int tx = 0, ty = 0;
  ASSERT_TRUE(FindGlyph(pic, font, '~', tx, ty));
  const std::string on_tilde = std::to_string(tx + 5) + " " + std::to_string(ty + 10);
  // In the menus, then in the character editor (where Enter then toggles a pixel of '~').
  Outcome r = f.Editor("<click " + on_a + "><shot menu.pbm>rt<click " + on_tilde +
                       "><shot editor.pbm><Enter><Esc>fgfa");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ScreenShows(f / "menu.pbm", "Ascii:  65"));
  EXPECT_TRUE(ScreenShows(f / "editor.pbm", "Ascii: 126"));
  std::vector<uint8_t> expected = font;
  expected[7 + size_t('~' - 32) * 40 + 10 * 2] ^= 0x08;
  EXPECT_EQ(ReadBytes(f / "normal.set"), expected);
}

TEST(Panel, AClickOnAGlyphEndsTheSampleAndAnswersF1ButLeavesFieldsFormsAndMessagesWaiting) {
  Folder shown;
  shown.Editor("", "--window-screen w.png");
  const WindowPicture pic = ReadPng(shown / "w.png");
  const std::vector<uint8_t> font = ReadBytes(shown / "normal.set");
  int ax = 0, ay = 0;
  ASSERT_TRUE(FindGlyph(pic, font, 'A', ax, ay));
  const std::string click_a = "<click " + std::to_string(ax + 5) + " " + std::to_string(ay + 10) + ">";
  // Each script clicks 'A' while something waits, then toggles the middle pixel of the
  // character shown and saves: the toggled glyph says where the click went.
  struct Case {
    const char* name;
    std::string script;
    int code;
  } cases[] = {
      {"the sample ends, as with Esc", "pu" + click_a + "rt<Enter><Esc>fgfa", 'A'},
      {"F1 in the editor takes it as the key", "rt<F1>" + click_a + "<Enter><Esc>fgfa", 'A'},
      {"a field waits on", "tt" + click_a + "B<Enter>rt<Enter><Esc>fgfa", 'B'},
      {"a form waits on", "ff" + click_a + "<Esc>rt<Enter><Esc>fgfa", ' '},
      {"a message waits on", "fn<C-Y>ingen<Enter>h" + click_a + "xrt<Enter><Esc>fgfa", ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    Outcome r = f.Editor(c.script);
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<uint8_t> expected = font;
    expected[7 + size_t(c.code - 32) * 40 + 10 * 2] ^= 0x08;
    EXPECT_EQ(ReadBytes(f / "normal.set"), expected);
  }
}

TEST(Panel, ChangedCharactersAreMarkedUntilSaved) {
  Folder f;
  Outcome r = f.Editor("ttB<Enter>rt<Enter><Esc><shot changed.png>fg<shot saved.png>",
                       "--window-screen end.png");
  (void)r;
  // --window-screen writes at the end; the marks are checked through the grey behind 'B'.
  const WindowPicture end = ReadPng(f / "end.png");
  const std::vector<uint8_t> font = ReadBytes(f / "normal.set");
  int bx = 0, by = 0;
  ASSERT_TRUE(FindGlyph(end, font, 'B', bx, by));
  int cx = 0, cy = 0;
  ASSERT_TRUE(FindGlyph(end, font, 'C', cx, cy));
  // Saved: 'B' is on the same ground as 'C'.
  EXPECT_EQ(end.grey[size_t(by) * size_t(end.width) + size_t(bx)],
            end.grey[size_t(cy) * size_t(end.width) + size_t(cx)]);
  Folder g;
  r = g.Editor("ttB<Enter>rt<Enter><Esc>", "--window-screen unsaved.png");
  const WindowPicture unsaved = ReadPng(g / "unsaved.png");
  const std::vector<uint8_t> changed_font = [&] {
    Folder h;
    h.Editor("ttB<Enter>rt<Enter><Esc>fg");
    return ReadBytes(h / "normal.set");
  }();
  ASSERT_TRUE(FindGlyph(unsaved, changed_font, 'B', bx, by));
  ASSERT_TRUE(FindGlyph(unsaved, changed_font, 'C', cx, cy));
  EXPECT_NE(unsaved.grey[size_t(by) * size_t(unsaved.width) + size_t(bx)],
            unsaved.grey[size_t(cy) * size_t(unsaved.width) + size_t(cx)]);
}

TEST(Menus, AClickOnACaptionOrAnItemActsAsItsHotkey) {
  // The bar's captions are on screen row 1 (pixels 8..15), "Filer" from column 9, "Rediger
  // tegn" from column 17; the pull-down under "Filer" lists its items from row 3, one a row.
  Folder f;
  const std::vector<uint8_t> before = ReadBytes(f / "normal.set");
  // "Filer", then "Rediger tegn" while its pull-down is open, then 't' and a toggle; "Filer"
  // and "Gem font" (row 6), "Filer" and "Afslut" (row 7).
  Outcome r = f.Editor("<click 76 12><click 140 12>t<Enter><Esc><click 76 12><click 80 52>"
                       "<click 76 12><click 80 60>");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<uint8_t> expected = before;
  expected[7 + 10 * 2] ^= 0x08;
  EXPECT_EQ(ReadBytes(f / "normal.set"), expected);
}

TEST(Menus, AClickOnAFormFieldEntersItAndOnOkBuildsTheFont) {
  // The form's window has its inside from screen column 16, row 9; the y-bits field is at
  // column 15, row 4 of it, "OK" at column 35, row 0.
  Folder f;
  Outcome r = f.Editor("ff<click 252 108><C-Y>9<Enter><click 412 76>fgfa");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::vector<uint8_t> file = ReadBytes(f / "normal.set");
  ASSERT_GE(file.size(), 7u);
  EXPECT_EQ(file[3], 32);  // first code
  EXPECT_EQ(file[4], 10);  // width
  EXPECT_EQ(file[5], 9);   // height
}

TEST(Close, WithoutChangesItEndsAsAfslutAndWithChangesItAsks) {
  struct Case {
    const char* name;
    std::string script;
    int status;
    bool saved;
  } cases[] = {
      {"no change", "<close>", 0, false},
      {"a change undone", "rt<Enter><C-Z><Esc><close>", 0, false},
      {"discard", "rt<Enter><Esc><close discard>", 0, false},
      {"save", "rt<Enter><Esc><close save>", 0, true},
      {"save from inside the editor", "rt<Enter><close save>", 0, true},
      {"cancel, then Gem font and Afslut", "rt<Enter><Esc><close cancel>fgfa", 0, true},
      {"no answer is cancel", "rt<Enter><Esc><close>fa", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    const std::vector<uint8_t> before = ReadBytes(f / "normal.set");
    Outcome r = f.Editor(c.script);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_EQ(r.out.find("Kørselsfejl"), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(f / "normal.set") != before, c.saved);
  }
}

TEST(Close, AFailedSaveKeepsTheProgramRunningWithItsMessage) {
  Folder f;
  Outcome r = f.Editor("fn<C-Y>nomappe/x<Enter><Esc>rt<Enter><close save><shot msg.pbm>x<Esc>"
                       "<close discard>");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ScreenShows(f / "msg.pbm", "Fonten kunne ikke gemmes"));
}

}  // namespace
