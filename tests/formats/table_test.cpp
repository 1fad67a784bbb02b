// The table of formats: each row is the format of its name, and the names and extensions say
// one format each.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "formats/formats.h"

namespace {

// The rows' names as the build reads them (fuzz/CMakeLists.txt names its targets so).
const std::vector<std::string> kRowNames = {
#define FONTEDIT_FORMAT(name, descriptor) #name,
#include "formats/table.h"
#undef FONTEDIT_FORMAT
};

TEST(FormatTable, EachRowIsTheFormatItsNameSays) {
  ASSERT_EQ(formats::Formats().size(), kRowNames.size());
  std::set<std::string> taken;
  for (std::size_t i = 0; i < kRowNames.size(); ++i) {
    const formats::Format& f = *formats::Formats()[i];
    SCOPED_TRACE(kRowNames[i]);
    EXPECT_EQ(f.name, kRowNames[i]);
    EXPECT_EQ(formats::FormatFromName(kRowNames[i]), &f);
    EXPECT_NE(f.read, nullptr);
    EXPECT_GT(f.max_input_bytes, 0u);
    // Every extension names this format, and no other format takes it.
    for (std::string_view e : f.extensions) {
      EXPECT_EQ(formats::FormatFromName(e), &f) << e;
      EXPECT_EQ(formats::FormatFromPath("dir.x/font." + std::string(e) + ".gz"), &f) << e;
      EXPECT_TRUE(taken.insert(std::string(e)).second) << e << " says two formats";
    }
  }
}

}  // namespace
