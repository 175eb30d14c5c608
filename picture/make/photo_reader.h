#pragma once
// Reading a photograph to make a PCX picture of: PNG and JPEG through their
// libraries (opened on first use), or a PCX picture, which keeps the look
// and shape it has when the viewer chooses its display type.

#include <cstdint>
#include <span>
#include <string>

#include "picture/display_types.h"
#include "picture/make/fitting.h"
#include "platform/display/graphics_output.h"

namespace picture {

enum class PhotoFormat { kUnknown, kPng, kJpeg, kPcx };

// The format the first bytes of a file show.
PhotoFormat SniffPhoto(std::span<const uint8_t> head);

struct Photo {
  // As it is meant to be seen: turned as its EXIF orientation asks, alpha
  // laid over black, 8 bits a level. A large JPEG comes at a reduced scale
  // that still covers `fitted`.
  platform::display::Frame frame;
  PixelShape shape;
  // The size it takes on the display type it was read for.
  PixelSize fitted;
  // Damage the reader read past (bytes out of place in a JPEG, as some
  // cameras write), one line for the user; empty for none.
  std::string warning;
};

// Reads a whole file's bytes for a display type; false with a one-line
// reason (without the file's name) in *error, also for a JPEG whose data
// ends before its picture does.
bool ReadPhoto(std::span<const uint8_t> bytes, const DisplayType& type, Photo& out,
               std::string* error);

}  // namespace picture
