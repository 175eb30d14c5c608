#pragma once
// Thumbnails of pictures: the shape a PC monitor gave a picture, and scaling
// to it (pixels averaged where a side shrinks, repeated where it grows).

#include "picture/colour/display_types.h"
#include "platform/display/graphics_output.h"

namespace picture {

struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The largest thumbnail side accepted.
constexpr int kMaxThumbnailSide = 4096;

// A picture of width x height pixels on a display type fills part of a 4:3
// monitor that the type's whole screen fills: the thumbnail of that shape
// whose larger side is `side` (each side at least 1 pixel).
PixelSize ThumbnailSize(int width, int height, const DisplayType& type, int side);

// The frame at width x height: along a side that shrinks each new pixel is
// the average of the old ones it covers (by the area covered); along one that
// grows, the nearest old pixel. An empty frame for sizes below 1.
platform::display::Frame ScaleFrame(const platform::display::Frame& frame, int width, int height);

}  // namespace picture
