#pragma once
// Thumbnails of pictures: the shape a PC monitor gave a picture, and scaling
// to it (pixels averaged where a side shrinks, repeated or interpolated where
// it grows).

#include "picture/display_types.h"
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

// How a side that grows gets its new pixels: the nearest old pixel (hard
// edges, as a thumbnail of pixel art wants), or the two old pixels around
// the new one's centre weighed by distance (no overshoot beyond them, so no
// halo takes a colour of a small palette).
enum class Growth { kNearest, kLinear };

// The frame at width x height: along a side that shrinks each new pixel is
// the average of the old ones it covers (by the area covered); along one that
// grows, as `growth` says. An empty frame for sizes below 1.
platform::display::Frame ScaleFrame(const platform::display::Frame& frame, int width, int height,
                                    Growth growth = Growth::kNearest);

}  // namespace picture
