#pragma once
// Where the emulated graphics screen is shown: a desktop window, the
// terminal, or nowhere (tests, and machines with neither).

#include <cstdint>
#include <memory>
#include <vector>

#include "picture/colour/display_types.h"

namespace platform::picture {

// The screen as it looks: RGB, three bytes a pixel, rows top to bottom. Every
// display type filled a 4:3 monitor, whatever its pixel count.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

class GraphicsOutput {
 public:
  virtual ~GraphicsOutput() = default;
  // A graphics mode was switched on; the screen is black until Show.
  virtual void Open(const DisplayType& type) = 0;
  virtual void Show(const Frame& frame) = 0;
  // Back to a text mode: the graphics disappear and the text screen returns.
  virtual void Close() = 0;
};

// The best output this machine offers: a window when a display server
// answers, else the terminal's graphics or character cells. The environment
// variable FB_PICTURE_OUTPUT may ask for "window", "terminal", "sixels",
// "kitty", "symbols" or "none". Call it before the terminal is taken: a
// setting it cannot follow is said on standard error, where it stays readable.
std::unique_ptr<GraphicsOutput> MakeAutoOutput();

}  // namespace platform::picture
