/*
 * Holds the fixed table of display types and looks types up in it. A lookup is either by number,
 * or by the first type in a search order whose screen and colours can hold a given picture.
 */
#include "picture/display_types.h"

#include <iterator>

namespace picture {

namespace {

using enum PaletteHardware;

// Each entry's first field equals its index, which FindDisplayType relies on when it returns
// kTypes[number].
constexpr std::array<DisplayType, kDisplayTypeCount> kTypes = {{
    {0, "CGA 320x200x4", 320, 200, 4, 0x04, kCga4},
    {1, "CGA 640x200x2", 640, 200, 2, 0x06, kCga2},
    {2, "EGA 320x200x16", 320, 200, 16, 0x0D, kEga200},
    {3, "EGA 640x200x16", 640, 200, 16, 0x0E, kEga200},
    {4, "EGA 640x350x2", 640, 350, 2, 0x0F, kNone},
    {5, "EGA 640x350x16", 640, 350, 16, 0x10, kEga350},
    {6, "VGA 640x480x2", 640, 480, 2, 0x11, kNone},
    {7, "VGA 640x480x16", 640, 480, 16, 0x12, kVga16},
    {8, "VGA 320x200x256", 320, 200, 256, 0x13, kVga256},
    {9, "Hercules 720x348x2", 720, 348, 2, kHerculesGraphicsMode, kNone},
    {10, "Tseng 800x600x16", 800, 600, 16, 0x29, kVga16},
    {11, "Tseng 640x350x256", 640, 350, 256, 0x2D, kVga256},
    {12, "Tseng 640x480x256", 640, 480, 256, 0x2E, kVga256},
    {13, "Tseng 800x600x256", 800, 600, 256, 0x30, kVga256},
    {14, "Paradise 800x600x16", 800, 600, 16, 0x58, kVga16},
    {15, "Paradise 800x600x2", 800, 600, 2, 0x59, kNone},
    {16, "Paradise 640x400x256", 640, 400, 256, 0x5E, kVga256},
    {17, "Paradise 640x480x256", 640, 480, 256, 0x5F, kVga256},
    {18, "Video7 800x600x16", 800, 600, 16, 0x62, kVga16},
    {19, "Video7 640x400x256", 640, 400, 256, 0x66, kVga256},
    {20, "Video7 640x480x256", 640, 480, 256, 0x67, kVga256},
    {21, "Video7 800x600x256", 800, 600, 256, 0x69, kVga256},
}};

// The order of the search: within each adapter family the smaller screens
// and fewer colours first; among equal super-VGA modes the first maker's.
constexpr int kSearchOrder[] = {
    0,  1,               // CGA
    2,  3,  5,           // EGA
    8,  7,               // VGA
    11, 16, 12, 10, 13,  // super-VGA
};

}  // namespace

const std::array<DisplayType, kDisplayTypeCount>& DisplayTypes() {
  return kTypes;
}

const DisplayType* FindDisplayType(int number) {
  if (number < 0 || number >= kDisplayTypeCount) return nullptr;
  return &kTypes[size_t(number)];
}

// Returns the first listed type that is at least as wide, as high and as colourful as asked, or -1
// if none is. For example, 640 by 350 in 16 colours finds types 0, 1, 2 and 3 too small and stops
// at 5. Types missing from kSearchOrder are never returned.
int SmallestDisplayTypeFor(int width, int height, int colours) {
  for (int n : kSearchOrder) {
    const DisplayType& t = kTypes[size_t(n)];
    if (width <= t.width && height <= t.height && colours <= t.colours) return n;
  }
  return -1;
}

// This is the last search entry, 13, whose 800 by 600 screen and 256 colours are as large as any
// in the table.
int LargestDisplayType() {
  return kSearchOrder[std::size(kSearchOrder) - 1];
}

}  // namespace picture
