#pragma once
// Colours in linear light, where pixels seen from a little way off add up
// as the eye takes them in: what error diffusion has to keep, so that light
// and dark areas keep their share of lit pixels. And the mixtures that a
// few screen colours make, which are all that diffusion can show with them.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/display/rgbi_colours.h"

namespace picture {

// Levels of red, green and blue in linear light, 0 to 1.
struct Light {
  float r = 0, g = 0, b = 0;
};

// A stored (sRGB) level in linear light.
float LinearLevel(uint8_t level);
Light LinearLight(platform::display::Rgb c);

inline float DistanceSquared(Light a, Light b) {
  const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// Every mixture of up to four colours: the points between them in linear
// light. The nearest mixture to a colour is the nearest point of one of
// their faces (a colour, an edge, a triangle or the solid between all
// four) that lies within it.
class Mixtures {
 public:
  explicit Mixtures(std::span<const platform::display::Rgb> colours);
  Light Nearest(Light c) const;

 private:
  // A face spanned by an origin and up to three edges from it, with the
  // inverse of the edges' Gram matrix to project onto it.
  struct Face {
    Light origin;
    int edges = 0;
    std::array<Light, 3> edge{};
    std::array<std::array<float, 3>, 3> inverse{};
  };
  std::vector<Face> faces_;
};

}  // namespace picture
