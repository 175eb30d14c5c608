#include "picture/make/fitting.h"

#include <algorithm>

namespace picture {

using platform::display::Frame;

PixelSize FittedSize(int width, int height, PixelShape shape, const DisplayType& type) {
  if (width <= 0 || height <= 0 || shape.width <= 0 || shape.height <= 0) return {};
  // The picture's sides on the monitor, in the units of its pixel shape.
  const int64_t wide = int64_t(width) * shape.width;
  const int64_t high = int64_t(height) * shape.height;
  const int64_t W = type.width, H = type.height;
  // Against the screen's 4:3: wider pictures fill its width, others its height.
  if (wide * 3 >= high * 4) {
    const int64_t h = (4 * H * high * 2 + 3 * wide) / (3 * wide * 2);
    return {type.width, int(std::clamp<int64_t>(h, 1, H))};
  }
  const int64_t w = (3 * W * wide * 2 + 4 * high) / (4 * high * 2);
  return {int(std::clamp<int64_t>(w, 1, W)), type.height};
}

}  // namespace picture
