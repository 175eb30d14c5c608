/*
 * Turns a photograph's bytes into a made picture for a display type. FitPhoto reads the photo,
 * hands on the reader's warning, and brings the frame to the size it fits on that type;
 * MakePictureOfPhoto then passes that frame and the diffuse flag to MakePicture.
 */
#include "picture/photo_to_pcx.h"

#include "picture/make/photo_reader.h"
#include "picture/thumbnail.h"

namespace picture {

using platform::display::Frame;
using platform::display::Rgb;

bool FitPhoto(std::span<const uint8_t> bytes, const DisplayType& type, Frame& out,
              std::string* error, std::string* warning) {
  Photo photo;
  if (!ReadPhoto(bytes, type, photo, error)) return false;
  if (warning != nullptr) *warning = photo.warning;
  // A frame already at the fitted size is moved out whole; any other is scaled with linear growth.
  out = photo.fitted.width == photo.frame.width && photo.fitted.height == photo.frame.height
            ? std::move(photo.frame)
            : ScaleFrame(photo.frame, photo.fitted.width, photo.fitted.height, Growth::kLinear);
  return true;
}

bool MakePictureOfPhoto(std::span<const uint8_t> bytes, const DisplayType& type, bool diffuse,
                        MadePicture& out, std::string* error, std::string* warning) {
  Frame fitted;
  if (!FitPhoto(bytes, type, fitted, error, warning)) return false;
  out = MakePicture(type, fitted, diffuse);
  return true;
}

}  // namespace picture
