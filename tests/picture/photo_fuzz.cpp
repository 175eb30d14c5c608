// Fuzz target for reading photographs to make pictures of: any bytes as a
// PNG, JPEG (with its EXIF block) or PCX file, read for the first byte's
// display type, then fitted, coloured and encoded as the maker does.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "picture/make/photo_to_pcx.h"

namespace {

using namespace platform::picture;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const DisplayType* type = FindDisplayType(data[0] % kDisplayTypeCount);
  if (!CanMakeFor(*type)) return 0;
  MadePicture made;
  std::string error;
  if (!MakePictureOfPhoto(std::span(data + 1, size - 1), *type, data[0] & 0x80, made, &error)) {
    Check(!error.empty() && error.find('\n') == std::string::npos);
    return 0;
  }
  Check(made.width >= 1 && made.width <= type->width);
  Check(made.height >= 1 && made.height <= type->height);
  Check(made.values.size() == size_t(made.width) * size_t(made.height));
  for (const uint8_t v : made.values) Check(v < type->colours);
  Check(EncodeMadePicture(made).size() > 128);
  return 0;
}
