#include "picture/shown_picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "picture/colour/quantise.h"

namespace picture {

using platform::display::Frame;
using platform::display::Rgb;

namespace {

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

int DisplayTypeFor(const PcxLayout& layout) {
  // True colour is reduced to 256 colours before it is shown.
  const int colours = layout.true_colour ? 256 : layout.colours;
  return SmallestDisplayTypeFor(layout.width, layout.height, colours);
}

HardwareState FitHardwareFor(const DisplayType& type, const LoadedPicture& picture) {
  const CgaSettings* cga = picture.colours.from_cga_bytes ? &picture.colours.cga : nullptr;
  std::vector<Rgb> ordered;
  std::vector<WeightedColour> usage;
  PictureUsage(picture, type, FitPaletteNeedsUsage(type, size_t(picture.colours.count), cga),
               ordered, usage);
  return FitPalette(type, ordered, usage, cga);
}

PictureDrawer::PictureDrawer(const DisplayType& type, const HardwareState& hw,
                             const LoadedPicture& picture)
    : picture_(picture), mapper_(ScreenColours(type, hw)), of_index_(256, 0) {
  if (picture.layout.true_colour) return;
  for (int i = 0; i < picture.colours.count; ++i) {
    of_index_[size_t(i)] = mapper_.MapOnce(picture.colours.rgb[size_t(i)]);
  }
  // A palette loaded as the picture's own shows every index as itself.
  unchanged_ = picture.colours.count == picture.layout.colours;
  for (int i = 0; unchanged_ && i < picture.colours.count; ++i) {
    unchanged_ = of_index_[size_t(i)] == i;
  }
}

void PictureDrawer::Draw(uint8_t* dst, size_t stride) const {
  const LoadedPicture& p = picture_;
  if (p.pixels.empty()) return;
  if (p.layout.true_colour) {
    mapper_.MapRows(p.pixels.data(), p.width, p.height, dst, stride);
    return;
  }
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* src = p.pixels.data() + size_t(y) * size_t(p.width);
    uint8_t* row = dst + size_t(y) * stride;
    if (unchanged_) {
      std::memcpy(row, src, size_t(p.width));
    } else {
      for (int x = 0; x < p.width; ++x) row[x] = of_index_[src[x]];
    }
  }
}

Frame FrameOfValues(const DisplayType& type, const HardwareState& hw, const uint8_t* values,
                    int width, int height, size_t stride) {
  Frame frame;
  if (width <= 0 || height <= 0) return frame;
  std::array<Rgb, 256> colours{};
  const std::vector<Rgb> shown = ScreenColours(type, hw);
  std::copy(shown.begin(), shown.end(), colours.begin());
  frame.width = width;
  frame.height = height;
  frame.rgb.resize(size_t(width) * size_t(height) * 3);
  uint8_t* out = frame.rgb.data();
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = values + size_t(y) * stride;
    for (int x = 0; x < width; ++x) {
      const Rgb c = colours[row[x]];
      *out++ = c.r;
      *out++ = c.g;
      *out++ = c.b;
    }
  }
  return frame;
}

LoadError ReadForChosenType(PictureBytes& bytes, ChosenPicture& out, uint64_t max_whole_pixels) {
  out = ChosenPicture{};
  PictureHeader header;
  if (const LoadError e = ReadPictureHeader(bytes, header); e != LoadError::kOk) return e;
  return ReadForChosenType(bytes, header, out, max_whole_pixels);
}

LoadError ReadForChosenType(PictureBytes& bytes, const PictureHeader& header, ChosenPicture& out,
                            uint64_t max_whole_pixels) {
  out = ChosenPicture{};
  const PcxLayout& layout = header.layout;
  const int number = DisplayTypeFor(layout);
  const DisplayType& type = *FindDisplayType(number >= 0 ? number : LargestDisplayType());
  // A picture larger than every screen is taken whole, in the colours the
  // largest type gives it: a quarter of a picture says little about it.
  int max_width = type.width, max_height = type.height;
  if (number < 0) {
    if (uint64_t(layout.width) * uint64_t(layout.height) > max_whole_pixels) {
      return LoadError::kTooLarge;
    }
    max_width = layout.width;
    max_height = layout.height;
  }
  std::array<uint8_t, kPcxTailPaletteBytes> work{};
  const LoadError e = LoadPicture(bytes, header, work, max_width, max_height, out.picture);
  if (e != LoadError::kOk) return e;
  out.hw = FitHardwareFor(type, out.picture);
  out.type = &type;
  return LoadError::kOk;
}

void DrawRgb(const ChosenPicture& chosen, uint8_t* dst, size_t stride) {
  const LoadedPicture& picture = chosen.picture;
  if (picture.width <= 0 || picture.height <= 0) return;
  const PictureDrawer drawer(*chosen.type, chosen.hw, picture);
  std::array<Rgb, 256> colours{};
  const std::vector<Rgb>& shown = drawer.ShownColours();
  std::copy_n(shown.begin(), std::min(shown.size(), colours.size()), colours.begin());
  // The screen values go to the start of each row, and each row is then
  // widened in place from its end: value x is read before 3x is written.
  drawer.Draw(dst, stride);
  for (int y = 0; y < picture.height; ++y) {
    uint8_t* row = dst + size_t(y) * stride;
    for (size_t x = size_t(picture.width); x-- > 0;) {
      const Rgb c = colours[row[x]];
      row[3 * x] = c.r;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.b;
    }
  }
}

LoadError ShowOnChosenType(PictureBytes& bytes, PictureAsShown& out) {
  out = PictureAsShown{};
  ChosenPicture chosen;
  if (const LoadError e = ReadForChosenType(bytes, chosen); e != LoadError::kOk) return e;
  const LoadedPicture& picture = chosen.picture;
  out.frame.width = picture.width;
  out.frame.height = picture.height;
  out.frame.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
  DrawRgb(chosen, out.frame.rgb.data(), size_t(picture.width) * 3);
  out.type = chosen.type;
  return LoadError::kOk;
}

}  // namespace picture
