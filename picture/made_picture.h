#pragma once
// A picture made for one display type: the palette hardware chosen for its
// colours, each pixel as the screen value that shows it, and the PCX file
// that the type shows it from.

#include <cstdint>
#include <vector>

#include "picture/colour/palette_hardware.h"
#include "picture/display_types.h"
#include "platform/display/graphics_output.h"

namespace picture {

struct MadePicture {
  const DisplayType* type = nullptr;
  HardwareState hardware;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> values;  // width x height screen values, rows top to bottom
};

// Whether a type can show a made picture: it has a palette to load.
inline bool CanMakeFor(const DisplayType& type) {
  return type.palette != PaletteHardware::kNone;
}

// Error diffusion unless the user says otherwise: on for 16 colours or
// fewer, where flat areas of a few colours would band; off for 256, where a
// photograph has enough colours and the noise would only cost file size and
// sharpness.
inline bool DiffuseByDefault(const DisplayType& type) {
  return type.colours <= 16;
}

// The picture's colours chosen within the type's palette hardware, as the
// viewer chooses them for a true-colour picture, and each pixel's value: the
// value showing the nearest colour, or with `diffuse` the one that error
// diffusion leaves there. The type must be one CanMakeFor accepts.
MadePicture MakePicture(const DisplayType& type, const platform::display::Frame& picture,
                        bool diffuse);

// The colours the type shows the picture in.
platform::display::Frame ShownColours(const MadePicture& made);

// The PCX file of the variant the type shows: 8 bits with the 256-colour
// palette at the end (256-colour types), 4 planes of 1 bit with the header's
// 16 colours (16-colour types), 2 bits with the CGA's palette bytes (CGA 320
// x 200), 1 bit with black and the foreground colour (CGA 640 x 200).
std::vector<uint8_t> EncodeMadePicture(const MadePicture& made);

}  // namespace picture
