// Fonts opened whole through fontedit-headless --open: a page of 256 codes edited in the editor
// and the whole font written back with the button "write-back". The fixtures are made here: a
// BDF of about a thousand glyphs across several blocks of Unicode (each glyph its own box and
// bits, with properties and comments), the PCF bdftopcf makes of it, a PSF2 with a Unicode table
// and a Unifont .hex. FreeType reads the BDF back as a program using the font would.
#include <sys/stat.h>

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include FT_WINFONTS_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/yaff.h"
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
  // A Windows font's codes are a charmap of their own.
  if (face->charmap == nullptr && face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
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
  // What FreeType says of every font: its names, sizes and line metrics, and a Windows font's
  // header.
  auto& p = seen.properties;
  p["family"] = face->family_name ? face->family_name : "";
  p["style"] = face->style_name ? face->style_name : "";
  p["glyphs"] = std::to_string(face->num_glyphs);
  p["flags"] = std::to_string(face->face_flags) + " " + std::to_string(face->style_flags);
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    const FT_Bitmap_Size& z = face->available_sizes[i];
    p["size " + std::to_string(i)] = std::to_string(z.height) + " " + std::to_string(z.width) + " " +
                                     std::to_string(z.size) + " " + std::to_string(z.x_ppem);
  }
  const FT_Size_Metrics& m = face->size->metrics;
  p["line"] = std::to_string(m.ascender) + " " + std::to_string(m.descender) + " " +
              std::to_string(m.height) + " " + std::to_string(m.max_advance);
  FT_WinFNT_HeaderRec h{};
  if (FT_Get_WinFNT_Header(face, &h) == 0)
    p["winfnt"] = std::to_string(h.version) + " " + std::string(reinterpret_cast<const char*>(h.copyright), strnlen(reinterpret_cast<const char*>(h.copyright), 60)) +
                  " " + std::to_string(h.ascent) + " " + std::to_string(h.pixel_height) + " " +
                  std::to_string(h.pixel_width) + " " + std::to_string(h.avg_width) + " " +
                  std::to_string(h.max_width) + " " + std::to_string(h.first_char) + " " +
                  std::to_string(h.last_char) + " " + std::to_string(h.default_char) + " " +
                  std::to_string(h.charset) + " " + std::to_string(h.weight) + " " +
                  std::to_string(h.pitch_and_family);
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
  for (const std::string& name : kProperties) EXPECT_EQ(after.properties.count(name), 1u) << name;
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

TEST(WholeFont, AFileThatMayNotBeWrittenIsLeftAloneAndTheStatusLineSaysWhy) {
  Folder f;
  Write(f / "fix.bdf", BdfFixture(FixtureCodePoints()));
  const std::vector<uint8_t> source = ReadBytes(f / "fix.bdf");
  fs::permissions(f / "fix.bdf", fs::perms::owner_read | fs::perms::group_read |
                                     fs::perms::others_read);
  const Outcome r = OpenWhole(f, "fix.bdf", std::string(kEditZhe) + "<button write-back>");
  EXPECT_EQ(r.status, 255) << r.out;  // the script ran out: Ctrl-Break
  EXPECT_EQ(WindowText(f),
            (std::vector<std::string>{
                "fontedit — fix.bdf, U+0400 •",
                "Fonten kunne ikke skrives tilbage til fix.bdf: filen må ikke skrives"}));
  EXPECT_EQ(ReadBytes(f / "fix.bdf"), source);
}

