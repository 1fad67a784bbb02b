// The panel's lines under the font: the status line, wrapped to the font's width so the panel
// keeps its width, and what "Gem font" and a screenshot write there.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/recovery.h"
#include "app/state.h"
#include "fontlib/fonts/fonts.h"
#include "graphics/display/display.h"
#include "tests/support/system.h"

namespace {

TEST(PanelStatus, TheStatusLineGoesUnderTheFontWrappedToItsWidth) {
  machine::Machine m(machine::Config{});
  ts::Boot(m);
  font::ResetFonts();
  gfx::InitDisplay();
  app::Editor() = app::EditorState{};
  // A font of one row of 3 x 5 glyphs: a narrow panel.
  std::vector<uint8_t> block(4 * 5, 0x40);
  font::Slot(app::kEditSlot) =
      font::FontEntry{int16_t(7 + block.size()), 203, 200, 3, 5, 5, block.data(), 0};
  app::Editor().CurChar = 200;
  app::ResetBaseline();
  app::SetFileStatus("");
  app::UpdateHostWindow();
  const machine::PanelPicture font_only = m.Panel();
  ASSERT_GT(font_only.width_px, 0);

  app::ReportSaved("a.set", true);
  EXPECT_TRUE(std::regex_match(app::FileStatus(),
                               std::regex("Gemt kl\\. \\d\\d:\\d\\d:\\d\\d som a\\.set")))
      << app::FileStatus();
  // The window's screenshot: its notice reaches the status line through the idle task, which
  // the editor's start installs with or without a recovery folder.
  app::StartRecovery();
  m.PostFileNotice("Billede gemt som fontedit-20261231-215013.png, et navn der er for langt");
  m.RunIdleTask();
  EXPECT_EQ(app::FileStatus(),
            "Billede gemt som fontedit-20261231-215013.png, et navn der er for langt");
  const machine::PanelPicture with_status = m.Panel();
  EXPECT_EQ(with_status.width_px, font_only.width_px);
  // Wrapped: more than one line of 9 pixels under the font's part, which is as it was.
  EXPECT_GT(with_status.height_px, font_only.height_px + 2 * 9);
  EXPECT_TRUE(std::equal(font_only.grey.begin(), font_only.grey.end(), with_status.grey.begin()));
  EXPECT_TRUE(with_status.buttons.empty());

  m.SetIdleTask(nullptr);
  font::Slot(app::kEditSlot) = font::FontEntry{};
  app::Editor() = app::EditorState{};
  font::ResetFonts();
  machine::Install(nullptr);
}

}  // namespace
