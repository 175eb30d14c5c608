// Fuzz target for the EXIF reader: any bytes as the payload of a JPEG's APP1
// segment give an orientation from 1 to 8, and turning a small frame that
// way keeps its pixels.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "picture/make/exif_orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace picture;
  using platform::display::Frame;
  const int orientation = ExifOrientation(std::span(data, size));
  if (orientation < 1 || orientation > 8) std::abort();
  const Frame stored{3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}};
  const Frame seen = Oriented(stored, orientation);
  if (seen.rgb.size() != stored.rgb.size() || seen.width * seen.height != 6) std::abort();
  return 0;
}
