#pragma once
// A photograph made into a picture for a display type: read, turned as it
// was taken, fitted into the screen with its shape on the monitor kept
// (averaged where it shrinks, interpolated where it grows), and coloured
// within the type's palette hardware.

#include <cstdint>
#include <span>
#include <string>

#include "picture/display_types.h"
#include "picture/made_picture.h"

namespace picture {

// The photograph read and fitted to the size it takes on the type's screen,
// before its colours are chosen. False with a one-line reason in *error when
// the bytes are no picture this can read; damage read past is one line in
// *warning, when given.
bool FitPhoto(std::span<const uint8_t> bytes, const DisplayType& type,
              platform::display::Frame& out, std::string* error, std::string* warning = nullptr);

// False with a one-line reason in *error when the bytes are no picture this
// can read; damage read past is one line in *warning, when given.
bool MakePictureOfPhoto(std::span<const uint8_t> bytes, const DisplayType& type, bool diffuse,
                        MadePicture& out, std::string* error, std::string* warning = nullptr);

}  // namespace picture
