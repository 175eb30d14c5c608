/*
 * Keeps the whole kit in the one global pictureKit. Each operation checks its arguments, records
 * any failure through Failed, changes the state and then calls Present, which sends the current
 * frame to the output and to the capture file. SetWorkBuffer and SelectDisplayType must come
 * before SetGraphicsMode(1) and ShowPictureFile. ReadPicturePalette leaves a decoded picture
 * behind, and ShowPictureFile uses it instead of reading the file again. A mode change, a new work
 * buffer or any later show drops that decoded picture.
 */
#include "picture/kit.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "picture/picture_file.h"
#include "picture/shown_picture.h"
#include "platform/display/png_file.h"
#include "platform/machine.h"

namespace picture {

using platform::display::Frame;
using platform::display::GraphicsOutput;
using platform::display::WritePng;

PictureKitState pictureKit;

namespace {

// Folds the reader's many load errors into three kit results. A value outside the enum falls past
// the switch and also counts as damaged.
int16_t ResultOf(LoadError e) {
  switch (e) {
    case LoadError::kOk:
      return result::kOk;
    case LoadError::kNotFound:
    case LoadError::kOpen:
    case LoadError::kFolder:
    case LoadError::kRead:
      return result::kFileError;
    case LoadError::kNotPcx:
    case LoadError::kUnsupported:
      return result::kNotPicture;
    case LoadError::kDamaged:
    case LoadError::kTruncated:
    case LoadError::kHeaderCut:
    case LoadError::kTooLarge:
      return result::kDamaged;
  }
  return result::kDamaged;
}

// Stores the failure for FailureText and hands back rc, so a caller can return it in one
// statement. With the default load of kOk, FailureText words the result itself.
int16_t Failed(int16_t rc, LoadError load = LoadError::kOk) {
  pictureKit.LastFailure = {rc, load};
  return rc;
}

int16_t LoadFailed(LoadError e) {
  return Failed(ResultOf(e), e);
}

const DisplayType* Selected() {
  return FindDisplayType(pictureKit.SelectedType);
}

// In text mode, or with nowhere to send a picture, nothing is built. Otherwise the frame is built
// once and serves both the output and the capture file.
void Present() {
  if (!pictureKit.GraphicsOn || (!pictureKit.Output && pictureKit.CapturePath.empty())) return;
  const Frame frame = CurrentFrame();
  if (pictureKit.Output) pictureKit.Output->Show(frame);
  if (!pictureKit.CapturePath.empty()) WritePng(pictureKit.CapturePath, frame);
}

}  // namespace

// Output is the one field that survives the reset, because the program's main installs it before
// this start-up step runs. The capture path is read from the environment again on every reset.
void InitPictureKit() {
  auto output = std::move(pictureKit.Output);
  pictureKit = PictureKitState{};
  pictureKit.Output = std::move(output);
  if (const char* capture = std::getenv("FB_PICTURE_CAPTURE")) pictureKit.CapturePath = capture;
}

// The old output is closed only while graphics are on, because only then was it opened.
void SetGraphicsOutput(std::unique_ptr<GraphicsOutput> output) {
  if (pictureKit.Output && pictureKit.GraphicsOn) pictureKit.Output->Close();
  pictureKit.Output = std::move(output);
}

int16_t ChooseDisplayType(const std::string& path) {
  PcxHeader header;
  PcxLayout layout;
  if (const LoadError e = ReadPictureHeader(path, header, layout); e != LoadError::kOk) {
    return LoadFailed(e);
  }
  // A non-negative type number is itself the success result.
  const int type = DisplayTypeFor(layout);
  return type < 0 ? Failed(result::kNoDisplayType) : int16_t(type);
}

int16_t SetWorkBuffer(std::span<uint8_t> buffer) {
  // A buffer that is too small is dropped just like a missing one, so later reads fail with
  // kNoWorkBuffer.
  if (buffer.data() == nullptr || buffer.size() < kMinWorkBuffer) {
    pictureKit.WorkBuffer = {};
    pictureKit.Decoded.reset();
    // Taking the buffer back (no buffer at all) is how a caller lets go of it.
    return buffer.data() == nullptr ? result::kNoWorkBuffer : Failed(result::kNoWorkBuffer);
  }
  pictureKit.WorkBuffer = buffer;
  pictureKit.Decoded.reset();
  return result::kOk;
}

int16_t SelectDisplayType(int16_t number) {
  if (!FindDisplayType(number)) return Failed(result::kBadDisplayType);
  pictureKit.SelectedType = number;
  return result::kOk;
}

int16_t SetGraphicsMode(int16_t on) {
  // Any mode change ends the reuse of a picture decoded for its palette.
  pictureKit.Decoded.reset();
  if (on == 0) {
    if (pictureKit.GraphicsOn) {
      pictureKit.GraphicsOn = false;
      pictureKit.Screen.clear();
      if (pictureKit.Output) pictureKit.Output->Close();
    }
    platform::console().SetMode(platform::kModeColourText);
    return result::kOk;
  }
  const DisplayType* type = Selected();
  if (!type) return Failed(result::kBadDisplayType);
  // Switching graphics on while it is already on closes the output first, so Open below never
  // meets an open output.
  if (pictureKit.GraphicsOn && pictureKit.Output) pictureKit.Output->Close();
  platform::video().mode = type->bios_mode;
  // The text screen leaves the terminal now, before a terminal output draws
  // there: presented later, its clearing would wipe the picture.
  platform::session().Present();
  // A new mode starts with every screen value zero and the type's power-on palette hardware. The
  // blank screen is then presented.
  pictureKit.Screen = ZeroedBytes(size_t(type->width) * size_t(type->height));
  pictureKit.Hardware = PowerOnHardware(*type);
  pictureKit.GraphicsOn = true;
  if (pictureKit.Output) pictureKit.Output->Open(ScreenOf(*type));
  Present();
  return result::kOk;
}

int16_t ReadPicturePalette(int16_t number, const std::string& path, std::span<uint8_t> palette) {
  const DisplayType* type = FindDisplayType(number);
  if (!type) return Failed(result::kBadDisplayType);
  if (palette.size() < kPaletteBlockBytes) return Failed(result::kBadArgument);
  if (pictureKit.WorkBuffer.empty()) return Failed(result::kNoWorkBuffer);
  pictureKit.Decoded.reset();
  // The picture is decoded to the full size of the numbered type, not the selected one.
  // ShowPictureFile reuses it only when its space matches. For example, at col 0, row 0 on a 320 x
  // 200 type the space is 320 x 200 and the picture is reused; at col 10 the space is 310 wide, so
  // the file is decoded again.
  DecodedForShow decoded{path, type->width, type->height, {}};
  LoadedPicture& picture = decoded.Picture;
  const LoadError e = LoadPicture(path, pictureKit.WorkBuffer, type->width, type->height, picture);
  if (e != LoadError::kOk) return LoadFailed(e);

  // The fitted hardware only goes into the caller's block. The screen's own hardware changes when
  // that block comes back through ApplyPalette.
  const HardwareState hw = FitHardwareFor(*type, picture);
  WritePaletteBlock(hw, palette.first<kPaletteBlockBytes>());
  // Drawing the same picture next needs no second decoding.
  pictureKit.Decoded = std::move(decoded);
  return result::kOk;
}

int16_t ApplyPalette(std::span<const uint8_t> palette) {
  const DisplayType* type = Selected();
  if (!type) return Failed(result::kBadDisplayType);
  if (type->palette == PaletteHardware::kNone) return Failed(result::kNoPalette);
  if (palette.size() < kPaletteBlockBytes) return Failed(result::kBadArgument);
  pictureKit.Hardware = ReadPaletteBlock(palette.first<kPaletteBlockBytes>());
  Present();
  return result::kOk;
}

int16_t ShowPictureFile(const std::string& path, int16_t col, int16_t row, int16_t page) {
  const DisplayType* type = Selected();
  if (!type) return Failed(result::kBadDisplayType);
  if (!pictureKit.GraphicsOn) return Failed(result::kNotInGraphics);
  // One page of video memory is emulated; positions are pixels on it.
  if (page != 0 || col < 0 || row < 0) return Failed(result::kBadArgument);
  if (pictureKit.WorkBuffer.empty()) return Failed(result::kNoWorkBuffer);
  // These are the room left from the position to the right and bottom edges, and they limit what
  // LoadPicture decodes.
  const int max_width = type->width - col, max_height = type->height - row;
  LoadedPicture picture;
  // Taking the cached picture out means it is used at most once. It is also dropped when it does
  // not match.
  std::optional<DecodedForShow> decoded = std::exchange(pictureKit.Decoded, std::nullopt);
  if (decoded && decoded->Path == path && decoded->MaxWidth == max_width &&
      decoded->MaxHeight == max_height) {
    picture = std::move(decoded->Picture);
  } else {
    const LoadError e = LoadPicture(path, pictureKit.WorkBuffer, max_width, max_height, picture);
    if (e != LoadError::kOk) return LoadFailed(e);
  }

  if (picture.pixels.empty()) {  // placed wholly off the screen
    Present();
    return result::kOk;
  }

  const PictureDrawer drawer(*type, pictureKit.Hardware, picture);
  // After the swap, picture.pixels holds the old screen, which is discarded with the picture.
  if (drawer.ValuesUnchanged() && col == 0 && row == 0 && picture.width == type->width &&
      picture.height == type->height) {
    // The picture covers the screen with the screen's own values: it becomes
    // the screen, no copy.
    pictureKit.Screen.swap(picture.pixels);
  } else {
    // The drawer writes from the picture's top-left pixel with a stride of one screen row. For
    // example, row 5, col 10 on a 320-wide type starts at 5 * 320 + 10 = 1610.
    drawer.Draw(pictureKit.Screen.data() + size_t(row) * size_t(type->width) + size_t(col),
                size_t(type->width));
  }
  Present();
  return result::kOk;
}

Frame CurrentFrame() {
  const DisplayType* type = Selected();
  if (!pictureKit.GraphicsOn || !type) return Frame{};
  return FrameOfValues(*type, pictureKit.Hardware, pictureKit.Screen.data(), type->width,
                       type->height, size_t(type->width));
}

std::string FailureText(const KitFailure& failure) {
  // When the picture file caused the failure, the reader's own words explain it better than the
  // result does.
  if (failure.load != LoadError::kOk) return LoadErrorText(failure.load);
  switch (failure.result) {
    case result::kNoDisplayType:
      return "too large for every display type";
    case result::kBadDisplayType:
      return "no such display type";
    case result::kNoPalette:
      return "the display type has two fixed colours and no palette to load";
    case result::kNoWorkBuffer:
      return "no work buffer for reading the picture";
    default:
      return "the picture kit failed with result " + std::to_string(failure.result);
  }
}

}  // namespace picture
