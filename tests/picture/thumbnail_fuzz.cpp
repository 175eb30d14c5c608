// Fuzz target for the thumbnail path: a PCX file from memory shown on the
// display type the viewer chooses, then scaled to the monitor's shape. The
// first two bytes choose the thumbnail's larger side; the rest is the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "picture/shown_picture.h"
#include "picture/thumbnail.h"

namespace {

using namespace picture;
using platform::display::Frame;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int side = 1 + (data[0] | data[1] << 8) % kMaxThumbnailSide;
  MemoryPictureBytes bytes(std::span(data + 2, size - 2));
  PictureAsShown shown;
  if (ShowOnChosenType(bytes, shown) != LoadError::kOk) return 0;
  const Frame& frame = shown.frame;
  Check(shown.type != nullptr && frame.width >= 1 && frame.height >= 1);
  // Cut to the screen, unless no type holds the picture.
  const bool on_screen = frame.width <= shown.type->width && frame.height <= shown.type->height;
  Check(on_screen || shown.type->number == LargestDisplayType());
  Check(frame.rgb.size() == size_t(frame.width) * size_t(frame.height) * 3);

  const PixelSize want = ThumbnailSize(frame.width, frame.height, *shown.type, side);
  Check(std::max(want.width, want.height) == side && std::min(want.width, want.height) >= 1);
  const Frame thumbnail = ScaleFrame(frame, want.width, want.height);
  Check(thumbnail.width == want.width && thumbnail.height == want.height);
  Check(thumbnail.rgb.size() == size_t(want.width) * size_t(want.height) * 3);
  // Averages and repeats never leave the range of the picture's own levels.
  const auto [low, high] = std::minmax_element(frame.rgb.begin(), frame.rgb.end());
  for (const uint8_t level : thumbnail.rgb) Check(level >= *low && level <= *high);
  return 0;
}