TEST(WholeFont, AFileChangedSinceItWasReadIsWrittenOverOnlyAtTheSecondWriteBack) {
  // A text-form font; the snapshot of the text screen written over its file stands for another
  // program changing the file while the font is open.
  const std::string font = "width 4\nheight 2\nfirst 65\nlast 65\n\ncode 0x41\n.##.\n#..#\n";
  for (const bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "written back twice" : "once");
    Folder f;
    Write(f / "fix.txt", font);
    const Outcome r = OpenWhole(f, "fix.txt",
                                std::string("rt<Enter><Esc><shot fix.txt><button write-back>") +
                                    (twice ? "<button write-back>" : ""));
    EXPECT_EQ(r.status, 255) << r.out;  // the script ran out: Ctrl-Break
    const std::vector<std::string> text = WindowText(f);
    ASSERT_EQ(text.size(), 2u);
    const std::vector<uint8_t> now = ReadBytes(f / "fix.txt");
    const std::string head(now.begin(),
                           now.begin() + std::ptrdiff_t(std::min<std::size_t>(8, now.size())));
    if (twice) {
      EXPECT_EQ(text[1], "Skrevet tilbage: fix.txt");
      EXPECT_EQ(head, "width 4\n");  // the font, with the edit, over the other program's file
    } else {
      EXPECT_EQ(text[1], "fix.txt er ændret, siden fonten blev åbnet; skriv tilbage igen for at "
                         "skrive hen over ændringerne");
      EXPECT_NE(head, "width 4\n");  // the other program's file, as it left it
    }
  }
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

// ---- the formats written back whole: yaff, OpenType, Windows; PCF and BDF glyphs grown -------

// A glyph edited on its page: code `code` of the page at `page` (hex), the pixel under the
// character editor's first cursor toggled (column 4, row 8 from the bottom of the page's cell).
std::string EditOf(const std::string& page, int code) {
  return "<page " + page + ">ta" + std::to_string(code) + "<Enter>rt<Enter><Esc>";
}

// Every glyph and property FreeType gives as the source's, but the glyph at `cp`, which differs
// by exactly `pixel` and advances as it did.
void ExpectOnlyThePixelToggled(const SeenFont& before, const SeenFont& after, unsigned long cp,
                               std::pair<int, int> pixel) {
  ASSERT_EQ(after.glyphs.size(), before.glyphs.size());
  ASSERT_EQ(before.glyphs.count(cp), 1u) << cp;
  EXPECT_EQ(after.properties, before.properties);
  for (const auto& [c, g] : before.glyphs) {
    SCOPED_TRACE(c);
    ASSERT_EQ(after.glyphs.count(c), 1u);
    const SeenGlyph& a = after.glyphs.at(c);
    EXPECT_EQ(a.advance, g.advance);
    if (c != cp) {
      EXPECT_EQ(a, g);
      continue;
    }
    std::set<std::pair<int, int>> changed;
    std::set_symmetric_difference(a.pixels.begin(), a.pixels.end(), g.pixels.begin(),
                                  g.pixels.end(), std::inserter(changed, changed.end()));
    EXPECT_EQ(changed, (std::set<std::pair<int, int>>{pixel}));
  }
}

bool BoxHolds(const Box& b, int x, int y) {
  return b.x <= x && x < b.x + b.w && b.y <= y && y < b.y + b.h;
}

// The code (in its page) of a Cyrillic glyph of the fixture whose box does (or does not) hold
// the pixel the edit toggles, (3, 3) from the origin.
int CyrillicCode(bool holding) {
  for (int cp = 0x401; cp <= 0x4FF; ++cp)
    if (BoxHolds(BoxOf(cp), 3, 3) == holding) return cp - 0x400;
  return -1;
}

// The fixture with proportional spacing, so that bdftopcf keeps each glyph's own box.
std::string ProportionalFixture() {
  std::string bdf = BdfFixture(FixtureCodePoints());
  const std::size_t at = bdf.find("-C-80-");
  bdf.replace(at, 6, "-P-80-");
  return bdf;
}

