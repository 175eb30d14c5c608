#pragma once
// Fitting a photograph into a display type's screen with the shape it has on
// a 4:3 monitor kept, and resampling it to that size.

#include <cstdint>

#include "picture/display_types.h"
#include "picture/thumbnail.h"
#include "platform/display/graphics_output.h"

namespace picture {

// The shape of one pixel on the monitor: width to height. A photograph's
// pixels are square; a PCX picture's have the shape of the screen it is
// shown on.
struct PixelShape {
  int64_t width = 1;
  int64_t height = 1;
};

// A type's screen fills the monitor's 4:3: a pixel is 4 / width wide and
// 3 / height high.
inline PixelShape ShapeOnScreen(const DisplayType& type) {
  return {int64_t{4} * type.height, int64_t{3} * type.width};
}

// The largest size, within the type's screen, at which width x height pixels
// of this shape keep their shape on the monitor (each side at least 1).
PixelSize FittedSize(int width, int height, PixelShape shape, const DisplayType& type);

}  // namespace picture
