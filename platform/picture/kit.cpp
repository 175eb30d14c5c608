#include "platform/picture/kit.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "platform/machine.h"
#include "platform/picture/picture_file.h"
#include "platform/picture/png_file.h"

namespace platform::picture {

PictureKitState pictureKit;

namespace {

int16_t ResultOf(LoadError e) {
  switch (e) {
    case LoadError::kOk:
      return result::kOk;
    case LoadError::kOpen:
    case LoadError::kRead:
      return result::kFileError;
    case LoadError::kNotPcx:
    case LoadError::kUnsupported:
      return result::kNotPicture;
    case LoadError::kDamaged:
      return result::kDamaged;
  }
  return result::kDamaged;
}

const DisplayType* Selected() {
  return FindDisplayType(pictureKit.SelectedType);
}

void Present() {
  if (!pictureKit.GraphicsOn || (!pictureKit.Output && pictureKit.CapturePath.empty())) return;
  const Frame frame = CurrentFrame();
  if (pictureKit.Output) pictureKit.Output->Show(frame);
  if (!pictureKit.CapturePath.empty()) WritePng(pictureKit.CapturePath, frame);
}

// The colours a picture shows, weighted by its pixels, and its own colours in
// index order; a true-colour picture is first reduced to 256.
void PictureUsage(const LoadedPicture& picture, std::vector<Rgb>& ordered,
                  std::vector<WeightedColour>& usage) {
  if (picture.layout.true_colour) {
    usage = QuantiseColours(CountColours(picture.pixels), 256);
    for (const auto& wc : usage) ordered.push_back(wc.colour);
    return;
  }
  const auto& colours = picture.colours;
  ordered.assign(colours.rgb.begin(), colours.rgb.begin() + colours.count);
  std::vector<uint64_t> counts(256, 0);
  for (uint8_t v : picture.pixels) ++counts[v];
  for (int i = 0; i < colours.count; ++i) {
    if (counts[size_t(i)] > 0) usage.push_back({colours.rgb[size_t(i)], counts[size_t(i)]});
  }
  usage = MergeColours(std::move(usage));
}

}  // namespace

void InitPictureKit() {
  auto output = std::move(pictureKit.Output);
  pictureKit = PictureKitState{};
  pictureKit.Output = std::move(output);
  if (const char* capture = std::getenv("FB_PICTURE_CAPTURE")) pictureKit.CapturePath = capture;
}

void SetGraphicsOutput(std::unique_ptr<GraphicsOutput> output) {
  if (pictureKit.Output && pictureKit.GraphicsOn) pictureKit.Output->Close();
  pictureKit.Output = std::move(output);
}

int16_t ChooseDisplayType(const std::string& path) {
  PcxHeader header;
  PcxLayout layout;
  if (const LoadError e = ReadPictureHeader(path, header, layout); e != LoadError::kOk) {
    return ResultOf(e);
  }
  // True colour is reduced to 256 colours before it is shown.
  const int colours = layout.true_colour ? 256 : layout.colours;
  const int type = SmallestDisplayTypeFor(layout.width, layout.height, colours);
  return type < 0 ? result::kNoDisplayType : int16_t(type);
}

int16_t SetWorkBuffer(std::span<uint8_t> buffer) {
  if (buffer.data() == nullptr || buffer.size() < kMinWorkBuffer) {
    pictureKit.WorkBuffer = {};
    pictureKit.Decoded.reset();
    return result::kNoWorkBuffer;
  }
  pictureKit.WorkBuffer = buffer;
  pictureKit.Decoded.reset();
  return result::kOk;
}

int16_t SelectDisplayType(int16_t number) {
  if (!FindDisplayType(number)) return result::kBadDisplayType;
  pictureKit.SelectedType = number;
  return result::kOk;
}

int16_t SetGraphicsMode(int16_t on) {
  pictureKit.Decoded.reset();
  if (on == 0) {
    if (pictureKit.GraphicsOn) {
      pictureKit.GraphicsOn = false;
      pictureKit.Screen.clear();
      if (pictureKit.Output) pictureKit.Output->Close();
    }
    console().SetMode(kModeColourText);
    return result::kOk;
  }
  const DisplayType* type = Selected();
  if (!type) return result::kBadDisplayType;
  if (pictureKit.GraphicsOn && pictureKit.Output) pictureKit.Output->Close();
  video().mode = type->bios_mode;
  // The text screen leaves the terminal now, before a terminal output draws
  // there: presented later, its clearing would wipe the picture.
  session().Present();
  pictureKit.Screen.assign(size_t(type->width) * size_t(type->height), 0);
  pictureKit.Hardware = PowerOnHardware(*type);
  pictureKit.GraphicsOn = true;
  if (pictureKit.Output) pictureKit.Output->Open(*type);
  Present();
  return result::kOk;
}

int16_t ReadPicturePalette(int16_t number, const std::string& path, std::span<uint8_t> palette) {
  const DisplayType* type = FindDisplayType(number);
  if (!type) return result::kBadDisplayType;
  if (palette.size() < kPaletteBlockBytes) return result::kBadArgument;
  if (pictureKit.WorkBuffer.empty()) return result::kNoWorkBuffer;
  pictureKit.Decoded.reset();
  DecodedForShow decoded{path, type->width, type->height, {}};
  LoadedPicture& picture = decoded.Picture;
  const LoadError e = LoadPicture(path, pictureKit.WorkBuffer, type->width, type->height, picture);
  if (e != LoadError::kOk) return ResultOf(e);

  std::vector<Rgb> ordered;
  std::vector<WeightedColour> usage;
  PictureUsage(picture, ordered, usage);
  const CgaSettings* cga = picture.colours.from_cga_bytes ? &picture.colours.cga : nullptr;
  const HardwareState hw = FitPalette(*type, ordered, usage, cga);
  WritePaletteBlock(hw, palette.first<kPaletteBlockBytes>());
  // Drawing the same picture next needs no second decoding.
  pictureKit.Decoded = std::move(decoded);
  return result::kOk;
}

int16_t ApplyPalette(std::span<const uint8_t> palette) {
  const DisplayType* type = Selected();
  if (!type) return result::kBadDisplayType;
  if (type->palette == PaletteHardware::kNone) return result::kNoPalette;
  if (palette.size() < kPaletteBlockBytes) return result::kBadArgument;
  pictureKit.Hardware = ReadPaletteBlock(palette.first<kPaletteBlockBytes>());
  Present();
  return result::kOk;
}

int16_t ShowPictureFile(const std::string& path, int16_t col, int16_t row, int16_t page) {
  const DisplayType* type = Selected();
  if (!type) return result::kBadDisplayType;
  if (!pictureKit.GraphicsOn) return result::kNotInGraphics;
  // One page of video memory is emulated; positions are pixels on it.
  if (page != 0 || col < 0 || row < 0) return result::kBadArgument;
  if (pictureKit.WorkBuffer.empty()) return result::kNoWorkBuffer;
  const int max_width = type->width - col, max_height = type->height - row;
  LoadedPicture picture;
  std::optional<DecodedForShow> decoded = std::exchange(pictureKit.Decoded, std::nullopt);
  if (decoded && decoded->Path == path && decoded->MaxWidth == max_width &&
      decoded->MaxHeight == max_height) {
    picture = std::move(decoded->Picture);
  } else {
    const LoadError e = LoadPicture(path, pictureKit.WorkBuffer, max_width, max_height, picture);
    if (e != LoadError::kOk) return ResultOf(e);
  }

  if (picture.pixels.empty()) {  // placed wholly off the screen
    Present();
    return result::kOk;
  }

  ScreenMapper mapper(ScreenColours(*type, pictureKit.Hardware));
  std::vector<uint8_t> to_screen(256, 0);
  if (!picture.layout.true_colour) {
    for (int i = 0; i < picture.colours.count; ++i) {
      to_screen[size_t(i)] = mapper.Map(picture.colours.rgb[size_t(i)]);
    }
  }
  for (int y = 0; y < picture.height; ++y) {
    uint8_t* dst = pictureKit.Screen.data() + size_t(row + y) * size_t(type->width) + size_t(col);
    if (picture.layout.true_colour) {
      const uint8_t* src = picture.pixels.data() + size_t(y) * size_t(picture.width) * 3;
      for (int x = 0; x < picture.width; ++x, src += 3)
        dst[x] = mapper.Map({src[0], src[1], src[2]});
    } else {
      const uint8_t* src = picture.pixels.data() + size_t(y) * size_t(picture.width);
      for (int x = 0; x < picture.width; ++x) dst[x] = to_screen[src[x]];
    }
  }
  Present();
  return result::kOk;
}

Frame CurrentFrame() {
  Frame frame;
  const DisplayType* type = Selected();
  if (!pictureKit.GraphicsOn || !type) return frame;
  std::array<Rgb, 256> colours{};
  const std::vector<Rgb> shown = ScreenColours(*type, pictureKit.Hardware);
  std::copy(shown.begin(), shown.end(), colours.begin());
  frame.width = type->width;
  frame.height = type->height;
  frame.rgb.resize(pictureKit.Screen.size() * 3);
  uint8_t* out = frame.rgb.data();
  for (const uint8_t value : pictureKit.Screen) {
    const Rgb c = colours[value];
    *out++ = c.r;
    *out++ = c.g;
    *out++ = c.b;
  }
  return frame;
}

}  // namespace platform::picture