TEST(WholeFont, ABdfOrPcfGlyphEditedOutsideItsBoxGrowsItKeepingItsOriginAndAdvance) {
  const int code = CyrillicCode(false);
  ASSERT_GE(code, 0);
  ASSERT_FALSE(BoxHolds(BoxOf(0x400 + code), 3, 3));
  for (const char* font : {"fix.bdf", "fix.pcf"}) {
    SCOPED_TRACE(font);
    Folder f;
    Write(f / "fix.bdf", ProportionalFixture());
    ASSERT_EQ(ts::RunInFolder(f.path(), "bdftopcf -o fix.pcf fix.bdf", true).status, 0);
    fs::copy_file(f / font, f / (std::string("source.") + fs::path(font).extension().string().substr(1)));
    const Outcome r = OpenWhole(f, font, EditOf("400", code) + "<button write-back>fa");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(WindowText(f)[1], std::string("Skrevet tilbage: ") + font);
    const std::string source = std::string("source") + fs::path(font).extension().string();
    ExpectOnlyThePixelToggled(ReadWithFreeType(f / source, kProperties),
                              ReadWithFreeType(f / font, kProperties), 0x400u + unsigned(code),
                              {3, 3});
  }
}

// The bounds a PCF's accelerator tables state: left, right, advance, ascent, descent of the
// least and the greatest box, and of the ink when the table holds them.
struct PcfBounds {
  std::vector<int> lo, hi, ink_lo, ink_hi;
  bool operator==(const PcfBounds&) const = default;
  friend std::ostream& operator<<(std::ostream& o, const PcfBounds& b) {
    for (const std::vector<int>* m : {&b.lo, &b.hi, &b.ink_lo, &b.ink_hi}) {
      o << "(";
      for (int v : *m) o << " " << v;
      o << " )";
    }
    return o;
  }
};
std::vector<PcfBounds> AcceleratorBounds(const std::vector<uint8_t>& b) {
  auto le = [&](std::size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
  };
  std::vector<PcfBounds> out;
  for (uint32_t i = 0; i < le(4); ++i) {
    const std::size_t e = 8 + 16 * std::size_t(i);
    if (le(e) != 2u && le(e) != 256u) continue;
    const uint32_t format = le(e + 4);
    const std::size_t t = le(e + 12);
    auto s16 = [&](std::size_t at) {
      const unsigned v = (format & 4) ? unsigned(b[t + at]) << 8 | b[t + at + 1] : unsigned(b[t + at + 1]) << 8 | b[t + at];
      return int(int16_t(uint16_t(v)));
    };
    auto metric = [&](std::size_t at) {
      std::vector<int> m;
      for (int k = 0; k < 5; ++k) m.push_back(s16(at + 2 * std::size_t(k)));
      return m;
    };
    PcfBounds p{metric(24), metric(36), {}, {}};
    if (format & 0x100) {
      p.ink_lo = metric(48);
      p.ink_hi = metric(60);
    }
    out.push_back(p);
  }
  return out;
}

// The ink bounds of the glyphs FreeType gives that have pixels: least and greatest left, right,
// ascent and descent.
std::pair<std::vector<int>, std::vector<int>> InkBounds(const SeenFont& s) {
  std::vector<int> lo = {1 << 20, 1 << 20, 1 << 20, 1 << 20}, hi = {-(1 << 20), -(1 << 20), -(1 << 20), -(1 << 20)};
  for (const auto& [cp, g] : s.glyphs) {
    if (g.pixels.empty()) continue;
    int l = 1 << 20, r = -(1 << 20), a = -(1 << 20), d = -(1 << 20);
    for (const auto& [x, y] : g.pixels) l = std::min(l, x), r = std::max(r, x + 1), a = std::max(a, y + 1), d = std::max(d, -y);
    const int v[] = {l, r, a, d};
    for (int k = 0; k < 4; ++k) lo[std::size_t(k)] = std::min(lo[std::size_t(k)], v[k]), hi[std::size_t(k)] = std::max(hi[std::size_t(k)], v[k]);
  }
  return {lo, hi};
}

