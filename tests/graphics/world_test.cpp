/*
 * Pins down how gfx turns world coordinates into 16-bit pixel numbers. The window tests start from
 * the graphics mode entered in SetUp, define a window and select it before converting, because the
 * conversion takes no window argument and works on the selected one. The last test needs no
 * graphics and feeds ClampToInteger directly.
 */
#include <cmath>
#include <limits>

#include "tests/graphics/fixture.h"

namespace {

class World : public gt::Graphics {
 protected:
  void SetUp() override {
    Graphics::SetUp();
    EnterGraphics();
  }
};

TEST_F(World, UnframedWindowsMapWorldOntoPixels) {
  gfx::WindowPtr w = nullptr;
  gfx::DefineWindowPixels(w, 0, 95, 0, 49);
  gfx::SelectWindow(w);
  const struct {
    double v;
    int16_t pixel;
  } cases[] = {{2.0, 2}, {2.9, 2}, {-0.5, 0}, {-1.5, -1}, {95.0, 95}};
  // Both axes give the same pixel although Y spans only 0 to 49: 95.0 comes back as 95 and is not
  // cut at the window's edge.
  for (const auto& c : cases) {
    EXPECT_EQ(gfx::WorldToPixelX(c.v), c.pixel) << c.v;
    EXPECT_EQ(gfx::WorldToPixelY(c.v), c.pixel) << c.v;
  }
}

TEST_F(World, AFrameSqueezesTheWorldIntoItsInterior) {
  gfx::WindowPtr w = nullptr;
  gfx::DefineWindowPixels(w, 0, 95, 0, 95);
  gfx::SelectWindow(w);
  gfx::DrawLineFrame();  // W and H 95 -> 93
  EXPECT_EQ(gfx::WorldToPixelX(95.0), 93);
  EXPECT_EQ(gfx::WorldToPixelX(50.0), 48);  // 50 x 93 / 95 = 48.94
  EXPECT_EQ(gfx::WorldToPixelY(95.0), 93);
}

TEST_F(World, ResultsStayInsideThe16BitRange) {
  gfx::WindowPtr w = nullptr;
  gfx::DefineWindowPixels(w, 0, 95, 0, 95);
  gfx::SelectWindow(w);
  EXPECT_EQ(gfx::WorldToPixelX(1.0e6), 32767);
  EXPECT_EQ(gfx::WorldToPixelX(-1.0e6), -32767);
  EXPECT_EQ(gfx::WorldToPixelY(-1.0e6), -32767);
}

TEST_F(World, AZeroExtentGivesZeroOrTheLimit) {
  gfx::WindowPtr w = nullptr;
  gfx::DefineWindowPixels(w, 0, 95, 10, 10);  // H = 0: WorldHeight 0
  gfx::SelectWindow(w);
  EXPECT_EQ(gfx::WorldToPixelY(5.0), 0);  // 0 / 0
}

TEST(ClampToInteger, TruncatesTowardZeroWithinPlusMinus32767) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double r;
    int16_t result;
  } cases[] = {
      {1.99, 1},      {-1.99, -1},        {32767.0, 32767},   {32767.5, 32767},
      {1.0e9, 32767}, {-32767.0, -32767}, {-32767.9, -32767}, {-32768.0, -32767},
      {inf, 32767},   {-inf, -32767},     {std::nan(""), 0},
  };
  // -32768.0 gives -32767, so the range is symmetric; NaN, which is neither above nor below a
  // limit, gives 0.
  for (const auto& c : cases) EXPECT_EQ(gfx::ClampToInteger(c.r), c.result) << c.r;
}

}  // namespace
