#pragma once
// A picture as a display type shows it: the palette hardware set for it, its
// pixels as the screen values that show them, and the colours those values
// show. The kit draws on its emulated screen with these; the thumbnailer and
// the image-library loader take the picture alone.

#include <cstdint>
#include <vector>

#include "picture/colour/palette_hardware.h"
#include "picture/display_types.h"
#include "picture/picture_reader.h"
#include "platform/display/graphics_output.h"

namespace picture {

// The smallest display type that holds the picture (a true-colour one is
// reduced to 256 colours first); -1 when none does.
int DisplayTypeFor(const PcxLayout& layout);

// The palette hardware that shows the picture best on the type.
HardwareState FitHardwareFor(const DisplayType& type, const LoadedPicture& picture);

// Puts a picture's pixels on a screen as the values that show them.
class PictureDrawer {
 public:
  PictureDrawer(const DisplayType& type, const HardwareState& hw, const LoadedPicture& picture);
  // Every pixel's value is the screen value that shows it: the pixels can
  // be the screen as they are.
  bool ValuesUnchanged() const { return unchanged_; }
  // The colour each screen value shows.
  const std::vector<platform::display::Rgb>& ShownColours() const { return mapper_.Colours(); }
  // Rows of picture.width values at dst, stride bytes apart.
  void Draw(uint8_t* dst, size_t stride) const;

 private:
  const LoadedPicture& picture_;
  ScreenMapper mapper_;
  std::vector<uint8_t> of_index_;
  bool unchanged_ = false;
};

// The colours of width x height screen values, rows stride bytes apart.
platform::display::Frame FrameOfValues(const DisplayType& type, const HardwareState& hw,
                                       const uint8_t* values, int width, int height, size_t stride);

// A picture read for the display type the viewer chooses, with the palette
// hardware set for it: ready to be drawn in the colours shown.
struct ChosenPicture {
  const DisplayType* type = nullptr;
  HardwareState hw;
  LoadedPicture picture;
};

// Reads the picture as ShowOnChosenType shows it. One larger than every
// type is refused (kTooLarge) above max_whole_pixels.
LoadError ReadForChosenType(PictureBytes& bytes, ChosenPicture& out,
                            uint64_t max_whole_pixels = kMaxWholePixels);
// The same, for a caller that has read the header already.
LoadError ReadForChosenType(PictureBytes& bytes, const PictureHeader& header, ChosenPicture& out,
                            uint64_t max_whole_pixels = kMaxWholePixels);

// The picture in the colours shown, as rows of RGB bytes at dst, stride
// bytes apart (at least three times its width): nothing else is allocated for
// the pixels.
void DrawRgb(const ChosenPicture& chosen, uint8_t* dst, size_t stride);

struct PictureAsShown {
  const DisplayType* type = nullptr;
  platform::display::Frame frame;  // the picture's part on the screen, in the colours shown
};

// The picture as the viewer shows it when it chooses the display type: on
// the smallest type that holds it, cut to the picture. One larger than every
// type is taken whole, in the colours the largest type gives it.
LoadError ShowOnChosenType(PictureBytes& bytes, PictureAsShown& out);

}  // namespace picture
