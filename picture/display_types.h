#pragma once
// The 22 display types of the emulated PC's graphics adapters, and the
// palette hardware each one has.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/display/graphics_output.h"

namespace picture {

enum class PaletteHardware {
  kNone,    // two fixed colours, black and white: no palette to load
  kCga4,    // CGA 320 x 200: background colour and one of three colour sets
  kCga2,    // CGA 640 x 200: black and one foreground colour
  kEga200,  // EGA 200-line modes: 16 registers, each one of the 16 RGBI colours
  kEga350,  // EGA 350-line modes: 16 registers, each one of 64 colours
  kVga16,   // 16 registers into the DAC's 18-bit colours
  kVga256,  // the DAC's 256 18-bit colours
};

struct DisplayType {
  int number;
  std::string_view name;
  int width, height;
  int colours;
  uint8_t bios_mode;  // the mode byte the BIOS shows while it is on
  PaletteHardware palette;
};

constexpr int kDisplayTypeCount = 22;

// Hercules graphics is switched on at the card, not through the BIOS, which
// has no mode number for it; the emulated machine records this one so that
// every program sees a graphics mode while it is on.
constexpr uint8_t kHerculesGraphicsMode = 0x7F;

// The graphics screen an output opens for the type.
inline platform::display::GraphicsScreen ScreenOf(const DisplayType& type) {
  return {type.number, type.name, type.width, type.height};
}

const std::array<DisplayType, kDisplayTypeCount>& DisplayTypes();
// nullptr for numbers outside 0 to 21.
const DisplayType* FindDisplayType(int number);

// The smallest type with a palette that holds a picture of this size and
// colour count: CGA, then EGA, VGA, then the super-VGA types; -1 when none does.
int SmallestDisplayTypeFor(int width, int height, int colours);
// The last type of that search: the most pixels and colours.
int LargestDisplayType();

}  // namespace picture
