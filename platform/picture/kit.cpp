#include "platform/picture/kit.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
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
    case LoadError::kNotFound:
    case LoadError::kOpen:
    case LoadError::kRead:
      return result::kFileError;
    case LoadError::kNotPcx:
    case LoadError::kUnsupported:
      return result::kNotPicture;
    case LoadError::kDamaged:
    case LoadError::kTruncated:
      return result::kDamaged;
  }
  return result::kDamaged;
}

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

void Present() {
  if (!pictureKit.GraphicsOn || (!pictureKit.Output && pictureKit.CapturePath.empty())) return;
  const Frame frame = CurrentFrame();
  if (pictureKit.Output) pictureKit.Output->Show(frame);
  if (!pictureKit.CapturePath.empty()) WritePng(pictureKit.CapturePath, frame);
}

// How often each index occurs. Four tallies taken in turn, so that a run of
// one index does not wait on its own count at every pixel.
std::array<uint64_t, 256> CountIndices(std::span<const uint8_t> pixels) {
  std::array<std::array<uint32_t, 256>, 4> part{};
  size_t i = 0;
  // A tally of 32 bits holds up to 4 Gi pixels; pictures are far smaller.
  for (; i + 4 <= pixels.size(); i += 4) {
    ++part[0][pixels[i]];
    ++part[1][pixels[i + 1]];
    ++part[2][pixels[i + 2]];
    ++part[3][pixels[i + 3]];
  }
  for (; i < pixels.size(); ++i) ++part[0][pixels[i]];
  std::array<uint64_t, 256> counts{};
  for (const auto& p : part)
    for (size_t v = 0; v < 256; ++v) counts[v] += p[v];
  return counts;
}

// A picture's own colours in index order, and the colours it shows weighted
// by its pixels when want_usage; a true-colour picture's are chosen for the
// type.
void PictureUsage(const LoadedPicture& picture, const DisplayType& type, bool want_usage,
                  std::vector<Rgb>& ordered, std::vector<WeightedColour>& usage) {
  if (picture.layout.true_colour) {
    TrueColourChoice choice = ChooseTrueColours(type, picture.pixels);
    ordered = std::move(choice.ordered);
    usage = std::move(choice.usage);
    return;
  }
  const auto& colours = picture.colours;
  ordered.assign(colours.rgb.begin(), colours.rgb.begin() + colours.count);
  if (!want_usage) return;
  const std::array<uint64_t, 256> counts = CountIndices(picture.pixels);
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
    return LoadFailed(e);
  }
  // True colour is reduced to 256 colours before it is shown.
  const int colours = layout.true_colour ? 256 : layout.colours;
  const int type = SmallestDisplayTypeFor(layout.width, layout.height, colours);
  return type < 0 ? Failed(result::kNoDisplayType) : int16_t(type);
}

int16_t SetWorkBuffer(std::span<uint8_t> buffer) {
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
  if (!type) return Failed(result::kBadDisplayType);
  if (pictureKit.GraphicsOn && pictureKit.Output) pictureKit.Output->Close();
  video().mode = type->bios_mode;
  // The text screen leaves the terminal now, before a terminal output draws
  // there: presented later, its clearing would wipe the picture.
  session().Present();
  pictureKit.Screen = ZeroedBytes(size_t(type->width) * size_t(type->height));
  pictureKit.Hardware = PowerOnHardware(*type);
  pictureKit.GraphicsOn = true;
  if (pictureKit.Output) pictureKit.Output->Open(*type);
  Present();
  return result::kOk;
}

int16_t ReadPicturePalette(int16_t number, const std::string& path, std::span<uint8_t> palette) {
  const DisplayType* type = FindDisplayType(number);
  if (!type) return Failed(result::kBadDisplayType);
  if (palette.size() < kPaletteBlockBytes) return Failed(result::kBadArgument);
  if (pictureKit.WorkBuffer.empty()) return Failed(result::kNoWorkBuffer);
  pictureKit.Decoded.reset();
  DecodedForShow decoded{path, type->width, type->height, {}};
  LoadedPicture& picture = decoded.Picture;
  const LoadError e = LoadPicture(path, pictureKit.WorkBuffer, type->width, type->height, picture);
  if (e != LoadError::kOk) return LoadFailed(e);

  const CgaSettings* cga = picture.colours.from_cga_bytes ? &picture.colours.cga : nullptr;
  std::vector<Rgb> ordered;
  std::vector<WeightedColour> usage;
  PictureUsage(picture, *type, FitPaletteNeedsUsage(*type, size_t(picture.colours.count), cga),
               ordered, usage);
  const HardwareState hw = FitPalette(*type, ordered, usage, cga);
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
  const int max_width = type->width - col, max_height = type->height - row;
  LoadedPicture picture;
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

  ScreenMapper mapper(ScreenColours(*type, pictureKit.Hardware));
  std::vector<uint8_t> to_screen(256, 0);
  if (!picture.layout.true_colour) {
    for (int i = 0; i < picture.colours.count; ++i) {
      to_screen[size_t(i)] = mapper.MapOnce(picture.colours.rgb[size_t(i)]);
    }
  }
  // A palette loaded as the picture's own shows every index as itself.
  bool same_values = !picture.layout.true_colour && picture.colours.count == picture.layout.colours;
  for (int i = 0; same_values && i < picture.colours.count; ++i)
    same_values = to_screen[size_t(i)] == i;
  if (same_values && col == 0 && row == 0 && picture.width == type->width &&
      picture.height == type->height) {
    // The picture covers the screen with the screen's own values: it becomes
    // the screen, no copy.
    pictureKit.Screen.swap(picture.pixels);
    Present();
    return result::kOk;
  }
  uint8_t* const top_left =
      pictureKit.Screen.data() + size_t(row) * size_t(type->width) + size_t(col);
  if (picture.layout.true_colour) {
    mapper.MapRows(picture.pixels.data(), picture.width, picture.height, top_left,
                   size_t(type->width));
    Present();
    return result::kOk;
  }
  for (int y = 0; y < picture.height; ++y) {
    uint8_t* dst = top_left + size_t(y) * size_t(type->width);
    if (same_values) {
      std::memcpy(dst, picture.pixels.data() + size_t(y) * size_t(picture.width),
                  size_t(picture.width));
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

namespace platform::picture {

std::string FailureText(const KitFailure& failure) {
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

}  // namespace platform::picture
