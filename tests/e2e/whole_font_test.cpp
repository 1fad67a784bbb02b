// Fonts opened whole through fontedit-headless --open: a page of 256 codes edited in the editor
// and the whole font written back with the button "write-back". The fixtures are made here: a
// BDF of about a thousand glyphs across several blocks of Unicode (each glyph its own box and
// bits, with properties and comments), the PCF bdftopcf makes of it, a PSF2 with a Unicode table
// and a Unifont .hex. FreeType reads the BDF back as a program using the font would.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_BDF_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/editor_run.h"

namespace {

using e2e::Folder;
using e2e::Outcome;
using e2e::ReadBytes;
namespace fs = std::filesystem;

// The code points of the fixtures: Basic Latin, Latin-1, Latin Extended-A, Greek, Cyrillic,
// Cyrillic Supplement, Armenian, Box Drawing and Block Elements.
std::vector<int> FixtureCodePoints() {
  std::vector<int> cps;
  auto add = [&](int a, int b) {
    for (int c = a; c <= b; ++c) cps.push_back(c);
  };
  add(0x20, 0x7E);
  add(0xA0, 0xFF);
  add(0x100, 0x17F);
  add(0x391, 0x3A1);
  add(0x3A3, 0x3CE);
  add(0x400, 0x4FF);
  add(0x500, 0x52F);
  add(0x531, 0x556);
  add(0x561, 0x587);
  add(0x2500, 0x257F);
  add(0x2580, 0x259F);
  return cps;
}

uint32_t Mix(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  return v ^ (v >> 16);
}

// A glyph of the BDF fixture: a box of its own inside 8 x 16 (the space has none).
struct Box {
  int w, h, x, y;
};
Box BoxOf(int cp) {
  if (cp == 0x20) return {0, 0, 0, 0};
  const uint32_t r = Mix(uint32_t(cp));
  const int w = 3 + int(r % 6), h = 5 + int((r >> 4) % 10);
  const int x = std::min(int((r >> 8) % 3), 8 - w);
  const int y = std::min(-4 + int((r >> 12) % 5), 12 - h);
  return {w, h, x, y};
}

std::string BdfFixture(const std::vector<int>& cps, int big_cp = -1) {
  std::ostringstream o;
  o << "STARTFONT 2.1\n"
       "COMMENT A fixture of the tests: glyphs of several blocks, each its own box.\n"
       "COMMENT Its second comment line.\n"
       "FONT -fontedit-Fixture-Medium-R-Normal--16-160-75-75-C-80-ISO10646-1\n"
       "SIZE 16 75 75\n"
       "FONTBOUNDINGBOX 8 16 0 -4\n"
       "STARTPROPERTIES 10\n"
       "FOUNDRY \"fontedit\"\n"
       "FAMILY_NAME \"Fixture\"\n"
       "WEIGHT_NAME \"Medium\"\n"
       "PIXEL_SIZE 16\n"
       "POINT_SIZE 160\n"
       "FONT_ASCENT 12\n"
       "FONT_DESCENT 4\n"
       "CHARSET_REGISTRY \"ISO10646\"\n"
       "CHARSET_ENCODING \"1\"\n"
       "COPYRIGHT \"Made by the tests\"\n"
       "ENDPROPERTIES\n"
    << "CHARS " << cps.size() + (big_cp >= 0 ? 1 : 0) << "\n";
  for (int cp : cps) {
    const Box b = BoxOf(cp);
    char name[16];
    std::snprintf(name, sizeof name, "uni%04X", cp);
    o << "STARTCHAR " << name << "\nENCODING " << cp << "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX " << b.w
      << " " << b.h << " " << b.x << " " << b.y << "\nBITMAP\n";
    for (int r = 0; r < b.h; ++r) {
      const unsigned v = Mix(uint32_t(cp * 64 + r)) & (0xFF00u >> b.w) & 0xFF;
      char row[4];
      std::snprintf(row, sizeof row, "%02X", v);
      o << row << "\n";
    }
    o << "ENDCHAR\n";
  }
  if (big_cp >= 0) {
    o << "STARTCHAR big\nENCODING " << big_cp
      << "\nSWIDTH 2500 0\nDWIDTH 40 0\nBBX 40 40 0 -4\nBITMAP\n";
    for (int r = 0; r < 40; ++r) o << "FF00FF00FF\n";
    o << "ENDCHAR\n";
  }
  o << "ENDFONT\n";
  return o.str();
}

void Write(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}
void Write(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::string> Lines(const fs::path& p) {
  std::ifstream f(p);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

// A glyph as FreeType gives it: its set pixels against the origin (x right, y up) and its
// advance.
struct SeenGlyph {
  std::set<std::pair<int, int>> pixels;
  long advance = 0;
  bool operator==(const SeenGlyph&) const = default;
};
struct SeenFont {
  std::map<unsigned long, SeenGlyph> glyphs;
  std::map<std::string, std::string> properties;
};

SeenFont ReadWithFreeType(const fs::path& file, const std::vector<std::string>& properties) {
  SeenFont seen;
  FT_Library lib = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  EXPECT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0) << file;
  if (face == nullptr) return seen;
  EXPECT_EQ(FT_Select_Size(face, 0), 0);
  FT_UInt gid = 0;
  for (FT_ULong cp = FT_Get_First_Char(face, &gid); gid != 0;
       cp = FT_Get_Next_Char(face, cp, &gid)) {
    EXPECT_EQ(FT_Load_Glyph(face, gid, FT_LOAD_DEFAULT), 0);
    const FT_GlyphSlot g = face->glyph;
    SeenGlyph s;
    s.advance = g->advance.x;
    for (unsigned y = 0; y < g->bitmap.rows; ++y)
      for (unsigned x = 0; x < g->bitmap.width; ++x)
        if (g->bitmap.buffer[int(y) * g->bitmap.pitch + int(x / 8)] & (0x80 >> (x % 8)))
          s.pixels.insert({g->bitmap_left + int(x), g->bitmap_top - 1 - int(y)});
    seen.glyphs[cp] = s;
  }
  for (const std::string& name : properties) {
    BDF_PropertyRec p{};
    if (FT_Get_BDF_Property(face, name.c_str(), &p) != 0) continue;
    std::string v;
    if (p.type == BDF_PROPERTY_TYPE_ATOM)
      v = p.u.atom ? p.u.atom : "";
    else if (p.type == BDF_PROPERTY_TYPE_INTEGER)
      v = std::to_string(p.u.integer);
    else if (p.type == BDF_PROPERTY_TYPE_CARDINAL)
      v = std::to_string(p.u.cardinal);
    seen.properties[name] = v;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return seen;
}

const std::vector<std::string> kProperties = {
    "FOUNDRY",     "FAMILY_NAME",  "WEIGHT_NAME",      "PIXEL_SIZE",       "POINT_SIZE",
    "FONT_ASCENT", "FONT_DESCENT", "CHARSET_REGISTRY", "CHARSET_ENCODING", "COPYRIGHT"};

// The edit of the cases: U+0416 (code 22 of its page) shown, the pixel under the character
// editor's first cursor toggled (column 4, row 8 from the bottom of the page's cell).
constexpr const char* kEditZhe = "<page 416>ta22<Enter>rt<Enter><Esc>";

// What the run left in its --window-text file: the title and the status line.
std::vector<std::string> WindowText(const Folder& f) {
  return Lines(f / "window.txt");
}

Outcome OpenWhole(const Folder& f, const std::string& font, const std::string& keys) {
  return f.Editor(keys, "--window-text window.txt --open " + font);
}

TEST(WholeFont, ABdfPageEditedIsWrittenBackWithNothingElseChanged) {
  Folder f;
  const std::vector<int> cps = FixtureCodePoints();
  ASSERT_GT(cps.size(), 900u);
  Write(f / "fix.bdf", BdfFixture(cps));
  Write(f / "source.bdf", BdfFixture(cps));
  const Outcome r = OpenWhole(f, "fix.bdf", std::string(kEditZhe) + "<button write-back>fa");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(WindowText(f),
            (std::vector<std::string>{"fontedit — fix.bdf, U+0400", "Skrevet tilbage: fix.bdf"}));

  const SeenFont before = ReadWithFreeType(f / "source.bdf", kProperties);
  const SeenFont after = ReadWithFreeType(f / "fix.bdf", kProperties);
  ASSERT_EQ(before.glyphs.size(), cps.size());
  ASSERT_EQ(after.glyphs.size(), before.glyphs.size());
  EXPECT_EQ(after.properties, before.properties);
  EXPECT_EQ(after.properties.size(), kProperties.size());
  for (const auto& [cp, g] : before.glyphs) {
    SCOPED_TRACE(cp);
    const SeenGlyph& a = after.glyphs.at(cp);
    EXPECT_EQ(a.advance, g.advance);
    if (cp != 0x416) {
      EXPECT_EQ(a, g);
      continue;
    }
    // Exactly the pixel toggled: column 4 of the cell (x 3 from the origin, the cell starting
    // at it), row 8 from the cell's bottom, which lies 4 rows below the baseline.
    std::set<std::pair<int, int>> changed;
    std::set_symmetric_difference(a.pixels.begin(), a.pixels.end(), g.pixels.begin(),
                                  g.pixels.end(), std::inserter(changed, changed.end()));
    EXPECT_EQ(changed, (std::set<std::pair<int, int>>{{3, 3}}));
  }
  // The file's own bytes, comments and properties included, are all still there: only the
  // edited glyph's record differs.
  const std::vector<uint8_t> was_bytes = ReadBytes(f / "source.bdf"),
                             is_bytes = ReadBytes(f / "fix.bdf");
  const std::string was(was_bytes.begin(), was_bytes.end()), is(is_bytes.begin(), is_bytes.end());
  const std::size_t start = was.find("STARTCHAR uni0416\n");
  ASSERT_NE(start, std::string::npos);
  const std::size_t was_end = was.find("ENDCHAR\n", start), is_end = is.find("ENDCHAR\n", start);
  ASSERT_NE(is_end, std::string::npos);
  EXPECT_EQ(is.substr(0, start), was.substr(0, start));
  EXPECT_EQ(is.substr(is_end), was.substr(was_end));
  EXPECT_NE(is.substr(start, is_end - start), was.substr(start, was_end - start));
}

TEST(WholeFont, UnwrittenChangesShowInTheTitleAndLeaveTheFileAlone) {
  Folder f;
  Write(f / "fix.bdf", BdfFixture(FixtureCodePoints()));
  const std::vector<uint8_t> source = ReadBytes(f / "fix.bdf");
  // The change made, then another page opened: the title still says the font is unsaved.
  const Outcome r = OpenWhole(f, "fix.bdf", std::string(kEditZhe) + "<page 2500>");
  EXPECT_EQ(r.status, 255) << r.out;  // the script ran out: Ctrl-Break
  ASSERT_EQ(WindowText(f).size(), 2u);
  EXPECT_EQ(WindowText(f)[0], "fontedit — fix.bdf, U+2500 •");
  EXPECT_EQ(ReadBytes(f / "fix.bdf"), source);
}

TEST(WholeFont, UndoGoesWithItsPage) {
  Folder f;
  Write(f / "fix.bdf", BdfFixture(FixtureCodePoints()));
  const std::vector<uint8_t> source = ReadBytes(f / "fix.bdf");
  struct Case {
    const char* what;
    std::string keys;
    bool unchanged;
  };
  const Case cases[] = {
      // Back on the page, Ctrl-Z in the character editor takes the change back.
      {"undone on its page", std::string(kEditZhe) + "<page 0>rt<Esc><page 400>rt<C-Z><Esc>", true},
      // On another page, Ctrl-Z has nothing of that page to undo: the change stays.
      {"not undone from another page", std::string(kEditZhe) + "<page 2500>rt<C-Z><Esc>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(f / "fix.bdf", source);
    const Outcome r = OpenWhole(f, "fix.bdf", c.keys + "<button write-back>fa");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadBytes(f / "fix.bdf") == source, c.unchanged);
  }
}

TEST(WholeFont, APageWhoseGlyphsDoNotFitTheGridIsRefusedWithItsReason) {
  Folder f;
  Write(f / "big.bdf", BdfFixture({0x41, 0x42}, 0x2600));
  const Outcome r = OpenWhole(f, "big.bdf", "<page 2600>");
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_EQ(WindowText(f),
            (std::vector<std::string>{"fontedit — big.bdf, U+0000",
                                      "Siden U+2600 kan ikke åbnes: dens tegn fylder 40 x 40 "
                                      "punkter, højst 36 x 36 kan redigeres"}));
}

// The code (in its page) of a Cyrillic glyph whose box holds the pixel the edit toggles, (3, 3)
// from the origin. (bdftopcf gives every glyph of this fixture the font's box, so in the PCF
// every pixel of the page's cell lies in its glyph's box.)
int CyrillicCodeHoldingTheEdit() {
  for (int cp = 0x401; cp <= 0x4FF; ++cp) {
    const Box b = BoxOf(cp);
    if (b.x <= 3 && 3 < b.x + b.w && b.y <= 3 && 3 < b.y + b.h) return cp - 0x400;
  }
  return -1;
}

TEST(WholeFont, APcfOpensAsItsBdfAndIsWrittenBackInPlace) {
  Folder f;
  Write(f / "fix.bdf", BdfFixture(FixtureCodePoints()));
  ASSERT_EQ(ts::RunInFolder(f.path(), "bdftopcf -o fix.pcf fix.bdf", true).status, 0);
  const std::vector<uint8_t> pcf = ReadBytes(f / "fix.pcf");
  // The page of each saved as a .set ("Gem font", under the page's own name): the same font.
  for (const char* font : {"fix.bdf", "fix.pcf"}) {
    const Outcome r = OpenWhole(f, font, "<page 400>fg");
    EXPECT_EQ(r.status, 255) << r.out;
    fs::rename(f / "fix-U0400.set", f / (std::string(font) + ".set"));
  }
  EXPECT_EQ(ReadBytes(f / "fix.pcf.set"), ReadBytes(f / "fix.bdf.set"));
  EXPECT_GT(ReadBytes(f / "fix.bdf.set").size(), 7u + 256u * 16u);

  // The bitmap (and its ink metrics) change in place; nothing else does.
  const int in_box = CyrillicCodeHoldingTheEdit();
  ASSERT_GE(in_box, 0);
  const std::string edit = "<page 400>ta" + std::to_string(in_box) + "<Enter>rt<Enter><Esc>";
  Outcome r = OpenWhole(f, "fix.pcf", edit + "<button write-back>fa");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(WindowText(f),
            (std::vector<std::string>{"fontedit — fix.pcf, U+0400", "Skrevet tilbage: fix.pcf"}));
  EXPECT_EQ(ReadBytes(f / "fix.pcf").size(), pcf.size());
  Write(f / "source.pcf", pcf);
  const SeenFont before = ReadWithFreeType(f / "source.pcf", kProperties);
  const SeenFont after = ReadWithFreeType(f / "fix.pcf", kProperties);
  ASSERT_EQ(after.glyphs.size(), before.glyphs.size());
  EXPECT_EQ(after.properties, before.properties);
  for (const auto& [cp, g] : before.glyphs) {
    SCOPED_TRACE(cp);
    const SeenGlyph& a = after.glyphs.at(cp);
    EXPECT_EQ(a.advance, g.advance);
    if (cp != 0x400u + unsigned(in_box)) {
      EXPECT_EQ(a, g);
      continue;
    }
    std::set<std::pair<int, int>> changed;
    std::set_symmetric_difference(a.pixels.begin(), a.pixels.end(), g.pixels.begin(),
                                  g.pixels.end(), std::inserter(changed, changed.end()));
    EXPECT_EQ(changed, (std::set<std::pair<int, int>>{{3, 3}}));
  }
}

void Le32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Utf8(std::vector<uint8_t>& b, int cp) {
  if (cp < 0x80) {
    b.push_back(uint8_t(cp));
  } else if (cp < 0x800) {
    b.push_back(uint8_t(0xC0 | cp >> 6));
    b.push_back(uint8_t(0x80 | (cp & 0x3F)));
  } else {
    b.push_back(uint8_t(0xE0 | cp >> 12));
    b.push_back(uint8_t(0x80 | ((cp >> 6) & 0x3F)));
    b.push_back(uint8_t(0x80 | (cp & 0x3F)));
  }
}

constexpr uint32_t kPsfHeader = 32, kPsfGlyphBytes = 16;

// A PSF2 of 8 x 16 glyphs with a Unicode table: a glyph for each fixture code point up to
// U+052F; the Cyrillic capital A is the glyph of the Latin one.
std::vector<uint8_t> PsfFixture(std::vector<int>& glyph_of_zhe_out) {
  std::vector<int> cps;
  for (int c : FixtureCodePoints())
    if (c <= 0x52F && c != 0x410) cps.push_back(c);
  std::vector<uint8_t> b = {0x72, 0xB5, 0x4A, 0x86};
  Le32(b, 0);
  Le32(b, kPsfHeader);
  Le32(b, 1);  // a Unicode table
  Le32(b, uint32_t(cps.size()));
  Le32(b, kPsfGlyphBytes);
  Le32(b, 16);
  Le32(b, 8);
  for (int c : cps)
    for (uint32_t r = 0; r < kPsfGlyphBytes; ++r) b.push_back(uint8_t(Mix(uint32_t(c * 64) + r)));
  for (std::size_t i = 0; i < cps.size(); ++i) {
    Utf8(b, cps[i]);
    if (cps[i] == 'A') Utf8(b, 0x410);
    if (cps[i] == 0x416) glyph_of_zhe_out.push_back(int(i));
    b.push_back(0xFF);
  }
  return b;
}

// The bits that differ between two byte strings, as (byte, bit) places.
std::vector<std::pair<std::size_t, int>> BitsThatDiffer(const std::vector<uint8_t>& a,
                                                        const std::vector<uint8_t>& b) {
  std::vector<std::pair<std::size_t, int>> out;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    for (int bit = 0; bit < 8; ++bit)
      if (((a[i] ^ b[i]) >> (7 - bit)) & 1) out.push_back({i, bit});
  return out;
}

TEST(WholeFont, APsfWithAUnicodeTableKeepsEveryByteButTheToggledBit) {
  Folder f;
  std::vector<int> zhe;
  const std::vector<uint8_t> source = PsfFixture(zhe);
  ASSERT_EQ(zhe.size(), 1u);
  Write(f / "fix.psf", source);
  const Outcome r = OpenWhole(f, "fix.psf", std::string(kEditZhe) + "<button write-back>fa");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<uint8_t> written = ReadBytes(f / "fix.psf");
  ASSERT_EQ(written.size(), source.size());
  // Row 8 from the top of the 16-row cell (the cursor's row 8 from the bottom), column 4.
  const std::size_t row = kPsfHeader + std::size_t(zhe[0]) * kPsfGlyphBytes + 8;
  EXPECT_EQ(BitsThatDiffer(source, written), (std::vector<std::pair<std::size_t, int>>{{row, 3}}));
  EXPECT_EQ(WindowText(f)[0], "fontedit — fix.psf, U+0400");

  // The glyph shared by U+0041 and U+0410, edited on the Cyrillic page, is one glyph.
  Write(f / "fix.psf", source);
  const Outcome shared = OpenWhole(
      f, "fix.psf",
      "<page 400>ta16<Enter>rt<Enter><Esc><page 0>ta65<Enter>rt<Enter><Esc><button write-back>fa");
  ASSERT_EQ(shared.status, 0) << shared.out;
  EXPECT_EQ(BitsThatDiffer(source, ReadBytes(f / "fix.psf")),
            (std::vector<std::pair<std::size_t, int>>{}));
  EXPECT_EQ(ReadBytes(f / "fix.psf").size(), source.size());
}

TEST(WholeFont, AHexFontKeepsEveryLineButTheEditedOne) {
  Folder f;
  std::ostringstream o;
  std::vector<int> cps = FixtureCodePoints();
  for (int c : cps) {
    char line[16];
    std::snprintf(line, sizeof line, "%04X:", c);
    o << line;
    // Box Drawing 16 wide, the rest 8.
    const int bytes = c >= 0x2500 ? 32 : 16;
    for (int i = 0; i < bytes; ++i) {
      char d[4];
      std::snprintf(d, sizeof d, "%02X", unsigned(Mix(uint32_t(c * 64 + i)) & 0xFF));
      o << d;
    }
    o << "\n";
  }
  Write(f / "fix.hex", o.str());
  const std::vector<std::string> source = Lines(f / "fix.hex");
  const Outcome r = OpenWhole(f, "fix.hex", std::string(kEditZhe) + "<button write-back>fa");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> written = Lines(f / "fix.hex");
  ASSERT_EQ(written.size(), source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i].rfind("0416:", 0) != 0) {
      EXPECT_EQ(written[i], source[i]) << i;
      continue;
    }
    // Row 8 from the top (the cell is the page's 8 x 16), pixel 4: one bit of one digit.
    std::string want = source[i];
    const std::size_t digit = 5 + 8 * 2;
    want[digit] = "0123456789ABCDEF"[std::stoi(want.substr(digit, 1), nullptr, 16) ^ 0x1];
    EXPECT_EQ(written[i], want);
  }
}


// A font dropped on the window (or clicked in the panel's list of the folder's other fonts)
// through fontedit-headless, without --open.
Outcome Plain(const Folder& f, const std::string& keys) {
  return f.Editor(keys, "--window-text window.txt");
}

TEST(WholeFontDrop, AFontThatCanBeBothAsksAndEachAnswerDoesWhatItSays) {
  struct Case {
    const char* answer;
    std::vector<std::string> window;  // the title and the status line after the answer
    bool set_made;
  };
  const Case cases[] = {
      {"drop-whole", {"fontedit — fix.bdf, U+0000", "fix.bdf er åbnet hel"}, false},
      {"drop-set", {"fontedit — fix", "fix.bdf hentet som fix.set"}, true},
      {"drop-cancel", {"fontedit — normal", "fix.bdf er ikke åbnet"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Folder f;
    Write(f / "fix.bdf", BdfFixture(FixtureCodePoints()));
    // While the question is open the editor goes on: a glyph is edited and the edit left first.
    const Outcome r = Plain(f, std::string("<drop fix.bdf><shot asked.pbm>rt<Esc><button ") +
                                 c.answer + ">fa");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(WindowText(f), c.window);
    EXPECT_EQ(fs::exists(f / "fix.set"), c.set_made);
  }
  // The question itself, before the answer.
  Folder f;
  Write(f / "fix.bdf", BdfFixture(FixtureCodePoints()));
  const Outcome r = Plain(f, "<drop fix.bdf>");
  EXPECT_EQ(r.status, 255) << r.out;  // the script ran out: Ctrl-Break
  EXPECT_EQ(WindowText(f),
            (std::vector<std::string>{"fontedit — normal",
                                      "fix.bdf kan åbnes hel, med alle sine tegn, og skrives "
                                      "tilbage i sit eget format, eller lægges i mappen som "
                                      "fix.set (højst 256 tegn)"}));
  EXPECT_FALSE(fs::exists(f / "fix.set"));
}

TEST(WholeFontDrop, WhatCannotBeASetOpensWholeAtOnceAndWhatNeitherCanBeIsRefused) {
  struct Case {
    const char* what;
    std::string font;
    std::vector<std::string> window;
  };
  const Case cases[] = {
      // A glyph of 40 x 40 at U+2588, which the conversion's code page holds: no .set, but the
      // first page opens whole.
      {"opened whole", BdfFixture({0x41, 0x42}, 0x2588),
       {"fontedit — fix.bdf, U+0000", "fix.bdf er åbnet hel"}},
      // The one glyph is too large for a .set and for a page.
      {"refused", BdfFixture({}, 0x41),
       {"fontedit — normal",
        "fix.bdf kan ikke åbnes hel. Siden 0-255 kan ikke åbnes: dens tegn fylder 40 x 40 "
        "punkter, højst 36 x 36 kan redigeres"}},
      {"no font", "no font here\n",
       {"fontedit — normal", "fix.bdf kunne ikke læses som font"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    Write(f / "fix.bdf", c.font);
    const Outcome r = Plain(f, "<drop fix.bdf>fa");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(WindowText(f), c.window);
    EXPECT_FALSE(fs::exists(f / "fix.set"));
  }
}

TEST(WholeFontDrop, TheFolderListsItsOtherFontsAndAClickOpensOneWhole) {
  Folder f;
  Write(f / "fix.bdf", BdfFixture(FixtureCodePoints()));
  // Neither is listed: no font's extension, and a text that is no text form of a font.
  Write(f / "notes", "no font\n");
  Write(f / "notes.txt", "no font\n");
  const Outcome r = Plain(f, "<button whole-1><page 416>fa");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(WindowText(f)[0], "fontedit — fix.bdf, U+0400");
  const Outcome none = Plain(f, "<button whole-2>fa");
  EXPECT_EQ(none.status, 1) << none.out;  // the panel shows no second one
}

TEST(WholeFontDrop, UnwrittenChangesAreAskedAboutBeforeAnythingReplacesTheFont) {
  const std::string asked =
      "Fonten, der er åbnet hel, har ændringer, der ikke er skrevet tilbage; de går tabt, "
      "undtagen den viste side, som gemmes som kopi. Åbn ";
  struct Case {
    const char* what;
    std::string keys;
    std::vector<std::string> window;
  };
  const Case cases[] = {
      {"a drop, asked", "<drop other.bdf>",
       {"fontedit — fix.bdf, U+0400 •", asked + "other.bdf alligevel?"}},
      {"a drop, cancelled", "<drop other.bdf><button drop-cancel>",
       {"fontedit — fix.bdf, U+0400 •", "other.bdf er ikke åbnet"}},
      // The page shown is kept as a recovery copy, as the question says.
      {"a drop, opened whole", "<drop other.bdf><button drop-whole>",
       {"fontedit — other.bdf, U+0000", "Kopi gemt: fix-U0400.set (Side)"}},
      {"a .set of the folder dropped", "<drop normal.set><button drop-set>",
       {"fontedit — normal", "Kopi gemt: fix-U0400.set (Hent font)"}},
      {"the folder's list, asked", "<button whole-2>",
       {"fontedit — fix.bdf, U+0400 •", asked + "other.bdf alligevel?"}},
      {"the folder's .set, cancelled", "<button font-2><button drop-cancel>",
       {"fontedit — fix.bdf, U+0400 •", "normal.set er ikke åbnet"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    Write(f / "fix.bdf", BdfFixture(FixtureCodePoints()));
    Write(f / "other.bdf", BdfFixture({0x41, 0x42}));
    fs::create_directory(f / "copies");
    const Outcome r = f.Editor(std::string(kEditZhe) + c.keys,
                               "--recovery copies --window-text window.txt --open fix.bdf");
    EXPECT_EQ(r.status, 255) << r.out;  // the script ran out: Ctrl-Break
    EXPECT_EQ(WindowText(f), c.window);
  }
}

}  // namespace