TEST(WholeFont, APcfGlyphGrownOrInkedFurtherUpdatesTheAcceleratorsBounds) {
  // Three glyphs 3 wide from the origin, advancing 8 or 7 (so that bdftopcf keeps their boxes):
  // the edit's pixel (3, 2) lies right of every box and every glyph's ink.
  const std::string bdf =
      "STARTFONT 2.1\n"
      "FONT -fontedit-Small-Medium-R-Normal--10-100-75-75-P-80-ISO10646-1\n"
      "SIZE 10 75 75\nFONTBOUNDINGBOX 3 10 0 -2\n"
      "STARTPROPERTIES 4\nFONT_ASCENT 8\nFONT_DESCENT 2\nCHARSET_REGISTRY \"ISO10646\"\n"
      "CHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 3\n"
      "STARTCHAR A\nENCODING 1040\nSWIDTH 800 0\nDWIDTH 8 0\nBBX 3 10 0 -2\nBITMAP\n"
      "E0\nA0\nA0\nE0\nA0\nA0\nA0\nA0\nA0\n00\nENDCHAR\n"
      "STARTCHAR B\nENCODING 1041\nSWIDTH 700 0\nDWIDTH 7 0\nBBX 3 10 0 -2\nBITMAP\n"
      "E0\n80\n80\nE0\nA0\nA0\nA0\nE0\n00\n00\nENDCHAR\n"
      "STARTCHAR Zhe\nENCODING 1046\nSWIDTH 800 0\nDWIDTH 8 0\nBBX 3 10 0 -2\nBITMAP\n"
      "40\n40\n40\n40\n40\n40\n40\n40\n00\n00\nENDCHAR\n"
      "ENDFONT\n";
  Folder f;
  Write(f / "small.bdf", bdf);
  ASSERT_EQ(ts::RunInFolder(f.path(), "bdftopcf -o small.pcf small.bdf && cp small.pcf source.pcf", true).status, 0);
  const Outcome r = OpenWhole(f, "small.pcf", kEditZhe + std::string("<button write-back>fa"));
  ASSERT_EQ(r.status, 0) << r.out;
  const SeenFont before = ReadWithFreeType(f / "source.pcf", kProperties);
  const SeenFont after = ReadWithFreeType(f / "small.pcf", kProperties);
  ExpectOnlyThePixelToggled(before, after, 0x416, {3, 2});
  const std::vector<PcfBounds> was = AcceleratorBounds(ReadBytes(f / "source.pcf"));
  const std::vector<PcfBounds> is = AcceleratorBounds(ReadBytes(f / "small.pcf"));
  ASSERT_FALSE(was.empty());
  ASSERT_EQ(is.size(), was.size());
  for (std::size_t i = 0; i < was.size(); ++i) {
    SCOPED_TRACE(i);
    // The greatest box and ink reach one column further right, and the ink that ended least
    // far right (Zhe's, at 2) now ends at 4: the others' 3 is the least.
    PcfBounds want = was[i];
    EXPECT_EQ(want.hi[1], 3);
    want.hi[1] = 4;
    if (!want.ink_hi.empty()) {
      EXPECT_EQ(want.ink_lo[1], 2);
      want.ink_lo[1] = 3;
      want.ink_hi[1] = 4;
    }
    EXPECT_EQ(is[i], want);
    // The ink bounds are the glyphs' ink, before and after.
    if (was[i].ink_lo.empty()) continue;
    for (const auto& [seen, stated] : {std::pair{&before, &was[i]}, std::pair{&after, &is[i]}}) {
      const auto [lo, hi] = InkBounds(*seen);
      EXPECT_EQ((std::vector<int>{stated->ink_lo[0], stated->ink_lo[1], stated->ink_lo[3], stated->ink_lo[4]}), lo);
      EXPECT_EQ((std::vector<int>{stated->ink_hi[0], stated->ink_hi[1], stated->ink_hi[3], stated->ink_hi[4]}), hi);
    }
  }
}

