#pragma once
// Where the emulated graphics screen is shown: a desktop window, the
// terminal, or nowhere (tests, and machines with neither).

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace platform::display {

// The screen as it looks: RGB, three bytes a pixel, rows top to bottom. Every
// display type filled a 4:3 monitor, whatever its pixel count.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// The graphics mode switched on: which display type, its name (a window's
// title) and its pixels.
struct GraphicsScreen {
  int number = 0;
  std::string_view name;
  int width = 0;
  int height = 0;
};

class GraphicsOutput {
 public:
  virtual ~GraphicsOutput() = default;
  // A graphics mode was switched on; the screen is black until Show.
  virtual void Open(const GraphicsScreen& screen) = 0;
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

}  // namespace platform::display
