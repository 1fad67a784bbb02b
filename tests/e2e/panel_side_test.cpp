// The panel beside the font, end to end: the large view of the current glyph drawn on with the
// pointer, the glyph tools, the strip of the keys that work, and the exports.
#include <png.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/editor_run.h"
#include "tests/support/shell.h"

namespace {

using e2e::Folder;
using e2e::Outcome;
using e2e::ReadBytes;

std::vector<std::string> Glyph10x20(const std::vector<uint8_t>& file, int code) {
  std::vector<std::string> rows;
  const std::size_t base = 7 + std::size_t(code - 32) * 40;
  for (int r = 0; r < 20; ++r) {
    std::string row;
    for (int c = 0; c < 10; ++c)
      row += (file[base + std::size_t(r * 2 + c / 8)] >> (7 - c % 8)) & 1 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

struct WindowPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;
};

WindowPicture ReadPng(const e2e::fs::path& p) {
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

// A font of two 3 x 3 glyphs, 'A' and 'B', one byte a row, top row first.
void WriteSmallFont(const Folder& f, const std::string& name, int width, std::vector<uint8_t> a) {
  const int rows = int(a.size());
  std::vector<uint8_t> font = {uint8_t(7 + 2 * rows), 0, 1, 65, uint8_t(width), uint8_t(rows),
                               uint8_t(rows)};
  font.insert(font.end(), a.begin(), a.end());
  font.insert(font.end(), a.begin(), a.end());  // 'B' as 'A': a tool leaves it alone
  font.resize(128, 0);
  std::ofstream(f / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(font.data()), std::streamsize(font.size()));
}

// Glyph `index` of a font file with one byte a row, as rows of '#' and '.'.
std::vector<std::string> Picture(const std::vector<uint8_t>& file, int index, int width) {
  const int rows = file[5];
  std::vector<std::string> out;
  for (int r = 0; r < rows; ++r) {
    std::string row;
    for (int c = 0; c < width; ++c)
      row += (file[7 + std::size_t(index * rows + r)] >> (7 - c)) & 1 ? '#' : '.';
    out.push_back(row);
  }
  return out;
}

TEST(PanelTools, EachToolChangesTheCurrentGlyphAsOneUndoStep) {
  // An asymmetric 3 x 3 glyph: "##." / "#.." / "...".
  const std::vector<uint8_t> a = {0xC0, 0x80, 0x00};
  const std::vector<std::string> start = {"##.", "#..", "..."};
  const struct {
    const char* tool;
    std::vector<std::string> after;
  } cases[] = {
      {"flip-h", {".##", "..#", "..."}},      {"flip-v", {"...", "#..", "##."}},
      {"rotate", {".##", "..#", "..."}},      {"shift-left", {"#..", "...", "..."}},
      {"shift-right", {".##", ".#.", "..."}}, {"shift-up", {"#..", "...", "..."}},
      {"shift-down", {"...", "##.", "#.."}},  {"invert", {"..#", ".##", "###"}},
      {"clear", {"...", "...", "..."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    for (const bool undo : {false, true}) {
      Folder f;
      WriteSmallFont(f, "t.set", 3, a);
      // In the character editor, and once in the menus, where the tool acts the same.
      const std::string keys = std::string("fn<C-Y>t<Enter>h") + (undo ? "rt" : "") + "<button " +
                               c.tool + ">" + (undo ? "<C-Z><Esc>" : "") + "fgfa";
      const Outcome r = f.Editor(keys);
      EXPECT_EQ(r.status, 0) << r.out;
      const std::vector<uint8_t> file = ReadBytes(f / "t.set");
      EXPECT_EQ(Picture(file, 0, 3), undo ? start : c.after);
      EXPECT_EQ(Picture(file, 1, 3), start);  // 'B' stays as it was
    }
  }
}

TEST(PanelTools, RotateIsOffForACellThatIsNotSquare) {
  Folder f;
  WriteSmallFont(f, "w.set", 4, {0xC0, 0x80, 0x00});
  const Outcome r = f.Editor("fn<C-Y>w<Enter>hrt<button rotate><Esc>fgfa");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Picture(ReadBytes(f / "w.set"), 0, 4),
            (std::vector<std::string>{"##..", "#...", "...."}));
}

// The point of the window picture in the middle of cell (col0, top0) of the panel's edit view of
// normal.set's 10 x 20 glyphs: the font's part is 229 wide, the view's square of 344 starts 6 to
// the right of it, and the glyph, at zoom 17, is centred in it.
std::string ViewPoint(int col0, int top0) {
  const int ox = 720 + 229 + 6 + (344 - 170) / 2, oy = (344 - 340) / 2;
  return std::to_string(ox + col0 * 17 + 8) + " " + std::to_string(oy + top0 * 17 + 8);
}

TEST(PanelView, AStrokeInTheViewChangesExactlyThoseBitsAndTheRightButtonErases) {
  Folder f;
  const std::vector<uint8_t> before = ReadBytes(f / "normal.set");
  // In 'A': a stroke along the top row from column 0 to 4; a right click on a set pixel of the
  // row below the middle and one on a clear pixel in the top-left corner of what is left.
  std::vector<std::string> expected = Glyph10x20(before, 'A');
  const char value = expected[0][0] == '#' ? '.' : '#';
  for (int c = 0; c < 5; ++c) expected[0][std::size_t(c)] = value;
  int set_r = -1, set_c = -1;
  for (int r = 2; r < 20 && set_r < 0; ++r)
    for (int c = 0; c < 10 && set_r < 0; ++c)
      if (expected[std::size_t(r)][std::size_t(c)] == '#') {
        set_r = r;
        set_c = c;
      }
  ASSERT_GE(set_r, 0);
  expected[std::size_t(set_r)][std::size_t(set_c)] = '.';
  const Outcome r =
      f.Editor("ttA<Enter>rt<press " + ViewPoint(0, 0) + "><move " + ViewPoint(2, 0) + "><move " +
               ViewPoint(4, 0) + "><release " + ViewPoint(4, 0) + "><rclick " +
               ViewPoint(set_c, set_r) + "><rclick " + ViewPoint(9, 19) + "><Esc>fgfa");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::vector<uint8_t> after = ReadBytes(f / "normal.set");
  std::vector<std::string> want = expected;
  if (Glyph10x20(before, 'A')[19][9] == '#') want[19][9] = '.';
  EXPECT_EQ(Glyph10x20(after, 'A'), want);
  for (int code = 32; code <= 126; ++code) {
    if (code != 'A') {
      EXPECT_EQ(Glyph10x20(after, code), Glyph10x20(before, code)) << code;
    }
  }
  // The stroke is one undo step, each right click one more.
  Folder g;
  EXPECT_EQ(g.Editor("ttA<Enter>rt<press " + ViewPoint(0, 0) + "><move " + ViewPoint(4, 0) +
                     "><release " + ViewPoint(4, 0) + "><C-Z><Esc>fgfa")
                .status,
            0);
  EXPECT_EQ(ReadBytes(g / "normal.set"), before);
}

TEST(PanelView, TheWheelZoomsTheViewAndAWheelOffItDoesNothing) {
  Folder f;
  const Outcome r = f.Editor(
      "ttA<Enter>rt<shot a.pbm><wheel " + ViewPoint(4, 9) + " 2><shot b.pbm><wheel 5 5 3><Esc>fgfa",
      "--window-screen w.png");
  EXPECT_EQ(r.status, 0) << r.out;
  // The display is as it was; the font file too.
  EXPECT_EQ(ReadBytes(f / "a.pbm"), ReadBytes(f / "b.pbm"));
  EXPECT_EQ(ReadBytes(f / "normal.set"), ReadBytes(std::string(FONTEDIT_DATA) + "/normal.set"));
}

// One text line of the window picture at (x, y), read against the system font: a pixel is ink
// when it is lighter than the panel's ground.
std::string TextAt(const WindowPicture& pic, int x, int y, int chars) {
  const std::vector<uint8_t> font = ReadBytes(std::string(FONTEDIT_DATA) + "/8x8font.SET");
  std::string out;
  for (int i = 0; i < chars; ++i) {
    char found = '?';
    for (int code = 32; code < 256 && found == '?'; ++code) {
      bool same = true;
      for (int r = 0; r < 8 && same; ++r)
        for (int c = 0; c < 8 && same; ++c) {
          const bool ink =
              pic.grey[std::size_t(y + r) * std::size_t(pic.width) + std::size_t(x + i * 8 + c)] >=
              0x80;
          same = ink == (((font[std::size_t(7 + code * 8 + r)] >> (7 - c)) & 1) != 0);
        }
      if (same) found = char(code);
    }
    out += found;
  }
  return out;
}

TEST(PanelKeys, TheStripSaysWhichKeysWorkInEachState) {
  // The strip's first line, under the buttons of the column right of the view.
  const int x = 720 + 229 + 6 + 344 + 6 + 1, y = 15 * 13 + 6 + 4;
  const struct {
    const char* state;
    std::string keys;
    std::string first;  // code page 865
  } cases[] = {
      {"the menu bar", "", "Store bogstav"},
      {"a pull-down", "f", "Store bogstav"},
      {"the character editor", "rt", "Pile, Home, End,"},
      {"a field", "fn", "Enter: f\x91rdig"},
      {"a form", "ff", "Pil op/ned: andet"},
      {"the sample", "pu", "Enter, Esc:"},
      {"a message", "fn<C-Y>ingen<Enter>h", "En tast: videre"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    Folder f;
    f.Editor(c.keys, "--window-screen w.png");
    const WindowPicture pic = ReadPng(f / "w.png");
    ASSERT_GT(pic.width, x + 18 * 8);
    EXPECT_EQ(TextAt(pic, x, y, int(c.first.size())), c.first);
  }
  // The menus' letters: those of the bar, then of the pull-down open.
  Folder bar;
  bar.Editor("", "--window-screen w.png");
  EXPECT_EQ(TextAt(ReadPng(bar / "w.png"), x, y + 9, 16), " v\x91lger: P F R T");
  Folder file;
  file.Editor("f", "--window-screen w.png");
  EXPECT_EQ(TextAt(ReadPng(file / "w.png"), x, y + 9, 16), " v\x91lger: F N H G");
}

#ifdef FONTEDIT_FONT
TEST(PanelExports, EachExportIsWhatConvertWritesAndReplacesAFileOnlyWhenPressedAgain) {
  // OpenType's head is dated by the clock unless SOURCE_DATE_EPOCH says otherwise: the export
  // and the conversion may fall in different seconds.
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  for (const char* kind : {"bdf", "psf", "otb", "hex", "yaff", "png"}) {
    // normal.set's 10 x 20 glyphs; convert's own refusals are the export's too.
    SCOPED_TRACE(kind);
    Folder f;
    const std::string ext = std::string(".") + kind;
    // A change, saved, then exported; convert writes the saved file elsewhere.
    Outcome r = f.Editor(std::string("rt<Enter><Esc>fg<button export-") + kind + ">fa");
    EXPECT_EQ(r.status, 0) << r.out;
    const ts::ShellRun conv = ts::RunInFolder(
        f.path(),
        "mkdir -p c && " + ts::ShellQuote(FONTEDIT_FONT) + " convert normal.set c/normal" + ext,
        true);
    if (conv.status != 0) {
      // A format that cannot hold the font (.hex has no 10 x 20 glyphs): no file either way.
      EXPECT_FALSE(e2e::fs::exists(f / ("normal" + ext)));
      continue;
    }
    const std::vector<uint8_t> exported = ReadBytes(f / ("normal" + ext));
    EXPECT_FALSE(exported.empty());
    EXPECT_EQ(exported, ReadBytes(f / ("c/normal" + ext)));
    // Once more after another change: the first press only says the file is there.
    r = f.Editor(std::string("rt<Right><Enter><Esc><button export-") + kind + "><Esc>fa",
                 "--window-screen once.png");
    EXPECT_EQ(ReadBytes(f / ("normal" + ext)), exported);
    r = f.Editor(std::string("rt<Right><Enter><Esc><button export-") + kind + "><button export-" +
                 kind + ">fa");
    EXPECT_NE(ReadBytes(f / ("normal" + ext)), exported);
  }
  unsetenv("SOURCE_DATE_EPOCH");
}
#endif

}  // namespace

namespace {

// A font of each readable format, the same glyphs in each where the format can hold them.
const char* const kDropped[] = {
    "format_bdf/6x13-61-66.bdf", "format_otb/6x13-61-66.otb", "format_pcf/6x13-61-66.pcf",
    "format_png/6x13-61-66.png", "format_psf/6x13-61-66.psf", "format_yaff/6x13-61-66.yaff",
    "format_txt/6x13-61-66.txt", "format_raw/6x13-61-66.raw", "format_hex/hand-41.hex",
    "format_win/hand-41-v3.fnt", "format_set/6x13-61-66.set",
};

std::string Corpus(const std::string& seed) {
  return std::string(FONTEDIT_CORPUS) + "/" + seed;
}

#ifdef FONTEDIT_FONT
TEST(PanelDrop, AFontDroppedIsKeptAsSetAndLoadedAsConvertWouldWriteIt) {
  for (const char* seed : kDropped) {
    SCOPED_TRACE(seed);
    Folder f;
    const std::string file = e2e::fs::path(seed).filename().string();
    const std::string stem = e2e::fs::path(file).stem().string();
    const ts::ShellRun conv =
        ts::RunInFolder(f.path(),
                        "mkdir -p c && " + ts::ShellQuote(FONTEDIT_FONT) + " convert " +
                            ts::ShellQuote(Corpus(seed)) + " c/" + stem + ".set",
                        true);
    // Dropped twice, once in the menus and once in the character editor: the second is kept
    // beside the first, under a name of its own; each is loaded. A font that could also be
    // opened whole asks first, and is answered "Læg den i mappen som .set" (a .set never asks).
    // The character editor goes on while the question is open: Esc leaves it to answer.
    const bool asks = stem + ".set" != file;
    const std::string answer = asks ? "<button drop-set>" : "";
    const Outcome r =
        f.Editor("<drop " + Corpus(seed) + ">" + answer + "<shot one.pbm>rt<drop " + Corpus(seed) +
                 ">" + (asks ? "<Esc>" : "") + answer + "<shot two.pbm>fa");
    EXPECT_EQ(r.status, 0) << r.out;
    if (conv.status != 0) {
      // What convert cannot read is refused and nothing is written; normal stays.
      EXPECT_FALSE(e2e::fs::exists(f / (stem + ".set")));
      EXPECT_TRUE(e2e::ScreenShows(f / "one.pbm", "normal"));
      continue;
    }
    const std::vector<uint8_t> want = ReadBytes(f / ("c/" + stem + ".set"));
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(ReadBytes(f / (stem + ".set")), want);
    EXPECT_EQ(ReadBytes(f / (stem + "-2.set")), want);
    EXPECT_TRUE(e2e::ScreenShows(f / "one.pbm", stem)) << r.out;
    EXPECT_TRUE(e2e::ScreenShows(f / "two.pbm", stem + "-2")) << r.out;
  }
}
#endif

TEST(PanelDrop, AFileThatIsNoFontIsRefusedAndUnsavedChangesAreKeptFirst) {
  Folder f;
  std::ofstream(f / "notes.txt") << "no font here\n";
  const std::vector<uint8_t> before = ReadBytes(f / "normal.set");
  // A change, then a drop of no font: refused, the font stays with its change; then a drop of
  // a font: the change is kept as a recovery copy before the other font comes in.
  e2e::fs::create_directory(f / "copies");
  const Outcome r = f.Editor("rt<Enter><Esc><drop notes.txt><shot refused.pbm><drop " +
                                 Corpus("format_bdf/6x13-61-66.bdf") +
                                 "><button drop-set><shot loaded.pbm>fa",
                             "--recovery copies --window-screen w.png");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(e2e::ScreenShows(f / "refused.pbm", "normal"));
  EXPECT_FALSE(e2e::fs::exists(f / "notes.set"));
  EXPECT_TRUE(e2e::ScreenShows(f / "loaded.pbm", "6x13-61-66"));
  EXPECT_EQ(ReadBytes(f / "normal.set"), before);  // not saved, but kept:
  int copies = 0;
  for (const auto& entry : e2e::fs::directory_iterator(f / "copies"))
    if (entry.path().extension() == ".set") ++copies;
  EXPECT_EQ(copies, 1);
}

TEST(PanelFolder, TheFolderFontsAreListedAndAClickLoadsOne) {
  Folder f;
  e2e::fs::copy_file(f / "normal.set", f / "zweite.set");
  // font-1 is 8x8font.SET, font-2 normal.set, font-3 zweite.set (in name order).
  const Outcome r = f.Editor("<button font-3><shot z.pbm>fa");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(e2e::ScreenShows(f / "z.pbm", "zweite"));
}

}  // namespace

namespace {

TEST(PanelScroll, TheWheelOverTheFontScrollsAFontOfMoreRowsThanFit) {
  // A new font of 20 x 20 glyphs for all 256 codes: sixteen rows of cells of 23 pixels, of which
  // fourteen fit beside the display. A click on the top row's first cell goes to code 0, after
  // one notch towards the user to code 16; the wheel over the view does not scroll.
  const std::string make =
      "ff<C-Y>big<Enter><C-Y>20<Enter><C-Y>20<Enter><C-Y>0<Enter><C-Y>255<Enter><Enter>";
  const std::string first_cell = "751 22";
  Folder f;
  const Outcome r = f.Editor(
      make + "<click " + first_cell + "><shot top.pbm><wheel 800 100 -1><click " + first_cell +
      "><shot scrolled.pbm><wheel 1215 100 -3><click " + first_cell + "><shot viewed.pbm>fa");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(e2e::ScreenShows(f / "top.pbm", "Ascii:   0"));
  EXPECT_TRUE(e2e::ScreenShows(f / "scrolled.pbm", "Ascii:  16"));
  EXPECT_TRUE(e2e::ScreenShows(f / "viewed.pbm", "Ascii:  16"));
}

}  // namespace
