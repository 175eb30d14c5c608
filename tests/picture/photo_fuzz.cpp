// Fuzz target for reading photographs to make pictures of: any bytes as a
// PNG, JPEG (with its EXIF block) or PCX file, read for the display type the
// first byte names. Making the picture itself takes whole screens of pixels
// and is left to the unit tests.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "picture/make/photo_reader.h"

namespace {

using namespace picture;
using platform::display::Frame;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const DisplayType& type = *FindDisplayType(data[0] % kDisplayTypeCount);
  Photo photo;
  std::string error;
  if (!ReadPhoto(std::span(data + 1, size - 1), type, photo, &error)) {
    Check(!error.empty() && error.find('\n') == std::string::npos);
    return 0;
  }
  Check(photo.warning.find('\n') == std::string::npos);
  const Frame& f = photo.frame;
  Check(f.width >= 1 && f.height >= 1);
  Check(f.rgb.size() == size_t(f.width) * size_t(f.height) * 3);
  Check(photo.fitted.width >= 1 && photo.fitted.width <= type.width);
  Check(photo.fitted.height >= 1 && photo.fitted.height <= type.height);
  return 0;
}
