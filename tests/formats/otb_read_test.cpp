// Reading OpenType bitmap fonts the tool does not write: every EBLC index format and EBDT image
// format of one-bit glyphs, fonts of several strikes, Apple's bloc/bdat. The fixtures are built
// here byte by byte from the OpenType tables' layout (a small sfnt builder of their own) and are
// first loaded through FreeType, so that what the reader is held to is a valid font.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "formats/formats.h"
#include "formats/otb.h"
#include "tests/formats/files.h"
#include "tests/support/scratch.h"
#include "tests/tools/tool.h"
#include "console/machine/bitrows.h"

namespace {

using tools_test::Tool;
using tools_test::ToolRun;
using formats_test::WriteAll;
using ts::ScratchDir;

// Big-endian bytes.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& U8(unsigned v) {
    b.push_back(uint8_t(v & 0xFF));
    return *this;
  }
  Bytes& I8(int v) { return U8(unsigned(v) & 0xFF); }
  Bytes& U16(unsigned v) { return U8(v >> 8).U8(v); }
  Bytes& U32(uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
  Bytes& Add(const std::vector<uint8_t>& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
  Bytes& Pad4() {
    b.resize((b.size() + 3) / 4 * 4, 0);
    return *this;
  }
  std::size_t Size() const { return b.size(); }
};

// A glyph as its source font has it: the raster drawn '#' and '.', top row first, its left edge
// right of the origin, its top row's distance above the baseline, and its advance.
struct Pic {
  char32_t ch;
  int gid;
  int left, top, advance;
  std::vector<std::string> rows;
  int Width() const { return int(rows[0].size()); }
  int Height() const { return int(rows.size()); }
};

// Different sizes and places: above the baseline, below it, left of the origin, two bytes wide.
const Pic kA{U'A', 1, 0, 7, 6, {"..#..", ".#.#.", "#...#", "#####", "#...#", "#...#", "#...#"}};
const Pic kG{U'g', 2, 1, 3, 6, {".###", "#..#", "#..#", ".###", "...#", "###."}};
const Pic kW{U'W', 3, -1, 6, 8, {"#.#.#.#.#", ".#.#.#.#.", "#.......#"}};
// One size, for the formats whose metrics are the subtable's.
const Pic kPlus{U'+', 4, 0, 4, 4, {".#.", "###", ".#."}};
const Pic kMinus{U'-', 5, 0, 4, 4, {"...", "###", "..."}};
const Pic kO{U'o', 6, 0, 4, 4, {"###", "#.#", "###"}};
const std::vector<Pic> kAll = {kA, kG, kW, kPlus, kMinus, kO};
constexpr int kGlyphs = 7;  // with .notdef

std::vector<uint8_t> SmallMetrics(const Pic& p) {
  return Bytes().U8(unsigned(p.Height())).U8(unsigned(p.Width())).I8(p.left).I8(p.top).U8(unsigned(p.advance)).b;
}
std::vector<uint8_t> BigMetrics(const Pic& p) {
  Bytes m;
  m.U8(unsigned(p.Height())).U8(unsigned(p.Width())).I8(p.left).I8(p.top).U8(unsigned(p.advance));
  return m.I8(-p.Width() / 2).I8(0).U8(unsigned(p.Height())).b;  // vertical: centred, below
}
std::vector<uint8_t> ByteAligned(const Pic& p) {
  std::vector<uint8_t> out;
  for (const std::string& row : p.rows) {
    std::vector<uint8_t> r(std::size_t(machine::RowBytesFor(p.Width())), 0);
    for (std::size_t x = 0; x < row.size(); ++x)
      if (row[x] == '#') r[x / 8] |= uint8_t(0x80u >> (x % 8));
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}
std::vector<uint8_t> BitAligned(const Pic& p) {
  std::vector<uint8_t> out(std::size_t(p.Width() * p.Height() + 7) / 8, 0);
  std::size_t bit = 0;
  for (const std::string& row : p.rows)
    for (char c : row) {
      if (c == '#') out[bit / 8] |= uint8_t(0x80u >> (bit % 8));
      ++bit;
    }
  return out;
}
// The glyph's EBDT image in one of the image formats of one-bit glyphs.
std::vector<uint8_t> Image(int format, const Pic& p) {
  switch (format) {
    case 1: return Bytes().Add(SmallMetrics(p)).Add(ByteAligned(p)).b;
    case 2: return Bytes().Add(SmallMetrics(p)).Add(BitAligned(p)).b;
    case 5: return BitAligned(p);  // the metrics are the index subtable's
    case 6: return Bytes().Add(BigMetrics(p)).Add(ByteAligned(p)).b;
    case 7: return Bytes().Add(BigMetrics(p)).Add(BitAligned(p)).b;
  }
  ADD_FAILURE() << "image format " << format;
  return {};
}

// One index subtable: its formats and the glyphs it holds (ascending ids; formats 1 and 3 may
// leave ids of their range out, which they store as images of no bytes).
struct Sub {
  int index_format, image_format;
  std::vector<Pic> pics;
};
struct Strike {
  int ppem;
  std::vector<Sub> subs;
  int bit_depth = 1;
};

// Adds a subtable's images to EBDT and returns the subtable (EBLC) itself.
std::vector<uint8_t> Subtable(const Sub& s, Bytes& ebdt) {
  const uint32_t image_data = uint32_t(ebdt.Size());
  std::vector<uint32_t> offsets;  // each image's, from image_data
  for (const Pic& p : s.pics) {
    offsets.push_back(uint32_t(ebdt.Size()) - image_data);
    ebdt.Add(Image(s.image_format, p));
  }
  const uint32_t end = uint32_t(ebdt.Size()) - image_data;
  Bytes t;
  t.U16(unsigned(s.index_format)).U16(unsigned(s.image_format)).U32(image_data);
  const int first = s.pics.front().gid, last = s.pics.back().gid;
  switch (s.index_format) {
    case 1:
    case 3: {
      std::size_t k = 0;
      for (int gid = first; gid <= last + 1; ++gid) {
        while (k < s.pics.size() && s.pics[k].gid < gid) ++k;
        const uint32_t at = k < s.pics.size() ? offsets[k] : end;
        if (s.index_format == 1) t.U32(at);
        else t.U16(at);
      }
      t.Pad4();
      break;
    }
    case 2:
      t.U32(end / uint32_t(s.pics.size())).Add(BigMetrics(s.pics[0]));
      break;
    case 4:
      t.U32(uint32_t(s.pics.size()));
      for (std::size_t k = 0; k < s.pics.size(); ++k) t.U16(unsigned(s.pics[k].gid)).U16(offsets[k]);
      t.U16(0).U16(end);
      break;
    case 5:
      t.U32(end / uint32_t(s.pics.size())).Add(BigMetrics(s.pics[0])).U32(uint32_t(s.pics.size()));
      for (const Pic& p : s.pics) t.U16(unsigned(p.gid));
      t.Pad4();
      break;
  }
  return t.b;
}

// EBLC and EBDT (or bloc and bdat: the same layout) of the strikes.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> BitmapTables(const std::vector<Strike>& strikes) {
  Bytes ebdt;
  ebdt.U32(0x00020000);
  // Each strike's index subtable array and its subtables follow the size records.
  std::vector<Bytes> arrays;
  for (const Strike& st : strikes) {
    const uint32_t array_size = uint32_t(8 * st.subs.size());
    Bytes records, tables;
    for (const Sub& s : st.subs) {
      records.U16(unsigned(s.pics.front().gid)).U16(unsigned(s.pics.back().gid));
      records.U32(array_size + uint32_t(tables.Size()));
      tables.Add(Subtable(s, ebdt)).Pad4();
    }
    arrays.push_back(records.Add(tables.b));
  }
  Bytes eblc;
  eblc.U32(0x00020000).U32(uint32_t(strikes.size()));
  uint32_t at = uint32_t(8 + 48 * strikes.size());
  for (std::size_t i = 0; i < strikes.size(); ++i) {
    const Strike& st = strikes[i];
    int first = 0xFFFF, last = 0, ascent = 0, descent = 0, widest = 0;
    for (const Sub& s : st.subs)
      for (const Pic& p : s.pics) {
        first = std::min(first, p.gid), last = std::max(last, p.gid);
        ascent = std::max(ascent, p.top), descent = std::min(descent, p.top - p.Height());
        widest = std::max(widest, p.advance);
      }
    eblc.U32(at).U32(uint32_t(arrays[i].Size())).U32(uint32_t(st.subs.size())).U32(0);
    for (int dir = 0; dir < 2; ++dir)  // horizontal, vertical line metrics
      eblc.I8(ascent).I8(descent).U8(unsigned(widest)).I8(1).I8(0).I8(0).I8(0).I8(0)
          .I8(ascent).I8(descent).I8(0).I8(0);
    eblc.U16(unsigned(first)).U16(unsigned(last)).U8(unsigned(st.ppem)).U8(unsigned(st.ppem));
    eblc.U8(unsigned(st.bit_depth)).I8(1);
    at += uint32_t(arrays[i].Size());
  }
  for (const Bytes& a : arrays) eblc.Add(a.b);
  return {eblc.b, ebdt.b};
}

// A format 4 cmap of the pictures' characters, one segment each.
std::vector<uint8_t> Cmap(const std::vector<Pic>& pics) {
  std::vector<std::pair<unsigned, unsigned>> map;  // code point, glyph
  for (const Pic& p : pics) map.emplace_back(unsigned(p.ch), unsigned(p.gid));
  map.emplace_back(0xFFFF, 0);
  std::sort(map.begin(), map.end());
  const unsigned n = unsigned(map.size());
  unsigned search = 1, selector = 0;
  while (search * 2 <= n) search *= 2, ++selector;
  Bytes sub;
  sub.U16(4).U16(16 + 8 * n).U16(0).U16(2 * n).U16(2 * search).U16(selector).U16(2 * n - 2 * search);
  for (const auto& m : map) sub.U16(m.first);
  sub.U16(0);
  for (const auto& m : map) sub.U16(m.first);
  for (const auto& m : map) sub.U16(m.first == 0xFFFF ? 1 : (m.second - m.first) & 0xFFFF);
  for (unsigned i = 0; i < n; ++i) sub.U16(0);
  return Bytes().U16(0).U16(1).U16(3).U16(1).U32(12).Add(sub.b).b;
}

// A whole sfnt: the bitmap tables and the few others FreeType needs (head, hhea, hmtx, maxp,
// cmap, an empty name table), no outlines.
// A format 4 cmap of one segment through its glyph id array, and a delta segment of more
// characters for glyph 1; or a format 12 cmap (UCS-4) of a group each.
std::vector<uint8_t> CmapByArray(const std::vector<Pic>& pics, char32_t also_a) {
  unsigned lo = 0xFFFF, hi = 0;
  for (const Pic& p : pics) lo = std::min(lo, unsigned(p.ch)), hi = std::max(hi, unsigned(p.ch));
  std::vector<unsigned> ids(hi - lo + 1, 0);
  for (const Pic& p : pics) ids[p.ch - lo] = unsigned(p.gid);
  const unsigned a = unsigned(also_a);
  Bytes sub;
  sub.U16(4).U16(16 + 8 * 3 + 2 * unsigned(ids.size())).U16(0).U16(6).U16(4).U16(1).U16(2);
  sub.U16(hi).U16(a).U16(0xFFFF).U16(0);  // ends
  sub.U16(lo).U16(a).U16(0xFFFF);         // starts
  sub.U16(0).U16((1 - a) & 0xFFFF).U16(1);  // deltas
  sub.U16(6).U16(0).U16(0);  // range offsets: the first segment's array starts 6 bytes on
  for (unsigned id : ids) sub.U16(id);
  return Bytes().U16(0).U16(1).U16(3).U16(1).U32(12).Add(sub.b).b;
}
std::vector<uint8_t> Cmap12(const std::vector<Pic>& pics, char32_t also_a) {
  std::vector<std::pair<uint32_t, uint32_t>> map = {{uint32_t(also_a), 1}};
  for (const Pic& p : pics) map.emplace_back(uint32_t(p.ch), uint32_t(p.gid));
  std::sort(map.begin(), map.end());
  Bytes sub;
  sub.U16(12).U16(0).U32(uint32_t(16 + 12 * map.size())).U32(0).U32(uint32_t(map.size()));
  for (const auto& [cp, gid] : map) sub.U32(cp).U32(cp).U32(gid);
  return Bytes().U16(0).U16(1).U16(3).U16(10).U32(12).Add(sub.b).b;
}

std::vector<uint8_t> Sfnt(const std::vector<uint8_t>& loc, const std::vector<uint8_t>& dat, bool apple,
                          const std::vector<uint8_t>& cmap = Cmap(kAll)) {
  std::map<std::string, std::vector<uint8_t>> tables;  // sorted by tag, as the directory wants
  tables[apple ? "bloc" : "EBLC"] = loc;
  tables[apple ? "bdat" : "EBDT"] = dat;
  tables["cmap"] = cmap;
  Bytes head;
  head.U32(0x00010000).U32(0x00010000).U32(0).U32(0x5F0F3CF5).U16(0x000B).U16(512);
  for (int i = 0; i < 4; ++i) head.U32(0);  // created, modified
  head.U16(0).U16(0xFF80).U16(512).U16(512).U16(0).U16(8).U16(2).U16(0).U16(0);
  tables["head"] = head.b;
  Bytes hhea;
  hhea.U32(0x00010000).U16(448).U16(0xFFC0).U16(0).U16(512);
  for (int i = 0; i < 11; ++i) hhea.U16(i == 3 ? 1 : 0);  // caret upright
  tables["hhea"] = hhea.U16(kGlyphs).b;
  Bytes hmtx;
  for (int i = 0; i < kGlyphs; ++i) hmtx.U16(384).U16(0);
  tables["hmtx"] = hmtx.b;
  tables["maxp"] = Bytes().U32(0x00005000).U16(kGlyphs).b;
  tables["name"] = Bytes().U16(0).U16(0).U16(6).b;

  const unsigned n = unsigned(tables.size());
  unsigned search = 1, selector = 0;
  while (search * 2 <= n) search *= 2, ++selector;
  Bytes font;
  font.U32(apple ? 0x74727565 : 0x00010000).U16(n).U16(16 * search).U16(selector).U16(16 * n - 16 * search);
  uint32_t at = 12 + 16 * n;
  for (const auto& [tag, data] : tables) {
    for (char c : tag) font.U8(uint8_t(c));
    uint32_t sum = 0;
    for (std::size_t i = 0; i < data.size(); i += 4)
      for (std::size_t k = 0; k < 4; ++k) sum += uint32_t(i + k < data.size() ? data[i + k] : 0) << (24 - 8 * k);
    font.U32(sum).U32(at).U32(uint32_t(data.size()));
    at += uint32_t((data.size() + 3) / 4 * 4);
  }
  for (const auto& t : tables) font.Add(t.second).Pad4();
  return font.b;
}

std::vector<uint8_t> Sfnt(const std::vector<Strike>& strikes, bool apple = false) {
  const auto [loc, dat] = BitmapTables(strikes);
  return Sfnt(loc, dat, apple);
}

std::string Drawing(const formats::SourceGlyph& g) {
  std::string out;
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) out += g.Pixel(x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}
std::string Drawing(const Pic& p) {
  std::string out;
  for (const std::string& row : p.rows) out += row + "\n";
  return out;
}

// FreeType loads the strike of `ppem` with exactly these glyphs, and no other of the font.
void ExpectFreeTypeSees(const std::vector<uint8_t>& font, int ppem, const std::vector<Pic>& pics) {
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(lib, font.data(), FT_Long(font.size()), 0, &face), 0);
  EXPECT_FALSE(FT_IS_SCALABLE(face));
  int strike = -1;
  for (int i = 0; i < face->num_fixed_sizes; ++i)
    if (face->available_sizes[i].y_ppem == ppem * 64) strike = i;
  ASSERT_GE(strike, 0) << "no strike of " << ppem;
  ASSERT_EQ(FT_Select_Size(face, strike), 0);
  for (const Pic& want : kAll) {
    SCOPED_TRACE(std::string("FreeType, glyph ") + char(want.ch));
    const FT_UInt gid = FT_Get_Char_Index(face, want.ch);
    ASSERT_EQ(int(gid), want.gid);
    const bool held = std::any_of(pics.begin(), pics.end(), [&](const Pic& p) { return p.gid == want.gid; });
    const FT_Error error = FT_Load_Glyph(face, gid, FT_LOAD_DEFAULT);
    if (!held) {  // an error, or (FreeType 2.12) an empty bitmap
      EXPECT_TRUE(error != 0 || face->glyph->bitmap.rows == 0);
      continue;
    }
    ASSERT_EQ(error, 0);
    const FT_GlyphSlot g = face->glyph;
    ASSERT_EQ(g->format, FT_GLYPH_FORMAT_BITMAP);
    ASSERT_EQ(g->bitmap.pixel_mode, FT_PIXEL_MODE_MONO);
    EXPECT_EQ(g->bitmap_left, want.left);
    EXPECT_EQ(g->bitmap_top, want.top);
    EXPECT_EQ(g->advance.x, want.advance * 64);
    std::string seen;
    for (unsigned y = 0; y < g->bitmap.rows; ++y) {
      for (unsigned x = 0; x < g->bitmap.width; ++x)
        seen += (g->bitmap.buffer[int(y) * g->bitmap.pitch + int(x / 8)] & machine::PixelBit(x)) ? '#' : '.';
      seen += '\n';
    }
    EXPECT_EQ(seen, Drawing(want));
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// The reader gives exactly these glyphs, each with its character, raster and place.
void ExpectReaderSees(const formats::SourceFont& src, const std::vector<Pic>& pics) {
  std::map<char32_t, const formats::SourceGlyph*> got;
  for (const formats::SourceGlyph& g : src.glyphs) {
    ASSERT_EQ(g.chars.size(), 1u);
    EXPECT_TRUE(got.emplace(g.chars[0], &g).second) << "twice: " << char(g.chars[0]);
  }
  EXPECT_EQ(got.size(), pics.size());
  for (const Pic& want : pics) {
    SCOPED_TRACE(std::string("reader, glyph ") + char(want.ch));
    const auto it = got.find(want.ch);
    ASSERT_NE(it, got.end());
    const formats::SourceGlyph& g = *it->second;
    EXPECT_EQ(g.left, want.left);
    EXPECT_EQ(g.bottom, want.top - want.Height());
    EXPECT_EQ(g.advance, want.advance);
    EXPECT_EQ(Drawing(g), Drawing(want));
  }
}

TEST(OtbRead, EveryIndexAndImageFormatGivesItsGlyphs) {
  struct Case {
    const char* name;
    std::vector<Sub> subs;
    bool apple = false;
  };
  const std::vector<Case> cases = {
      {"index 1, image 1 (small metrics, byte-aligned)", {{1, 1, {kA, kG, kW}}}},
      {"index 3, image 2 (small metrics, bit-aligned)", {{3, 2, {kA, kG, kW}}}},
      {"index 4, image 6 (big metrics, byte-aligned), sparse", {{4, 6, {kA, kW}}}},
      {"index 1, image 7 (big metrics, bit-aligned), a glyph of the range left out", {{1, 7, {kA, kW}}}},
      {"index 5, image 5 (the subtable's metrics), sparse", {{5, 5, {kPlus, kO}}}},
      {"index 2, image 5", {{2, 5, {kPlus, kMinus, kO}}}},
      {"several subtables in one strike", {{3, 1, {kA, kG}}, {4, 7, {kW}}, {5, 5, {kPlus, kO}}}},
      {"Apple's bloc and bdat", {{1, 2, {kA, kG}}, {2, 5, {kPlus, kMinus, kO}}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> font = Sfnt({{9, c.subs}}, c.apple);
    std::vector<Pic> pics;
    for (const Sub& s : c.subs) pics.insert(pics.end(), s.pics.begin(), s.pics.end());
    ExpectFreeTypeSees(font, 9, pics);
    ExpectReaderSees(formats::ReadOtb(font, "f.otb"), pics);
  }
}

TEST(OtbRead, AStrikeIsChosenBySizeOrTheSmallestWithAWarning) {
  ScratchDir s;
  // Three one-bit strikes out of order, and a smaller two-bit one that is no candidate.
  Strike gray{5, {{2, 5, {kPlus}}}, 2};
  const std::vector<uint8_t> font =
      Sfnt({{12, {{1, 1, {kA, kG, kW}}}}, {8, {{2, 5, {kPlus, kMinus, kO}}}}, gray, {16, {{4, 7, {kA, kW}}}}});
  ExpectFreeTypeSees(font, 12, {kA, kG, kW});
  ExpectFreeTypeSees(font, 8, {kPlus, kMinus, kO});
  ExpectFreeTypeSees(font, 16, {kA, kW});

  const formats::SourceFont smallest = formats::ReadOtb(font, "f.otb");
  ExpectReaderSees(smallest, {kPlus, kMinus, kO});
  ASSERT_EQ(smallest.warnings.size(), 1u);
  EXPECT_EQ(smallest.warnings[0],
            "f.otb: the font has strikes of 8, 12, 16 pixels; read the 8 (--size N for another)");
  for (const auto& [size, pics] : std::vector<std::pair<int, std::vector<Pic>>>{
           {12, {kA, kG, kW}}, {16, {kA, kW}}, {8, {kPlus, kMinus, kO}}}) {
    SCOPED_TRACE(size);
    const formats::SourceFont chosen = formats::ReadOtb(font, "f.otb", size);
    ExpectReaderSees(chosen, pics);
    EXPECT_TRUE(chosen.warnings.empty());
  }
  try {
    formats::ReadOtb(font, "f.otb", 10);
    ADD_FAILURE() << "read a strike of 10";
  } catch (const formats::Error& e) {
    EXPECT_EQ(e.what_wrong, "the font has no strike of 10 pixels (it has 8, 12, 16)");
  }

  // Through the tool: --size reaches the reader, and the warning the user.
  WriteAll(s.File("f.otb"), std::string(font.begin(), font.end()));
  const ToolRun plain = Tool({"info", s.File("f.otb")});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.err.find("warning: " + s.File("f.otb") + ": the font has strikes of 8, 12, 16"),
            std::string::npos) << plain.err;
  EXPECT_NE(plain.out.find("cell: 4 x 4"), std::string::npos) << plain.out;
  const ToolRun sized = Tool({"info", s.File("f.otb"), "--size", "12"});
  ASSERT_EQ(sized.status, 0) << sized.err;
  EXPECT_EQ(sized.err.find("warning"), std::string::npos) << sized.err;
  // A, g and W in one cell: from x -1 to 8, from 3 below the baseline to 7 above.
  EXPECT_NE(sized.out.find("cell: 9 x 10"), std::string::npos) << sized.out;
  EXPECT_NE(sized.out.find("baseline: 3 rows"), std::string::npos) << sized.out;
  EXPECT_EQ(Tool({"info", s.File("f.otb"), "--size", "10"}).status, 1);
}

TEST(OtbRead, TheCmapsOfGlyphIdArraysAndOfUcs4GiveEachGlyphItsCharacters) {
  const auto [loc, dat] = BitmapTables({{9, {{1, 1, {kA, kG, kW}}, {5, 5, {kPlus, kO}}}}});
  // Glyph 1 stands for A and for a second character: Greek capital alpha, or (UCS-4 only) the
  // mathematical bold capital A, beyond the 16 bits of format 4.
  for (const auto& [name, cmap, also_a] : std::vector<std::tuple<const char*, std::vector<uint8_t>, char32_t>>{
           {"format 4, glyph id array", CmapByArray(kAll, U'\u0391'), U'\u0391'},
           {"format 12", Cmap12(kAll, U'\U0001D400'), U'\U0001D400'}}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> font = Sfnt(loc, dat, false, cmap);
    ExpectFreeTypeSees(font, 9, {kA, kG, kW, kPlus, kO});
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(lib, font.data(), FT_Long(font.size()), 0, &face), 0);
    EXPECT_EQ(FT_Get_Char_Index(face, also_a), 1u);
    EXPECT_EQ(FT_Get_Char_Index(face, U','), 0u);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    const formats::SourceFont src = formats::ReadOtb(font, "f.otb");
    std::map<std::string, std::vector<char32_t>> chars;  // by drawing
    for (const formats::SourceGlyph& g : src.glyphs) chars[Drawing(g)] = g.chars;
    EXPECT_EQ(chars.size(), 5u);
    EXPECT_EQ(chars[Drawing(kA)], (std::vector<char32_t>{U'A', also_a}));
    EXPECT_EQ(chars[Drawing(kW)], std::vector<char32_t>{U'W'});
    EXPECT_EQ(chars[Drawing(kO)], std::vector<char32_t>{U'o'});
  }
}

TEST(OtbRead, AnIndexListingMoreGlyphsThanAFontHasIsRefused) {
  // Subtables of every glyph id, one after another, all of them at the same bytes (each one a
  // record of 8 bytes more: 20,000 of them took minutes). A font has at most 65,536 glyphs, so
  // a strike lists at most as many.
  {
    const uint32_t records = 2;
    Bytes eblc;
    eblc.U32(0x00020000).U32(1);
    const uint32_t array = 8 + 48, sub = records * 8;
    eblc.U32(array).U32(sub + 20).U32(records).U32(0);
    for (int dir = 0; dir < 2; ++dir) eblc.I8(1).I8(0).U8(1).I8(1).I8(0).I8(0).I8(0).I8(0).I8(1).I8(0).I8(0).I8(0);
    eblc.U16(0).U16(0xFFFF).U8(9).U8(9).U8(1).I8(1);
    for (uint32_t i = 0; i < records; ++i) eblc.U16(0).U16(0xFFFF).U32(sub);
    eblc.U16(2).U16(5).U32(4).U32(0).U32(0).U32(0);  // glyphs of no pixels, no bytes
    const std::vector<uint8_t> font = Sfnt(eblc.b, Bytes().U32(0x00020000).b, false);
    try {
      formats::ReadOtb(font, "f.otb");
      ADD_FAILURE() << "read";
    } catch (const formats::Error& e) {
      EXPECT_EQ(e.what_wrong, "the strike's index subtables list more glyphs than a font has");
    }
  }
}

TEST(OtbRead, GlyphsSharingOneImagePastTheBoundOnMemoryAreRefused) {
  // 9,000 index subtable records, each one the same subtable of glyph 1 (A), a 255 x 255 image:
  // 9,000 glyphs of 8 KB, 73 MB unpacked, from a file of 80 KB.
  const uint32_t records = 9000;
  const unsigned image = (255 * 255 + 7) / 8;
  Bytes eblc;
  eblc.U32(0x00020000).U32(1);
  const uint32_t array = 8 + 48, sub = records * 8;
  eblc.U32(array).U32(sub + 20).U32(records).U32(0);
  for (int dir = 0; dir < 2; ++dir) eblc.I8(1).I8(0).U8(1).I8(1).I8(0).I8(0).I8(0).I8(0).I8(1).I8(0).I8(0).I8(0);
  eblc.U16(1).U16(1).U8(9).U8(9).U8(1).I8(1);
  for (uint32_t i = 0; i < records; ++i) eblc.U16(1).U16(1).U32(sub);
  // Index format 2 of bit-aligned images: 255 x 255, bearings 0, advance 255.
  eblc.U16(2).U16(5).U32(4).U32(image).U8(255).U8(255).I8(0).I8(0).U8(255).I8(0).I8(0).U8(0);
  Bytes ebdt;
  ebdt.U32(0x00020000);
  ebdt.b.resize(ebdt.b.size() + image, 0x55);
  const std::vector<uint8_t> font = Sfnt(eblc.b, ebdt.b, false);
  EXPECT_LT(font.size(), std::size_t(100000));
  try {
    formats::ReadOtb(font, "f.otb");
    ADD_FAILURE() << "read";
  } catch (const formats::Error& e) {
    EXPECT_TRUE(e.what_wrong.starts_with("the glyphs take more than 16 MiB unpacked")) << e.what();
  }
}

}  // namespace
