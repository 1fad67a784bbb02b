// The system font's file, 8x8font.SET, which every start of the editor reads: fontedit-font
// writes there only a font of the system font's shape (8 x 8, the 256 codes 0..255) in the
// editor's own format, as "Gem font" does; anything else is refused and nothing is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/set.h"
#include "tests/support/scratch.h"
#include "tests/tools/tool.h"

namespace {

namespace fs = std::filesystem;
using tools_test::Data;
using tools_test::ReadAll;
using tools_test::Tool;
using ts::ScratchDir;

const std::string kRefused = "this is the system font's file, which the editor reads at every start";

TEST(SystemFontFile, TakesOnlyASystemFontInTheEditorsFormat) {
  const struct {
    const char* what;
    std::string from;
    std::string to;  // in the scratch folder
    std::vector<std::string> options;
    bool written;
  } cases[] = {
      {"the start-up font, 10 x 20", Data("normal.set"), "8x8font.SET", {}, false},
      {"in a folder of its own", Data("normal.set"), "sub/8x8font.SET", {}, false},
      {"through a link to it", Data("normal.set"), "link.set", {}, false},
      {"part of the system font", Data("8x8font.SET"), "8x8font.SET", {"--range", "32-126"}, false},
      {"the system font as BDF", Data("8x8font.SET"), "8x8font.SET", {"--to", "bdf"}, false},
      {"the system font", Data("8x8font.SET"), "8x8font.SET", {}, true},
      {"the system font from its text form", Data("cp865-8x8.txt"), "sub/8x8font.SET", {}, true},
      // Another name in the folder, and the same name in another case, are other files.
      {"the start-up font beside it", Data("normal.set"), "other.set", {}, true},
      {"the start-up font as 8x8font.set", Data("normal.set"), "8x8font.set", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir s;
    fs::create_directory(s.path() / "sub");
    // A link to a system font's file that is not there yet: writing through it creates that file.
    fs::create_symlink("8x8font.SET", s.path() / "link.set");
    std::vector<std::string> args = {"convert", c.from, s.File(c.to)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto run = Tool(args);
    if (c.written) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(fs::exists(s.File(c.to)));
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(kRefused), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(s.File(c.to))) << "written";
  }
}

TEST(SystemFontFile, ARefusedFontLeavesTheSystemFontThereAsItWas) {
  ScratchDir s;
  ASSERT_EQ(Tool({"convert", Data("8x8font.SET"), s.File("8x8font.SET")}).status, 0);
  const auto run = Tool({"convert", Data("normal.set"), s.File("8x8font.SET")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("not a 10 x 20 font of codes 32..126"), std::string::npos) << run.err;
  EXPECT_EQ(ReadAll(s.File("8x8font.SET")), ReadAll(Data("8x8font.SET")));
}

TEST(SystemFontFile, IsSystemFontTellsTheOneShape) {
  EXPECT_TRUE(formats::IsSystemFont(formats::MakeFont(8, 8, 0, 255)));
  EXPECT_FALSE(formats::IsSystemFont(formats::MakeFont(8, 8, 0, 254)));
  EXPECT_FALSE(formats::IsSystemFont(formats::MakeFont(8, 8, 1, 255)));
  EXPECT_FALSE(formats::IsSystemFont(formats::MakeFont(8, 9, 0, 255)));
  EXPECT_FALSE(formats::IsSystemFont(formats::MakeFont(7, 8, 0, 255)));
}

}  // namespace
