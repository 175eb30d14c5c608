#pragma once
// The palette hardware of the display types: the registers' contents, the
// colour each screen value shows, the form the palette takes in a caller's
// buffer, and fitting a picture's colours to what a type can show.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "picture/colour.h"
#include "picture/colour/quantise.h"
#include "picture/display_types.h"

namespace picture {

struct HardwareState {
  std::array<uint8_t, 17> registers{};  // EGA/VGA palette registers, then overscan
  std::array<uint8_t, 768> dac{};       // VGA DAC: 256 x (red, green, blue), 6 bits each
  CgaSettings cga;                      // CGA 320 x 200
  uint8_t cga_foreground = 15;          // CGA 640 x 200
  friend bool operator==(const HardwareState&, const HardwareState&) = default;
};

// What the BIOS loads when it switches the type's mode on.
HardwareState PowerOnHardware(const DisplayType& type);

// The colour each screen value (0 to type.colours - 1) shows.
std::vector<platform::display::Rgb> ScreenColours(const DisplayType& type, const HardwareState& hw);

// The palette in a caller's buffer: registers at 0, the DAC at 17, the CGA
// background, colour set, intensity and 640 x 200 foreground at 785.
constexpr size_t kPaletteBlockBytes = 789;
void WritePaletteBlock(const HardwareState& hw, std::span<uint8_t, kPaletteBlockBytes> block);
HardwareState ReadPaletteBlock(std::span<const uint8_t, kPaletteBlockBytes> block);

// The hardware settings that show a picture best on a type.
//   ordered: the picture's own colours in index order (loaded as they are
//            where the hardware can);
//   usage:   the distinct colours the picture shows, weighted by pixels;
//   cga:     CGA settings the picture asks for, if any.
HardwareState FitPalette(const DisplayType& type, std::span<const platform::display::Rgb> ordered,
                         std::span<const WeightedColour> usage, const CgaSettings* cga);

// Whether FitPalette looks at usage for this type, a picture of this many
// colours of its own and these CGA settings; counting every pixel of a
// picture can be left out when it does not.
bool FitPaletteNeedsUsage(const DisplayType& type, size_t ordered_colours, const CgaSettings* cga);

// A true-colour picture's colours for FitPalette on a type: the colours in
// the order to load them, and the colours it shows weighted by pixels where
// the fitting weighs them.
struct TrueColourChoice {
  std::vector<platform::display::Rgb> ordered;
  std::vector<WeightedColour> usage;
};
// With keep_black, on a type of 16 or 256 colours, the first colour is
// black: the colour of the screen's room around a picture smaller than it.
TrueColourChoice ChooseTrueColours(const DisplayType& type, std::span<const uint8_t> rgb,
                                   bool keep_black = false);

// The CGA 320 x 200 settings whose four colours show the weighted colours
// with the least error; with black_background only those of a black
// background.
CgaSettings BestCgaSettings(std::span<const WeightedColour> usage, bool black_background = false);

// Maps colours to the screen value showing the nearest colour.
class ScreenMapper {
 public:
  explicit ScreenMapper(std::vector<platform::display::Rgb> screen_colours);
  // A colour of a picture's own palette, compared at the DAC's 6 bits a
  // level, which is all a VGA can tell apart.
  uint8_t MapOnce(platform::display::Rgb c) const;
  // A true-colour pixel, compared at its own 8 bits a level: a pixel between
  // two of the DAC's levels is shown in the nearer of their colours.
  uint8_t MapPixel(platform::display::Rgb c) const;
  // MapPixel for height rows of width packed RGB pixels, written to rows
  // dst_stride bytes apart: each colour a picture has is looked up once, the
  // colours that share a cell of the colour cube together.
  void MapRows(const uint8_t* rgb, int width, int height, uint8_t* dst, size_t dst_stride) const;
  // The screen's colours it maps to, by screen value.
  const std::vector<platform::display::Rgb>& Colours() const { return colours_; }

 private:
  std::vector<platform::display::Rgb> colours_;
  NearestColourFinder nearest_;
};

}  // namespace picture
