// PCF and gzip: fonts made here as BDF, compiled by bdftopcf in every table format it writes,
// gzipped with zlib, and read back glyph for glyph against the BDF they came from.
#include <gtest/gtest.h>

#include <cstdlib>

#include "formats/bdf.h"
#include "formats/formats.h"
#include "formats/gzip.h"
#include "formats/pcf.h"
#include "formats/set.h"
#include "tests/formats/files.h"
#include "tests/support/drawing.h"
#include "tests/support/scratch.h"
#include "tests/tools/tool.h"

namespace {

using formats::Font;
using formats_test::ReadAll;
using tools_test::Tool;
using tools_test::ToolRun;
using formats_test::WriteAll;
using ts::ScratchDir;

// A small BDF with glyphs of several sizes and bearings: one 17 pixels wide (three bytes a row,
// so that every padding and scan unit shows), one below the baseline, one right of its origin,
// a box-drawing piece at a code point above 255 and a glyph with no code.
std::string FixtureBdf(const std::string& registry = "ISO10646", const std::string& enc = "1",
                       const std::string& more = "") {
  std::string s =
      "STARTFONT 2.1\nFONT fixture\nSIZE 10 75 75\nFONTBOUNDINGBOX 17 10 -1 -3\n"
      "STARTPROPERTIES 4\nFONT_ASCENT 7\nFONT_DESCENT 3\nCHARSET_REGISTRY \"" + registry +
      "\"\nCHARSET_ENCODING \"" + enc + "\"\nENDPROPERTIES\n";
  std::string glyphs =
      "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 5 7 0 0\nBITMAP\n"
      "20\n50\n88\nF8\n88\n88\n88\nENDCHAR\n"
      "STARTCHAR g\nENCODING 103\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 4 6 1 -3\nBITMAP\n"
      "70\n90\n90\n70\n10\nE0\nENDCHAR\n"
      "STARTCHAR wide\nENCODING 66\nSWIDTH 500 0\nDWIDTH 17 0\nBBX 17 2 0 5\nBITMAP\n"
      "FFFF80\nAAAA80\nENDCHAR\n"
      "STARTCHAR left\nENCODING 67\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 2 2 -1 0\nBITMAP\n"
      "C0\n40\nENDCHAR\n"
      "STARTCHAR nocode\nENCODING -1\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 1 1 0 0\nBITMAP\n"
      "80\nENDCHAR\n";
  if (registry == "ISO10646")
    glyphs += "STARTCHAR shade\nENCODING 9617\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 6 10 0 -3\nBITMAP\n"
              "A8\n54\nA8\n54\nA8\n54\nA8\n54\nA8\n54\nENDCHAR\n";
  else
    glyphs += "STARTCHAR cacute\nENCODING 230\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 3 3 0 0\nBITMAP\n"
              "60\n80\n60\nENDCHAR\n";
  glyphs += more;
  const int chars = int(std::count(glyphs.begin(), glyphs.end(), 'S')) / 2;  // STARTCHAR, SWIDTH
  return s + "CHARS " + std::to_string(chars) + "\n" + glyphs + "ENDFONT\n";
}

bool SameFont(const Font& a, const Font& b) {
  return a.Width == b.Width && a.Height == b.Height && a.First == b.First && a.Last == b.Last &&
         a.Descent == b.Descent && a.Glyphs == b.Glyphs;
}

std::vector<uint8_t> GzipWithZlib(const std::vector<uint8_t>& in) {
  return formats::Gzip(in);
}

// bdftopcf with the options given; false when it fails.
bool Compile(const std::string& bdf, const std::string& pcf, const std::string& options) {
  const std::string cmd = "bdftopcf " + options + " -o '" + pcf + "' '" + bdf + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

TEST(Pcf, EveryTableFormatOfBdftopcfReadsAsItsBdf) {
  ScratchDir s;
  // The second font has a glyph advancing 140 pixels, which compressed metrics cannot hold.
  const std::vector<std::string> sources = {
      FixtureBdf(),
      FixtureBdf("ISO10646", "1",
                 "STARTCHAR far\nENCODING 68\nSWIDTH 500 0\nDWIDTH 140 0\nBBX 1 1 0 0\nBITMAP\n"
                 "80\nENDCHAR\n"),
  };
  for (std::size_t k = 0; k < sources.size(); ++k) {
    WriteAll(s.File("f.bdf"), sources[k]);
    formats::Report want_report;
    const Font want = formats::ReadFont(s.File("f.bdf"), formats::kBdfFormat, {}, want_report);
    // Rows padded to 1, 2 or 4 bytes in scan units no larger than the padding (bdftopcf loses
    // bits otherwise, and cannot write a padding of 8), in both bit and byte orders.
    for (const char* pad_unit : {"-p1 -u1", "-p2 -u1", "-p2 -u2", "-p4 -u1", "-p4 -u2", "-p4 -u4"})
        for (const char* bits : {"-m", "-l"})
          for (const char* bytes : {"-M", "-L"}) {
            const std::string options = std::string(pad_unit) + " " + bits + " " + bytes;
            SCOPED_TRACE("font " + std::to_string(k) + ", bdftopcf " + options);
            ASSERT_TRUE(Compile(s.File("f.bdf"), s.File("f.pcf"), options));
            formats::Report report;
            const Font got = formats::ReadFont(s.File("f.pcf"), formats::kPcfFormat, {}, report);
            EXPECT_TRUE(SameFont(got, want));
          }
  }
  // The glyph shapes themselves, once: the union cell 18 x 10 from x = -1, baseline 3 up.
  formats::Report report;
  WriteAll(s.File("f.bdf"), sources[0]);
  ASSERT_TRUE(Compile(s.File("f.bdf"), s.File("f.pcf"), "-t"));  // a terminal font: all one box
  const Font f = formats::ReadFont(s.File("f.pcf"), formats::kPcfFormat, {}, report);
  EXPECT_EQ(f.Width, 18);
  EXPECT_EQ(f.Height, 10);
  EXPECT_EQ(f.Descent, 3);
  EXPECT_EQ(ts::Drawing(f, 'C'),
            "..................\n"
            "..................\n"
            "..................\n"
            "..................\n"
            "..................\n"
            "##................\n"
            ".#................\n"
            "..................\n"
            "..................\n"
            "..................\n");
  EXPECT_TRUE(f.Pixel(0xB0, 1, 0));  // ░ at its cp865 code
}

uint32_t Le32(const std::vector<uint8_t>& b, std::size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint32_t Be(const std::vector<uint8_t>& b, std::size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b[at + std::size_t(i)];
  return v;
}
void PutLe32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void PutBe32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

// bdftopcf cannot pad rows to 8 bytes: a font it padded to 4 (most significant byte and bit
// first, compressed metrics) is padded to 8 here, its bitmaps table rebuilt and the tables laid
// out again.
std::vector<uint8_t> RepadToEight(const std::vector<uint8_t>& pcf) {
  const uint32_t count = Le32(pcf, 4);
  struct Entry {
    uint32_t type, format;
    std::vector<uint8_t> data;
  };
  std::vector<Entry> tables;
  std::vector<int> widths, heights;
  for (uint32_t i = 0; i < count; ++i) {
    const std::size_t at = 8 + 16 * std::size_t(i);
    const uint32_t off = Le32(pcf, at + 12), size = std::min<uint32_t>(Le32(pcf, at + 8), uint32_t(pcf.size()) - off);
    tables.push_back({Le32(pcf, at), Le32(pcf, at + 4),
                      std::vector<uint8_t>(pcf.begin() + off, pcf.begin() + off + size)});
    if (tables.back().type == 4) {  // metrics, compressed, big-endian
      const std::vector<uint8_t>& m = tables.back().data;
      for (uint32_t g = 0, n = Be(m, 4, 2); g < n; ++g) {
        const std::size_t e = 6 + 5 * std::size_t(g);
        widths.push_back(int(m[e + 1]) - int(m[e]));
        heights.push_back(int(m[e + 3]) - 0x80 + int(m[e + 4]) - 0x80);
      }
    }
  }
  for (Entry& t : tables) {
    if (t.type != 8) continue;
    const std::vector<uint8_t> old = t.data;
    const uint32_t glyphs = Be(old, 4, 4);
    const std::size_t data_at = 8 + 4 * std::size_t(glyphs) + 16;
    std::vector<uint8_t> data;
    std::vector<uint32_t> offsets;
    for (uint32_t g = 0; g < glyphs; ++g) {
      offsets.push_back(uint32_t(data.size()));
      const std::size_t r4 = std::size_t(widths[g] + 31) / 32 * 4, r8 = std::size_t(widths[g] + 63) / 64 * 8;
      for (int y = 0; y < heights[g]; ++y) {
        const std::size_t from = data_at + Be(old, 8 + 4 * std::size_t(g), 4) + std::size_t(y) * r4;
        data.insert(data.end(), old.begin() + std::ptrdiff_t(from), old.begin() + std::ptrdiff_t(from + r4));
        data.resize(data.size() + r8 - r4, 0);
      }
    }
    t.format = (t.format & ~3u) | 3u;
    t.data.clear();
    PutLe32(t.data, t.format);
    PutBe32(t.data, glyphs);
    for (uint32_t o : offsets) PutBe32(t.data, o);
    for (int k = 0; k < 3; ++k) PutBe32(t.data, Be(old, 8 + 4 * std::size_t(glyphs) + 4 * std::size_t(k), 4));
    PutBe32(t.data, uint32_t(data.size()));
    t.data.insert(t.data.end(), data.begin(), data.end());
  }
  std::vector<uint8_t> out(pcf.begin(), pcf.begin() + 8);
  uint32_t offset = 8 + 16 * count;
  for (const Entry& t : tables) {
    PutLe32(out, t.type);
    PutLe32(out, t.format);
    PutLe32(out, uint32_t(t.data.size()));
    PutLe32(out, offset);
    offset += uint32_t((t.data.size() + 3) / 4 * 4);
  }
  for (const Entry& t : tables) {
    out.insert(out.end(), t.data.begin(), t.data.end());
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  return out;
}

TEST(Pcf, RowsPaddedToEightBytesReadAsTheirBdf) {
  ScratchDir s;
  WriteAll(s.File("f.bdf"), FixtureBdf());
  formats::Report report;
  const Font want = formats::ReadFont(s.File("f.bdf"), formats::kBdfFormat, {}, report);
  ASSERT_TRUE(Compile(s.File("f.bdf"), s.File("f.pcf"), "-p4 -u1 -m -M"));
  const std::vector<uint8_t> eight = RepadToEight(ReadAll(s.File("f.pcf")));
  WriteAll(s.File("f8.pcf"), eight);
  const Font got = formats::ReadFont(s.File("f8.pcf"), formats::kPcfFormat, {}, report);
  EXPECT_TRUE(SameFont(got, want));
}

TEST(Pcf, AnEightBitRegistryKeepsItsCodesAndConvertsToAnother) {
  ScratchDir s;
  WriteAll(s.File("l2.bdf"), FixtureBdf("ISO8859", "2"));
  ASSERT_TRUE(Compile(s.File("l2.bdf"), s.File("l2.pcf"), ""));
  const ToolRun info = Tool({"info", s.File("l2.pcf")});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("read as iso8859-2"), std::string::npos) << info.out;
  // ć is 230 in ISO 8859-2 and 0x86 in code page 852.
  formats::Options opt;
  opt.encoding = formats::Encoding::Cp852;
  formats::Report report;
  const Font f = formats::ReadFont(s.File("l2.pcf"), formats::kPcfFormat, opt, report);
  EXPECT_TRUE(f.Pixel(0x86, 2, 4));
  EXPECT_FALSE(f.Holds(230));
}

TEST(Gzip, EveryInputFormatIsReadThroughGzip) {
  ScratchDir s;
  WriteAll(s.File("f.bdf"), FixtureBdf());
  ASSERT_TRUE(Compile(s.File("f.bdf"), s.File("f.pcf"), ""));
  ASSERT_EQ(Tool({"convert", s.File("f.bdf"), s.File("f.set")}).status, 0);
  ASSERT_EQ(Tool({"convert", s.File("f.set"), s.File("f.psf")}).status, 0);
  ASSERT_EQ(Tool({"convert", s.File("f.set"), s.File("f.yaff")}).status, 0);
  ASSERT_EQ(Tool({"convert", s.File("f.set"), s.File("f.txt")}).status, 0);
  ASSERT_EQ(Tool({"convert", s.File("f.set"), s.File("f.png")}).status, 0);
  const Font want = formats::LoadSet(s.File("f.set"));
  for (const char* ext : {"bdf", "pcf", "set", "psf", "yaff", "txt", "png"}) {
    SCOPED_TRACE(ext);
    const std::string plain = s.File(std::string("f.") + ext);
    const std::string gz = plain + ".gz";
    WriteAll(gz, GzipWithZlib(ReadAll(plain)));
    const ToolRun r = Tool({"convert", gz, s.File("back.set")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameFont(formats::LoadSet(s.File("back.set")), want));
    // The magic number says it, whatever the name.
    const std::string odd = s.File(std::string("odd.") + ext);
    WriteAll(odd, ReadAll(gz));
    EXPECT_EQ(Tool({"convert", odd, s.File("back.set")}).status, 0);
  }
  // A name that says nothing: the content does, where the format has a signature.
  for (const char* ext : {"bdf", "pcf", "psf", "png"}) {
    SCOPED_TRACE(std::string("no name: ") + ext);
    WriteAll(s.File("nameless"), ReadAll(s.File(std::string("f.") + ext + ".gz")));
    const ToolRun r = Tool({"convert", s.File("nameless"), s.File("back.set")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameFont(formats::LoadSet(s.File("back.set")), want));
  }
  const ToolRun info = Tool({"info", s.File("f.set.gz")});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("(gzipped)"), std::string::npos);
  EXPECT_NE(info.out.find("header: consistent"), std::string::npos);
}

TEST(Gzip, WritesGzipForANameEndingInGzAndReadsSeveralMembers) {
  ScratchDir s;
  WriteAll(s.File("f.bdf"), FixtureBdf());
  ASSERT_EQ(Tool({"convert", s.File("f.bdf"), s.File("f.psf.gz")}).status, 0);
  const std::vector<uint8_t> z = ReadAll(s.File("f.psf.gz"));
  ASSERT_TRUE(formats::IsGzip(z));
  // Two members, as `cat a.gz b.gz` makes, are one content.
  const std::vector<uint8_t> psf = formats::Gunzip(z, 1 << 20, "f.psf.gz");
  const std::vector<uint8_t> half1(psf.begin(), psf.begin() + 100), half2(psf.begin() + 100, psf.end());
  std::vector<uint8_t> two = formats::Gzip(half1);
  const std::vector<uint8_t> b = formats::Gzip(half2);
  two.insert(two.end(), b.begin(), b.end());
  EXPECT_EQ(formats::Gunzip(two, 1 << 20, "two.gz"), psf);
  // The same font gives the same bytes: no time or name in the header.
  ASSERT_EQ(Tool({"convert", s.File("f.bdf"), s.File("g.psf.gz")}).status, 0);
  EXPECT_EQ(ReadAll(s.File("g.psf.gz")), z);
  // The editor's own file is written by the font library only, never compressed.
  const ToolRun set = Tool({"convert", s.File("f.bdf"), s.File("f.set.gz")});
  EXPECT_EQ(set.status, 1);
  EXPECT_NE(set.err.find("not written gzipped"), std::string::npos) << set.err;
}

TEST(Gzip, DamagedOrHugeContentIsRefusedWithItsPlace) {
  ScratchDir s;
  WriteAll(s.File("f.bdf"), FixtureBdf());
  const std::vector<uint8_t> z = formats::Gzip(ReadAll(s.File("f.bdf")));
  std::vector<uint8_t> cut(z.begin(), z.begin() + std::ptrdiff_t(z.size() / 2));
  WriteAll(s.File("cut.bdf.gz"), cut);
  const ToolRun r = Tool({"info", s.File("cut.bdf.gz")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("gzip data ends early"), std::string::npos) << r.err;
  std::vector<uint8_t> bad = z;
  bad[20] ^= 0xFF;
  bad[21] ^= 0xFF;
  EXPECT_THROW(formats::Gunzip(bad, 1 << 20, "bad.gz"), formats::Error);
  // A small file that unpacks to more than the cap.
  const std::vector<uint8_t> zeros(1 << 20, 0);
  EXPECT_THROW(formats::Gunzip(formats::Gzip(zeros), 1000, "bomb.gz"), formats::Error);
}

TEST(Pcf, DamagedFilesAreRefusedWithTheirOffset) {
  ScratchDir s;
  WriteAll(s.File("f.bdf"), FixtureBdf());
  ASSERT_TRUE(Compile(s.File("f.bdf"), s.File("f.pcf"), ""));
  const std::vector<uint8_t> good = ReadAll(s.File("f.pcf"));
  // Every cut of the file is refused or read, never read past its end.
  for (std::size_t n = 0; n < good.size(); n += 7) {
    const std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
    try {
      formats::ReadPcf(cut, "cut.pcf");
    } catch (const formats::Error& e) {
      EXPECT_TRUE(e.is_offset || e.where < 0) << e.what();
    }
  }
  std::vector<uint8_t> many = good;
  many[4] = 0xFF;
  many[5] = 0xFF;
  try {
    formats::ReadPcf(many, "many.pcf");
    ADD_FAILURE() << "read";
  } catch (const formats::Error& e) {
    EXPECT_EQ(e.where, 4);
  }
}

// The offset of a table of the type in a PCF, and whether it is big-endian.
std::pair<std::size_t, bool> PcfTable(const std::vector<uint8_t>& pcf, uint32_t type) {
  for (uint32_t i = 0; i < Le32(pcf, 4); ++i)
    if (Le32(pcf, 8 + 16 * std::size_t(i)) == type) {
      const std::size_t at = Le32(pcf, 8 + 16 * std::size_t(i) + 12);
      return {at, (Le32(pcf, at) & 4) != 0};
    }
  ADD_FAILURE() << "no table of type " << type;
  return {0, false};
}
void Put16(std::vector<uint8_t>& b, std::size_t at, unsigned v, bool msb) {
  b[at + (msb ? 0 : 1)] = uint8_t(v >> 8);
  b[at + (msb ? 1 : 0)] = uint8_t(v);
}

TEST(Pcf, EncodingsAndCharsetsOfItsOwn) {
  ScratchDir s;
  WriteAll(s.File("l2.bdf"), FixtureBdf("ISO8859", "2"));
  ASSERT_TRUE(Compile(s.File("l2.bdf"), s.File("l2.pcf"), ""));
  const std::vector<uint8_t> good = ReadAll(s.File("l2.pcf"));
  const auto [enc, msb] = PcfTable(good, 1u << 5);
  const unsigned first_col = Be(good, enc + 4, 2) >> (msb ? 0 : 8) & 0xFF;
  ASSERT_EQ(first_col, unsigned('A'));
  auto entry = [&, enc = enc](int code) { return enc + 14 + 2 * std::size_t(code - 'A'); };
  formats::Report report;

  // An 8-bit font may give one glyph two codes: 'D' shows the glyph of 'A'.
  std::vector<uint8_t> twice = good;
  twice[entry('D')] = good[entry('A')];
  twice[entry('D') + 1] = good[entry('A') + 1];
  WriteAll(s.File("twice.pcf"), twice);
  const Font f = formats::ReadFont(s.File("twice.pcf"), formats::kPcfFormat, {}, report);
  ASSERT_TRUE(f.Holds('D'));
  EXPECT_EQ(ts::Drawing(f, 'D'), ts::Drawing(f, 'A'));
  EXPECT_NE(ts::Drawing(f, 'A').find('#'), std::string::npos);

  // A code naming a glyph the metrics do not have is refused where it stands.
  std::vector<uint8_t> past = good;
  Put16(past, entry('D'), 0x0100, msb);
  try {
    formats::ReadPcf(past, "past.pcf");
    ADD_FAILURE() << "read";
  } catch (const formats::Error& e) {
    EXPECT_NE(std::string(e.what()).find("code 68 names glyph 256 of"), std::string::npos) << e.what();
  }

  // A glyph whose bitmap lies past the glyph data.
  std::vector<uint8_t> outside = good;
  const auto [bm, bm_msb] = PcfTable(good, 1u << 3);
  Put16(outside, bm + 8, 0x7FFF, bm_msb);
  Put16(outside, bm + 10, 0xFFFF, bm_msb);
  try {
    formats::ReadPcf(outside, "out.pcf");
    ADD_FAILURE() << "read";
  } catch (const formats::Error& e) {
    EXPECT_NE(std::string(e.what()).find("bitmap lies outside the glyph data"), std::string::npos) << e.what();
  }

  // A character set the tool does not know: the codes as they are, with a warning.
  WriteAll(s.File("odd.bdf"), FixtureBdf("FOO", "1"));
  ASSERT_TRUE(Compile(s.File("odd.bdf"), s.File("odd.pcf"), ""));
  const ToolRun odd = Tool({"info", s.File("odd.pcf")});
  ASSERT_EQ(odd.status, 0) << odd.err;
  EXPECT_NE(odd.err.find("the character set FOO-1 is not one this tool knows"), std::string::npos) << odd.err;
  EXPECT_NE(odd.out.find("0x41..0xE6"), std::string::npos) << odd.out;
}

}  // namespace
