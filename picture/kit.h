#pragma once
// The PCX picture kit: choosing a display type for a picture, switching the
// emulated screen to graphics, loading the picture's palette and drawing it.
// Every operation returns a 16-bit result; a negative one is a failure.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "picture/colour/palette_hardware.h"
#include "picture/display_types.h"
#include "picture/picture_file.h"
#include "platform/display/graphics_output.h"

namespace picture {

namespace result {
constexpr int16_t kOk = 0;
constexpr int16_t kNotPicture = -1;      // not a PCX picture, or a variant no program wrote
constexpr int16_t kFileError = -2;       // the file cannot be opened or read
constexpr int16_t kNoDisplayType = -3;   // no display type holds the picture
constexpr int16_t kBadDisplayType = -4;  // a number outside 0 to 21, or none selected
constexpr int16_t kNoPalette = -5;       // the display type has no palette to load
constexpr int16_t kNoWorkBuffer = -6;    // no work buffer, or one too small
constexpr int16_t kDamaged = -7;         // sizes contradict each other, data ends early
constexpr int16_t kNotInGraphics = -8;   // drawing while the screen shows text
constexpr int16_t kBadArgument = -9;     // a position, page or buffer the kit cannot use
}  // namespace result

// The work buffer must hold the 256-colour palette at the end of a file.
constexpr size_t kMinWorkBuffer = 1024;
// A palette buffer holds at least this much (picshow lends 800 bytes).
constexpr size_t kPaletteBufferBytes = kPaletteBlockBytes;

// A picture decoded for its palette, kept for drawing it right after.
struct DecodedForShow {
  std::string Path;
  int MaxWidth = 0, MaxHeight = 0;
  LoadedPicture Picture;
};

// The last operation that failed: its result and, when the picture file was
// the cause, what reading it found.
struct KitFailure {
  int16_t result = result::kOk;
  LoadError load = LoadError::kOk;
};

struct PictureKitState {
  std::span<uint8_t> WorkBuffer;
  int SelectedType = -1;
  bool GraphicsOn = false;
  HardwareState Hardware;
  ZeroedBytes Screen;  // one value per pixel, rows top to bottom
  std::optional<DecodedForShow> Decoded;
  // Kept across the start-up step: the program's main installs it.
  std::unique_ptr<platform::display::GraphicsOutput> Output;
  // From FB_PICTURE_CAPTURE: every shown screen is also written there as PNG.
  std::string CapturePath;
  KitFailure LastFailure;
};

extern PictureKitState pictureKit;

// Start-up step: no work buffer, no type selected, text on the screen.
void InitPictureKit();
// Installs where graphics are shown (none until one is installed).
void SetGraphicsOutput(std::unique_ptr<platform::display::GraphicsOutput> output);

int16_t ChooseDisplayType(const std::string& path);
int16_t SetWorkBuffer(std::span<uint8_t> buffer);
int16_t SelectDisplayType(int16_t number);
// 1 switches the selected type's graphics mode on; 0 goes back to text mode 3.
int16_t SetGraphicsMode(int16_t on);
int16_t ReadPicturePalette(int16_t number, const std::string& path, std::span<uint8_t> palette);
int16_t ApplyPalette(std::span<const uint8_t> palette);
int16_t ShowPictureFile(const std::string& path, int16_t col, int16_t row, int16_t page);

// The screen as it looks now (an empty frame in text mode).
platform::display::Frame CurrentFrame();

// Why an operation failed, in words for the user.
std::string FailureText(const KitFailure& failure);

}  // namespace picture
