#include "picture/colour.h"

#include <algorithm>
#include <cstdlib>

namespace picture {

using platform::display::CgaColours;
using platform::display::Rgb;

Rgb EgaColour(uint8_t value) {
  auto level = [value](int primary_bit, int secondary_bit) {
    return static_cast<uint8_t>(((value >> primary_bit) & 1) * 170 +
                                ((value >> secondary_bit) & 1) * 85);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

uint8_t NearestDacLevel(double v) {
  // DacTo8(level) is 4 * level plus at most 3, so the nearest is one of the
  // two around v / 4.
  const int below = std::clamp(int(v / 4) - 1, 0, 63);
  int best = below;
  for (int level = below + 1; level <= std::min(below + 2, 63); ++level) {
    if (std::abs(DacTo8(uint8_t(level)) - v) < std::abs(DacTo8(uint8_t(best)) - v)) best = level;
  }
  return uint8_t(best);
}

uint8_t EgaRegisterForCga(int colour) {
  colour &= 0x0F;
  const uint8_t rgb = colour & 7;
  if (colour == 6) return 0x14;  // brown: red plus low green
  // The intensity bit lights the three one-third bits.
  return (colour & 8) ? static_cast<uint8_t>(rgb | 0x38) : rgb;
}

std::array<Rgb, 4> CgaFourColours(const CgaSettings& s) {
  static constexpr uint8_t kSets[3][3] = {{2, 4, 6}, {3, 5, 7}, {3, 4, 7}};
  const auto& cga = CgaColours();
  std::array<Rgb, 4> out{};
  out[0] = cga[s.background & 0x0F];
  const int set = std::min<int>(s.palette, 2);
  for (int i = 0; i < 3; ++i) out[i + 1] = cga[kSets[set][i] + (s.intensity ? 8 : 0)];
  return out;
}

}  // namespace picture
