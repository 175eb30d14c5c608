#pragma once
// 8-bit RGB, and the sixteen colours of the PC's RGBI signal: what the text
// screen shows, and the picture kit's fixed colour set of the CGA.

#include <array>
#include <cstdint>

namespace platform::display {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The sixteen colours of the CGA's RGBI signal, which are also the EGA's and
// VGA's power-on palette: 0 black ... 6 brown ... 15 white.
inline const std::array<Rgb, 16>& CgaColours() {
  // A CGA monitor shows dark yellow as brown by halving its green.
  static const std::array<Rgb, 16> kColours = {{
      {0, 0, 0},
      {0, 0, 170},
      {0, 170, 0},
      {0, 170, 170},
      {170, 0, 0},
      {170, 0, 170},
      {170, 85, 0},
      {170, 170, 170},
      {85, 85, 85},
      {85, 85, 255},
      {85, 255, 85},
      {85, 255, 255},
      {255, 85, 85},
      {255, 85, 255},
      {255, 255, 85},
      {255, 255, 255},
  }};
  return kColours;
}

}  // namespace platform::display
