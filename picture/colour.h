#pragma once
// Colours as the picture kit sees them: 8-bit RGB, and the fixed colour sets of
// the PC's graphics adapters.

#include <array>
#include <cstdint>

#include "platform/display/rgbi_colours.h"

namespace picture {

inline uint32_t PackRgb(platform::display::Rgb c) {
  return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}

inline int ColourDistance(platform::display::Rgb a, platform::display::Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// Rgb and CgaColours(), the RGBI signal's sixteen colours, are the displays'.

// An EGA palette register value (bits 0-2 blue, green, red at two thirds;
// bits 3-5 the same at one third) as RGB.
platform::display::Rgb EgaColour(uint8_t value);

// The register value that shows a CGA colour on an EGA: the power-on contents
// of the sixteen palette registers.
uint8_t EgaRegisterForCga(int colour);

// A 6-bit DAC level as an 8-bit level, and back.
inline uint8_t DacTo8(uint8_t v) {
  v &= 0x3F;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}
inline uint8_t EightToDac(uint8_t v) {
  return static_cast<uint8_t>(v >> 2);
}

// The 6-bit level whose 8-bit level is nearest to v (0 to 255), the lower of
// two as near.
uint8_t NearestDacLevel(double v);

// CGA 320 x 200 colour settings: background colour, one of the three
// foreground palettes (0 green/red/brown, 1 cyan/magenta/grey, 2 the
// colour-burst-off set cyan/red/grey) and its intensity.
struct CgaSettings {
  uint8_t background = 0;
  uint8_t palette = 1;
  bool intensity = true;
  friend bool operator==(const CgaSettings&, const CgaSettings&) = default;
};

// The four colours a CGA shows with these settings.
std::array<platform::display::Rgb, 4> CgaFourColours(const CgaSettings& settings);

}  // namespace picture
