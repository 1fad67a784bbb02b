// World coordinates: each window maps a real origin and extent onto its pixel rectangle.

#include <cmath>

#include "graphics/draw/graphics.h"

namespace gfx {

int16_t ClampToInteger(double r) {
  if (std::isnan(r)) return 0;  // a zero extent divided by itself
  if (r > 32767.0) return 32767;
  if (r < -32767.0) return -32767;
  return static_cast<int16_t>(r);  // truncates toward zero
}

int16_t WorldToPixelX(double v) {
  const DrawingState& d = Drawing();
  return ClampToInteger(((v - d.WorldX) * d.W) / d.WorldWidth);
}

int16_t WorldToPixelY(double v) {
  const DrawingState& d = Drawing();
  return ClampToInteger(((v - d.WorldY) * d.H) / d.WorldHeight);
}

}  // namespace gfx