TEST(WholeFont, AnOtbIsWrittenBackWithEveryOtherGlyphAndNameAsItWas) {
  struct Case {
    const char* what;
    const char* options;  // fonttosfnt's
    int code;
    int same_size;  // -1: either
  };
  const Case cases[] = {
      {"in its box: the image changes where it lies", "-c", CyrillicCode(true), 1},
      {"outside its box: an image of its own", "-c", CyrillicCode(false), 0},
      {"byte-aligned images, in the box", "-b -c", CyrillicCode(true), 1},
      {"byte-aligned images, outside the box", "-b -c", CyrillicCode(false), 0},
      {"cropped glyphs", "", CyrillicCode(false), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.code, 0);
    Folder f;
    Write(f / "fix.bdf", ProportionalFixture());
    ASSERT_EQ(ts::RunInFolder(f.path(), std::string("fonttosfnt ") + c.options +
                                            " -o fix.otb fix.bdf && cp fix.otb source.otb", true).status, 0);
    const Outcome r = OpenWhole(f, "fix.otb", EditOf("400", c.code) + "<button write-back>fa");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(WindowText(f), (std::vector<std::string>{"fontedit — fix.otb, U+0400", "Skrevet tilbage: fix.otb"}));
    if (c.same_size >= 0) {
      EXPECT_EQ(ReadBytes(f / "fix.otb").size() == ReadBytes(f / "source.otb").size(), c.same_size == 1);
    }
    const SeenFont before = ReadWithFreeType(f / "source.otb", {});
    ASSERT_GT(before.glyphs.size(), 900u);
    ExpectOnlyThePixelToggled(before, ReadWithFreeType(f / "fix.otb", {}), 0x400u + unsigned(c.code), {3, 3});
    // Written back again, from the file as it now is: the edit undone.
    const Outcome again = OpenWhole(f, "fix.otb", EditOf("400", c.code) + "<button write-back>fa");
    ASSERT_EQ(again.status, 0) << again.out;
    const SeenFont back = ReadWithFreeType(f / "fix.otb", {});
    EXPECT_EQ(back.glyphs, before.glyphs);
    EXPECT_EQ(back.properties, before.properties);
  }
}

