#include "picture/make/photo_to_pcx.h"

#include "picture/make/photo_reader.h"
#include "picture/thumbnail.h"

namespace picture {

using platform::display::Frame;
using platform::display::Rgb;

bool MakePictureOfPhoto(std::span<const uint8_t> bytes, const DisplayType& type, bool diffuse,
                        MadePicture& out, std::string* error) {
  Photo photo;
  if (!ReadPhoto(bytes, type, photo, error)) return false;
  const Frame fitted =
      photo.fitted.width == photo.frame.width && photo.fitted.height == photo.frame.height
          ? std::move(photo.frame)
          : ScaleFrame(photo.frame, photo.fitted.width, photo.fitted.height, Growth::kLinear);
  out = MakePicture(type, fitted, diffuse);
  return true;
}

}  // namespace picture
