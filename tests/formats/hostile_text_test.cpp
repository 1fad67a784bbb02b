// Hostile text inputs, most of them small gzipped files: a line longer than any font's is
// refused with its number in every text format; one at the limit still reads; a file of far
// too many lines, or unpacking past its format's cap, is refused. Their memory and time are
// the fuzz targets' and bench/'s to measure; here the outcome is checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/bdf.h"
#include "formats/formats.h"
#include "formats/gzip.h"
#include "formats/psf.h"
#include "formats/textlines.h"
#include "tests/support/scratch.h"
#include "tests/tools/tool.h"

namespace {

using tools_test::Tool;
using tools_test::WriteAll;
using ts::ScratchDir;

std::vector<uint8_t> Gz(const std::string& text) {
  return formats::Gzip(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

const std::string kBdfGlyph =
    "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n";
std::string Bdf(const std::string& comment) {
  return "STARTFONT 2.1\nCOMMENT " + comment +
         "\nFONT x\nSIZE 8 75 75\nFONTBOUNDINGBOX 1 1 0 0\n"
         "CHARS 1\n" +
         kBdfGlyph + "ENDFONT\n";
}

const std::string kLong(formats::kMaxLineBytes + 1, 'x');
// "COMMENT " and the comment make a line of exactly the limit.
const std::string kAtLimit(formats::kMaxLineBytes - 8, 'x');

struct Case {
  const char* what;
  const char* file;
  std::string text;
  bool gzipped;
  std::string refusal;  // empty: the font reads
};

TEST(HostileText, LongLinesAreRefusedWithTheirNumberAndTooLargeFilesWithTheCap) {
  const std::string too_long = "the line is longer than 65536 bytes";
  const std::vector<Case> cases = {
      {"a BDF comment past the limit", "long.bdf.gz", Bdf(kLong), true, ":2: " + too_long},
      {"a BDF comment at the limit", "limit.bdf", Bdf(kAtLimit), false, ""},
      {"a yaff label line", "long.yaff.gz", "name: x\n\n" + kLong + ":\n    @\n", true,
       ":3: " + too_long},
      {"a .hex glyph", "long.hex.gz", "0041:" + std::string(32, '0') + "\n0042:" + kLong + "\n",
       true, ":2: " + too_long},
      {"a text form row", "long.txt.gz", "width 8\nheight 1\nfirst 65\nlast 65\n\n" + kLong + "\n",
       true, ":6: " + too_long},
      // A line of a CR alone is a line too.
      {"a yaff line after CR ends", "cr.yaff", "name: x\r\r" + kLong + "\r", false,
       ":3: " + too_long},
      {"yaff of more lines than any font", "lines.yaff.gz", std::string((1u << 21) + 1, '\n'), true,
       ":2097153: the file has more than 2097152 lines"},
      // 32 MiB of blank lines is read to its end (and found to lack its glyphs), and one byte
      // more is refused as it is unpacked.
      {"BDF at its cap", "cap.bdf.gz", "STARTFONT 2.1\n" + std::string((32u << 20) - 14, '\n'),
       true, "the file ends before ENDFONT"},
      {"BDF past its cap", "past.bdf.gz", "STARTFONT 2.1\n" + std::string((32u << 20) - 13, '\n'),
       true, "the uncompressed content is larger than 33554432 bytes"},
  };
  ScratchDir s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.gzipped) {
      const std::vector<uint8_t> z = Gz(c.text);
      EXPECT_LT(z.size(), c.text.size() / 100 + 1000);
      WriteAll(s.File(c.file), z);
    } else {
      WriteAll(s.File(c.file), c.text);
    }
    const auto run = Tool({"info", s.File(c.file)});
    if (c.refusal.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err.substr(0, 300);
  }
}

TEST(HostileText, BdfWordsAreSplitAtAnyWhiteSpace) {
  // Tabs, vertical tabs, form feeds and runs of blanks part words as a stream's >> parts them.
  const std::string bdf =
      "STARTFONT 2.1\nFONT x\nSIZE\t8  75\v75\nFONTBOUNDINGBOX 1 1 0 0\nCHARS 1\n"
      "STARTCHAR A\n\tENCODING\f65 \nBBX  1\t1 0 0\nBITMAP\n80\nENDCHAR\nENDFONT\n";
  ScratchDir s;
  WriteAll(s.File("ws.bdf"), bdf);
  formats::Report report;
  const formats::Font f = formats::ReadFont(s.File("ws.bdf"), formats::kBdfFormat, {}, report);
  EXPECT_EQ(f.First, 65);
  EXPECT_EQ(f.Last, 65);
  EXPECT_EQ(f.Glyph(65)[0] & 0x80, 0x80);
}

}  // namespace