#ifdef FONTEDIT_FONT
TEST(WholeFont, AWindowsFontIsWrittenBackInPlaceAndASharedBitmapGetsItsOwn) {
  struct Case {
    const char* what;
    const char* file;
    int code;  // in code page 1251
    bool same_size;
  };
  const Case cases[] = {
      {".fon, Zhe in place", "fix.fon", 0xC6, true},
      {".fon, the en dash the source lacks (it shows the space's bitmap)", "fix.fon", 0x96, false},
      {".fnt, the en dash", "fix.fnt", 0x96, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    Write(f / "fix.bdf", BdfFixture(FixtureCodePoints()));
    const std::string made = std::string(c.file) == "fix.fnt" ? "fix.win" : "fix.fon";
    ASSERT_EQ(ts::RunInFolder(f.path(), ts::ShellQuote(FONTEDIT_FONT) + " convert --encoding cp1251 fix.bdf " + made +
                                            (made != c.file ? " && mv " + made + " " + c.file : "") +
                                            " && cp " + c.file + " source.fon",
                              true).status, 0);
    const Outcome r = OpenWhole(f, c.file, EditOf("0", c.code) + "<button write-back>fa");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(WindowText(f)[1], std::string("Skrevet tilbage: ") + c.file);
    EXPECT_EQ(ReadBytes(f / c.file).size() == ReadBytes(f / "source.fon").size(), c.same_size);
    const SeenFont before = ReadWithFreeType(f / "source.fon", {});
    ASSERT_GT(before.glyphs.size(), 200u);
    ExpectOnlyThePixelToggled(before, ReadWithFreeType(f / c.file, {}), unsigned(c.code), {3, 3});
  }
}
TEST(WholeFont, AWindowsGlyphEditedPastItsAdvanceIsRefusedAndTheFileLeftAlone) {
  // Zhe advances 3: the edit's pixel (3, 2) lies past it, in the cell of the wider glyphs.
  const std::string bdf =
      "STARTFONT 2.1\nFONT -fontedit-Small-Medium-R-Normal--10-100-75-75-P-80-ISO10646-1\n"
      "SIZE 10 75 75\nFONTBOUNDINGBOX 3 10 0 -2\nSTARTPROPERTIES 4\nFONT_ASCENT 8\n"
      "FONT_DESCENT 2\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\n"
      "CHARS 2\n"
      "STARTCHAR A\nENCODING 1040\nSWIDTH 800 0\nDWIDTH 8 0\nBBX 3 10 0 -2\nBITMAP\n"
      "E0\nA0\nA0\nE0\nA0\nA0\nA0\nA0\nA0\n00\nENDCHAR\n"
      "STARTCHAR Zhe\nENCODING 1046\nSWIDTH 300 0\nDWIDTH 3 0\nBBX 3 10 0 -2\nBITMAP\n"
      "40\n40\n40\n40\n40\n40\n40\n40\n00\n00\nENDCHAR\nENDFONT\n";
  Folder f;
  Write(f / "small.bdf", bdf);
  ASSERT_EQ(ts::RunInFolder(f.path(), ts::ShellQuote(FONTEDIT_FONT) +
                                          " convert --encoding cp1251 small.bdf small.fon", true).status, 0);
  const std::vector<uint8_t> source = ReadBytes(f / "small.fon");
  const Outcome r = OpenWhole(f, "small.fon", EditOf("0", 0xC6) + "<button write-back>fa");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(WindowText(f)[1],
            "Fonten kunne ikke skrives tilbage: et tegn når uden for det felt, formatet har til det");
  EXPECT_EQ(ReadBytes(f / "small.fon"), source);
}
#endif

// A yaff of the fixture's glyphs by Unicode label: a comment, properties, the baseline 4 rows
// above the cell's bottom, each glyph its own box by its bearings.
std::string YaffFixture() {
  std::ostringstream o;
  o << "# A fixture of the tests.\n\nname: Fixture\nfamily: Fixture\nshift-up: -4\n";
  for (int cp : FixtureCodePoints()) {
    const Box b = BoxOf(cp);
    char label[16];
    std::snprintf(label, sizeof label, "u+%04x:\n", unsigned(cp));
    o << "\n" << label;
    if (b.w == 0) o << "    -\n";
    for (int r = 0; r < b.h; ++r) {
      const unsigned v = Mix(uint32_t(cp * 64 + r));
      o << "    ";
      for (int x = 0; x < b.w; ++x) o << ((v >> (7 - x)) & 1 ? '@' : '.');
      o << "\n";
    }
    o << "\n    left-bearing: " << b.x << "\n    shift-up: " << b.y + 4
      << "\n    right-bearing: " << 8 - b.x - b.w << "\n";
  }
  return o.str();
}

// A glyph as our reader gives it: its pixels against the origin and its advance.
std::map<std::u32string, SeenGlyph> ReadYaffGlyphs(const fs::path& p) {
  const std::vector<uint8_t> b = ReadBytes(p);
  const formats::SourceFont src = formats::ReadYaff(std::string(b.begin(), b.end()), p.string());
  std::map<std::u32string, SeenGlyph> out;
  for (const formats::SourceGlyph& g : src.glyphs) {
    SeenGlyph s;
    s.advance = g.advance;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x)
        if (g.Pixel(x, y)) s.pixels.insert({g.left + x, g.bottom + g.height - 1 - y});
    out[std::u32string(g.chars.begin(), g.chars.end())] = s;
  }
  return out;
}

