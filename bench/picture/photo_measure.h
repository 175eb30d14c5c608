#pragma once
// How close a screen comes to a photograph as an eye sees it from a little
// way off, and the plain picture a maker of pictures has to match.
//
// The measure: the screen as shown and the photograph fitted to it (at the
// top left, the rest of the screen black), each blurred by a Gaussian of one
// display pixel and compared by mean squared error in linear light. Every
// display pixel of a type covers the same share of the 4:3 monitor, so the
// mean over display pixels is the mean over the monitor's area, and a blur
// of one pixel along each side is one display pixel as the monitor shows it.
//
// The reference: plain Floyd-Steinberg error diffusion (rows left to right,
// levels as stored; the better of keeping what each pixel is to show within
// 0 to 255 or not) with the best colours the type's
// hardware offers, found by search: on CGA 640x200 black and each foreground
// colour in turn, on CGA 320x200 each colour set with each background, on
// the EGA's 200-line types all sixteen colours the registers can hold, and
// on the other 16-colour types a median cut of the photograph, each colour
// moved to the nearest the hardware shows. The screen outside the picture
// shows the reference's colour nearest to black (on CGA 320x200 the
// background, which the search chooses).

#include <string>
#include <vector>

#include "picture/display_types.h"
#include "platform/display/graphics_output.h"

namespace picture_bench {

// The photograph, fitted as it is to be shown, at the top left of a black
// screen of the type.
platform::display::Frame IdealScreen(const picture::DisplayType& type,
                                     const platform::display::Frame& fitted);

// A screen as the eye takes it in: blurred and in linear light.
class SeenScreen {
 public:
  explicit SeenScreen(const platform::display::Frame& screen);
  // Mean squared error per channel (levels 0 to 1) against another screen
  // of the same size.
  double ErrorAgainst(const SeenScreen& other) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<float> linear_;
};

struct Reference {
  platform::display::Frame screen;
  double error = 0;     // against the ideal screen, as SeenScreen measures it
  std::string colours;  // which of the searched colours won, for a reader
};

// The best plain diffusion of the fitted photograph for the type (one with
// at most 16 colours and a palette).
Reference BestPlainDiffusion(const picture::DisplayType& type,
                             const platform::display::Frame& fitted, const SeenScreen& ideal);

}  // namespace picture_bench
