// The panel's lines under the font: the status line, wrapped to the font's width so the panel
// keeps its width, and what "Gem font" and a screenshot write there.
#include <gtest/gtest.h>

#include <algorithm>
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
  // Characters of a pattern, so that the status line's text shows.
  uint8_t* system = font::Fonts().SystemFont.Glyphs;
  for (int i = 0; i < 256 * 8; ++i) system[i] = uint8_t(i * 37 + 11);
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
  EXPECT_EQ(with_status.height_px, font_only.height_px);  // the edit view beside it is taller
  // Wrapped: the pixels that changed lie in the font's part, left of the edit view, in more than
  // two lines of 9 pixels.
  const int font_part = app::Editor().Side.View.x;
  ASSERT_GT(font_part, 0);
  int top = with_status.height_px, bottom = -1;
  for (int y = 0; y < with_status.height_px; ++y)
    for (int x = 0; x < with_status.width_px; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(with_status.width_px) + std::size_t(x);
      if (with_status.grey[i] == font_only.grey[i]) continue;
      EXPECT_LT(x, font_part) << x << ", " << y;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  EXPECT_GT(bottom - top, 2 * 9);
  for (const machine::PanelButton& b : with_status.buttons)
    EXPECT_NE(b.name.rfind("recover-", 0), 0u);

  m.SetIdleTask(nullptr);
  font::Slot(app::kEditSlot) = font::FontEntry{};
  app::Editor() = app::EditorState{};
  font::ResetFonts();
  machine::Install(nullptr);
}

}  // namespace
