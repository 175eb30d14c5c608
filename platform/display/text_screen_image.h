#pragma once
// The emulated text screen as a picture, for a window that is the program's
// only screen: 80 x 25 cells of 8 x 16 pixels in the sixteen text colours,
// the printable ASCII characters in a dot-matrix face of our own (5 x 7 dots,
// each dot two pixels high); other characters show as blanks.

#include "platform/display/graphics_output.h"
#include "platform/video.h"

namespace platform::display {

constexpr int kTextCellWidth = 8;
constexpr int kTextCellHeight = 16;

Frame TextScreenFrame(const Video& video);

// Whether any cell shows a character or a background colour.
bool TextScreenShowsAnything(const Video& video);

}  // namespace platform::display
