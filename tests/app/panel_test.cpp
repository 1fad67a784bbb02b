// The panel of the whole font, redrawn cell by cell after each change, against the panel drawn
// afresh for the same font, marks and current character.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "app/state.h"
#include "fontlib/fonts/fonts.h"
#include "graphics/display/display.h"
#include "tests/support/system.h"

namespace {

// The panel drawn afresh; the one kept for the next redraw stays as it was.
machine::PanelPicture DrawnAfresh(machine::Machine& m) {
  const app::PanelDrawn kept = app::Editor().Panel;
  app::Editor().Panel = app::PanelDrawn{};
  app::UpdateHostWindow();
  machine::PanelPicture fresh = m.Panel();
  app::Editor().Panel = kept;
  return fresh;
}

TEST(Panel, EachRedrawPaintsWhatADrawingAfreshPaints) {
  machine::Machine m(machine::Config{});
  ts::Boot(m);
  font::ResetFonts();
  gfx::InitDisplay();
  app::Editor() = app::EditorState{};
  // Labels of a pattern, so that a cell painted over them would show.
  uint8_t* system = font::Fonts().SystemFont.Glyphs;
  for (int i = 0; i < 256 * 8; ++i) system[i] = uint8_t(i * 37 + 11);
  std::mt19937 rng(12);
  struct Shape {
    uint8_t first, last, width, height;
  } shapes[] = {{32, 126, 10, 20}, {0, 255, 8, 8}, {65, 66, 36, 36}, {200, 203, 3, 5}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << int(s.width) << " x " << int(s.height) << " from "
                                    << int(s.first));
    const int bpc = s.height * ((s.width + 7) / 8);
    const int count = s.last - s.first + 1;
    std::vector<uint8_t> block(std::size_t(count * bpc));
    for (uint8_t& b : block) b = uint8_t(rng());
    font::Slot(app::kEditSlot) = font::FontEntry{int16_t(7 + count * bpc), s.last, s.first, s.width,
                                                 s.height, uint8_t(bpc), block.data(), 0};
    app::Editor().CurChar = s.first;
    app::ResetBaseline();
    for (int step = 0; step < 80; ++step) {
      switch (rng() % 4) {
        case 0:
        case 1:  // a pixel of any glyph toggled (an edit, an undo to another character)
          block[rng() % block.size()] ^= uint8_t(1u << (rng() % 8));
          break;
        case 2:  // another current character
          app::Editor().CurChar = int16_t(s.first + int(rng() % unsigned(count)));
          break;
        case 3:  // saved: no mark any more
          if (rng() % 4 == 0) app::ResetBaseline();
          break;
      }
      app::UpdateHostWindow();
      const machine::PanelPicture redrawn = m.Panel();
      const machine::PanelPicture fresh = DrawnAfresh(m);
      ASSERT_GT(fresh.width_px, 0);
      ASSERT_EQ(redrawn.width_px, fresh.width_px);
      ASSERT_EQ(redrawn.height_px, fresh.height_px);
      ASSERT_TRUE(redrawn.grey == fresh.grey) << "step " << step;
    }
  }
  font::Slot(app::kEditSlot) = font::FontEntry{};
  app::Editor() = app::EditorState{};
  font::ResetFonts();
}

}  // namespace
