// bzip2 and xz around an input, as gzip: the bundled font as a BDF, compressed by the
// system's own bzip2 and xz, reads as the BDF does; cut short, it is refused at its offset.
#include <gtest/gtest.h>

#include <cstdlib>

#include "formats/bdf.h"
#include "formats/formats.h"
#include "formats/set.h"
#include "tests/formats/files.h"
#include "tests/support/scratch.h"

namespace {

using formats::Font;
using formats_test::Data;
using formats_test::ReadAll;
using formats_test::WriteAll;

TEST(Compressed, Bzip2AndXzInputsReadAsTheFontTheyHold) {
  ts::ScratchDir s;
  const Font font = formats::LoadSet(Data("normal.set"));
  formats::Report report;
  formats::WriteFont(font, s.File("n.bdf"), formats::kBdfFormat, {}, report);
  const struct {
    const char* ext;
    const char* tool;
    const char* cut_message;
  } cases[] = {{"bz2", "bzip2", "the bzip2 data ends early"}, {"xz", "xz", "the xz data ends early"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    const std::string packed = s.File("n.bdf." + std::string(c.ext));
    const std::string cmd = std::string(c.tool) + " -c '" + s.File("n.bdf") + "' > '" + packed + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // By its name, and by its content under a name that does not say it.
    const std::vector<uint8_t> bytes = ReadAll(packed);
    WriteAll(s.File("plain.font"), bytes);
    for (const std::string& path : {packed, s.File("plain.font")}) {
      const formats::Format* format = formats::FormatFromPath(path);
      if (!format) format = formats::FormatFromContent(path);
      ASSERT_EQ(format, &formats::kBdfFormat) << path;
      formats::Report r;
      const Font got = formats::ReadFont(path, *format, {}, r);
      EXPECT_EQ(got.Glyphs, font.Glyphs);
      EXPECT_EQ(got.First, font.First);
    }
    WriteAll(s.File("cut.bdf"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2)));
    try {
      formats::Report r;
      formats::ReadFont(s.File("cut.bdf"), formats::kBdfFormat, {}, r);
      ADD_FAILURE() << "read";
    } catch (const formats::Error& e) {
      EXPECT_TRUE(e.is_offset);
      EXPECT_EQ(e.what_wrong, c.cut_message);
    }
  }
  // Read only: an output so named is refused before anything is written.
  EXPECT_THROW(formats::WriteFont(font, s.File("out.bdf.xz"), formats::kBdfFormat, {}, report),
               formats::Error);
}

}  // namespace