TEST(WholeFont, AYaffKeepsEveryLineButTheEditedGlyphsAndReadsBackAsItWas) {
  struct Case {
    const char* what;
    int code;
  };
  const Case cases[] = {
      {"in its box: one row changes", CyrillicCode(true)},
      {"outside its box: its rows and bearings", CyrillicCode(false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    Write(f / "fix.yaff", YaffFixture());
    Write(f / "source.yaff", YaffFixture());
    const Outcome r = OpenWhole(f, "fix.yaff", EditOf("400", c.code) + "<button write-back>fa");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(WindowText(f)[1], "Skrevet tilbage: fix.yaff");
    const auto before = ReadYaffGlyphs(f / "source.yaff"), after = ReadYaffGlyphs(f / "fix.yaff");
    ASSERT_EQ(after.size(), before.size());
    const std::u32string zhe(1, char32_t(0x400 + c.code));
    for (const auto& [chars, g] : before) {
      const SeenGlyph& a = after.at(chars);
      EXPECT_EQ(a.advance, g.advance);
      if (chars != zhe) {
        EXPECT_EQ(a, g);
        continue;
      }
      std::set<std::pair<int, int>> changed;
      std::set_symmetric_difference(a.pixels.begin(), a.pixels.end(), g.pixels.begin(),
                                    g.pixels.end(), std::inserter(changed, changed.end()));
      EXPECT_EQ(changed, (std::set<std::pair<int, int>>{{3, 3}}));
    }
    // The lines before the glyph's record and after it are the source's.
    const std::vector<std::string> was = Lines(f / "source.yaff"), is = Lines(f / "fix.yaff");
    char label[16];
    std::snprintf(label, sizeof label, "u+%04x:", unsigned(0x400 + c.code));
    const std::size_t at = std::size_t(std::find(was.begin(), was.end(), std::string(label)) - was.begin());
    ASSERT_LT(at, was.size());
    const std::size_t record = 1 + std::size_t(BoxOf(0x400 + c.code).h) + 4;  // rows, bearings
    const std::size_t tail = was.size() - at - 1 - record;
    ASSERT_GE(is.size(), at + tail);
    EXPECT_TRUE(std::equal(was.begin(), was.begin() + std::ptrdiff_t(at + 1), is.begin()));
    EXPECT_TRUE(std::equal(was.end() - std::ptrdiff_t(tail), was.end(), is.end() - std::ptrdiff_t(tail)));
    if (BoxHolds(BoxOf(0x400 + c.code), 3, 3)) {
      ASSERT_EQ(is.size(), was.size());
      int differ = 0;
      for (std::size_t i = 0; i < was.size(); ++i) differ += was[i] != is[i];
      EXPECT_EQ(differ, 1);
    }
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
  for (const Case& c : cases)
    for (const bool in_editor : {false, true}) {
      SCOPED_TRACE(std::string(c.answer) + (in_editor ? " in the character editor" : ""));
      Folder f;
      Write(f / "fix.bdf", BdfFixture(FixtureCodePoints()));
      // While the question is open the editor goes on: a glyph is edited and the edit left
      // first, or the question answered from the editor, which ends as with Esc when the answer
      // brings a font in and goes on when it does not.
      const bool stays = in_editor && std::string_view(c.answer) == "drop-cancel";
      const Outcome r = Plain(f, std::string("<drop fix.bdf><shot asked.pbm>rt") +
                                     (in_editor ? "" : "<Esc>") + "<button " + c.answer + ">" +
                                     (stays ? "<Esc>" : "") + "fa");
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
  // Nor a picture that is no sheet of glyphs this program wrote (a screenshot, say).
  Write(f / "picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
  // Nor what is no regular file; a named pipe is not opened, which would wait for a writer.
  ASSERT_EQ(::mkfifo((f / "pipe.psf").c_str(), 0600), 0);
  fs::create_directory(f / "folder.bdf");
  const Outcome r = Plain(f, "<button whole-1><page 416>fa");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(WindowText(f)[0], "fontedit — fix.bdf, U+0400");
  const Outcome none = Plain(f, "<button whole-2>fa");
  EXPECT_EQ(none.status, 1) << none.out;  // the panel shows no second one
}

TEST(WholeFontDrop, UnwrittenChangesAreAskedAboutBeforeAnythingReplacesTheFont) {
  const std::string asked =
      "Fonten, der er åbnet hel, har ændringer, der ikke er skrevet tilbage. Åbn ";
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
      // Once answered, the whole font's changes are kept as its recovery copy.
      {"a drop, opened whole", "<drop other.bdf><button drop-whole>",
       {"fontedit — other.bdf, U+0000", "Kopi gemt: fix.bdf (Hent font)"}},
      {"a .set of the folder dropped", "<drop normal.set><button drop-set>",
       {"fontedit — normal", "Kopi gemt: fix.bdf (Hent font)"}},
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
