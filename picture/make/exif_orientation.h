#pragma once
// The orientation a camera records in a photograph's EXIF block (TIFF tag
// 0112h), and turning the pixels the way it asks.

#include <cstdint>
#include <span>

#include "platform/display/graphics_output.h"

namespace picture {

// 1: as stored; 2: mirrored left to right; 3: turned half round; 4: mirrored
// top to bottom; 5: mirrored along the main diagonal; 6: to be turned a
// quarter clockwise; 7: mirrored along the other diagonal; 8: to be turned a
// quarter anticlockwise.
constexpr int kOrientationAsStored = 1;

// The orientation in the payload of a JPEG APP1 segment (starting with
// "Exif" and two zero bytes); kOrientationAsStored when it holds none, is not
// EXIF, or is damaged. Every offset is checked against the payload's size.
int ExifOrientation(std::span<const uint8_t> app1);

// Whether the orientation swaps width and height.
inline bool OrientationTurnsSideways(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

// The frame as it is meant to be seen.
platform::display::Frame Oriented(const platform::display::Frame& stored, int orientation);

}  // namespace picture
