#include "picture/made_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "picture/colour/quantise.h"
#include "picture/make/mixing.h"
#include "picture/pcx/pcx_header.h"
#include "picture/pcx_writer.h"
#include "picture/shown_picture.h"

namespace picture {

using platform::display::Frame;
using platform::display::Rgb;

namespace {

using enum PaletteHardware;

// Floyd and Steinberg's error diffusion, each row walked the other way from
// the last so that the error does not drift to one side. place(x, y, err)
// chooses the value of a pixel given the error it has been handed (three
// levels) and returns the error it leaves.
template <typename Place>
void WalkDiffusing(int width, int height, Place place) {
  using Error = std::array<float, 3>;
  // Errors of this row and the next, one pixel of margin at each end.
  std::vector<Error> here(size_t(width + 2)), below(size_t(width + 2));
  for (int y = 0; y < height; ++y) {
    const bool forward = y % 2 == 0;
    const int step = forward ? 1 : -1;
    for (int i = 0; i < width; ++i) {
      const int x = forward ? i : width - 1 - i;
      const Error off = place(x, y, here[size_t(x + 1)]);
      const auto add = [&off](Error& to, float share) {
        for (size_t c = 0; c < 3; ++c) to[c] += off[c] * share;
      };
      add(here[size_t(x + 1 + step)], 7.f / 16);
      add(below[size_t(x + 1 - step)], 3.f / 16);
      add(below[size_t(x + 1)], 5.f / 16);
      add(below[size_t(x + 1 + step)], 1.f / 16);
    }
    here.swap(below);
    std::fill(below.begin(), below.end(), Error{});
  }
}

// Diffusion over stored levels, for 256 colours. What a pixel is meant to
// show is kept within the levels a screen has, so that errors cannot pile
// up beyond them where no colour can pay them back.
void Diffuse(const Frame& picture, const std::vector<Rgb>& colours, uint8_t* values) {
  const NearestColourFinder nearest(colours);
  const int w = picture.width;
  WalkDiffusing(w, picture.height, [&](int x, int y, const std::array<float, 3>& err) {
    const uint8_t* p = picture.rgb.data() + (size_t(y) * size_t(w) + size_t(x)) * 3;
    std::array<float, 3> want;
    for (size_t c = 0; c < 3; ++c) want[c] = std::clamp(p[c] + err[c], 0.f, 255.f);
    const Rgb target{uint8_t(std::lround(want[0])), uint8_t(std::lround(want[1])),
                     uint8_t(std::lround(want[2]))};
    const int value = nearest.Find(target);
    values[size_t(y) * size_t(w) + size_t(x)] = uint8_t(value);
    const Rgb shown = colours[size_t(value)];
    return std::array<float, 3>{want[0] - shown.r, want[1] - shown.g, want[2] - shown.b};
  });
}

// Diffusion in linear light, for screens of a few colours: a pixel lit
// among dark ones adds its light, not its stored level, to what the eye
// takes in. With at most four colours the wanted colour is first moved to
// the nearest mixture of them, so that no error builds up that those
// colours could never pay back.
void DiffuseInLight(const Frame& picture, const std::vector<Rgb>& colours, uint8_t* values) {
  std::vector<Light> light;
  for (const Rgb c : colours) light.push_back(LinearLight(c));
  std::optional<Mixtures> mixtures;
  if (colours.size() <= 4) mixtures.emplace(colours);
  const int w = picture.width;
  WalkDiffusing(w, picture.height, [&](int x, int y, const std::array<float, 3>& err) {
    const uint8_t* p = picture.rgb.data() + (size_t(y) * size_t(w) + size_t(x)) * 3;
    const Light pixel = LinearLight({p[0], p[1], p[2]});
    Light want{std::clamp(pixel.r + err[0], 0.f, 1.f), std::clamp(pixel.g + err[1], 0.f, 1.f),
               std::clamp(pixel.b + err[2], 0.f, 1.f)};
    if (mixtures) want = mixtures->Nearest(want);
    size_t value = 0;
    float best = std::numeric_limits<float>::max();
    for (size_t k = 0; k < light.size(); ++k) {
      const float d = DistanceSquared(want, light[k]);
      if (d < best) {
        best = d;
        value = k;
      }
    }
    values[size_t(y) * size_t(w) + size_t(x)] = uint8_t(value);
    return std::array<float, 3>{want.r - light[value].r, want.g - light[value].g,
                                want.b - light[value].b};
  });
}

// How far the weighted colours lie, in linear light, from the mixtures
// that diffusion can show them in.
double MixingError(std::span<const WeightedColour> usage, std::span<const Rgb> colours) {
  const Mixtures mixtures(colours);
  double sum = 0;
  for (const auto& wc : usage) {
    const Light c = LinearLight(wc.colour);
    sum += double(DistanceSquared(c, mixtures.Nearest(c))) * double(wc.weight);
  }
  return sum;
}

// The CGA 640 x 200 foreground whose shades, from black up to it, come
// nearest to the picture's colours: most often white or light grey, which
// hold every grey. The nearest single colour would not do: a dark grey is
// nearer to most pixels of a photograph than black or white, and a
// picture in it is one flat grey.
uint8_t BestForegroundToMix(std::span<const WeightedColour> usage) {
  uint8_t best = 15;
  double best_error = std::numeric_limits<double>::max();
  for (int fg = 15; fg >= 1; --fg) {
    const Rgb two[2] = {platform::display::CgaColours()[0],
                        platform::display::CgaColours()[size_t(fg)]};
    const double e = MixingError(usage, two);
    if (e < best_error) {
      best_error = e;
      best = uint8_t(fg);
    }
  }
  return best;
}

// The CGA 320 x 200 settings whose four colours mix nearest to the
// picture's colours; with black_background only those of a black background.
CgaSettings BestCgaSettingsToMix(std::span<const WeightedColour> usage, bool black_background) {
  CgaSettings best;
  double best_error = std::numeric_limits<double>::max();
  for (uint8_t set = 0; set < 3; ++set) {
    for (const bool bright : {true, false}) {
      for (uint8_t bg = 0; bg < (black_background ? 1 : 16); ++bg) {
        const CgaSettings s{bg, set, bright};
        const double e = MixingError(usage, CgaFourColours(s));
        if (e < best_error) {
          best_error = e;
          best = s;
        }
      }
    }
  }
  return best;
}

// The hardware settings a made picture is shown with. A picture that
// leaves room on the screen keeps a black colour at value 0, which the
// screen around it shows, as the rest of the monitor is black.
HardwareState ChooseHardware(const DisplayType& type, const Frame& picture, bool diffuse) {
  const bool room = picture.width < type.width || picture.height < type.height;
  const TrueColourChoice choice = ChooseTrueColours(type, picture.rgb, room);
  if (type.palette == kCga2 && diffuse) {
    HardwareState hw = PowerOnHardware(type);
    hw.cga_foreground = BestForegroundToMix(choice.usage);
    return hw;
  }
  if (type.palette == kCga4) {
    const CgaSettings cga =
        diffuse ? BestCgaSettingsToMix(choice.usage, room) : BestCgaSettings(choice.usage, room);
    return FitPalette(type, choice.ordered, choice.usage, &cga);
  }
  return FitPalette(type, choice.ordered, choice.usage, nullptr);
}

// Pixels packed most significant bits first, `bits` to a pixel: plane `plane`
// of each value (bits 1), or the whole value (bits 2 and 8).
void PackLine(const uint8_t* values, int width, int bits, int plane, uint8_t* out) {
  if (bits == 8) {
    std::copy_n(values, width, out);
    return;
  }
  const int per_byte = 8 / bits;
  for (int x = 0; x < width; ++x) {
    const int v = bits == 1 ? (values[x] >> plane) & 1 : values[x] & ((1 << bits) - 1);
    out[x / per_byte] |= uint8_t(v << (8 - bits * (x % per_byte + 1)));
  }
}

// The header's palette bytes of each variant.
std::vector<uint8_t> HeaderPalette(const MadePicture& made, const std::vector<Rgb>& shown) {
  std::vector<uint8_t> bytes(48, 0);
  if (made.type->palette == kCga4) {
    // The CGA's own settings, as the format's first writers stored them:
    // background in the high nibble of the first byte; colour burst off,
    // palette and intensity at the top of the fourth.
    const CgaSettings& cga = made.hardware.cga;
    bytes[0] = uint8_t(cga.background << 4);
    bytes[3] = uint8_t((cga.palette == 2 ? 0x80 : 0) | (cga.palette == 1 ? 0x40 : 0) |
                       (cga.intensity ? 0x20 : 0));
    return bytes;
  }
  for (size_t i = 0; i < 16 && i < shown.size(); ++i) {
    bytes[i * 3] = shown[i].r;
    bytes[i * 3 + 1] = shown[i].g;
    bytes[i * 3 + 2] = shown[i].b;
  }
  return bytes;
}

}  // namespace

MadePicture MakePicture(const DisplayType& type, const Frame& picture, bool diffuse) {
  MadePicture made;
  made.type = &type;
  made.width = picture.width;
  made.height = picture.height;
  made.hardware = ChooseHardware(type, picture, diffuse);
  made.values.assign(size_t(picture.width) * size_t(picture.height), 0);
  if (made.values.empty()) return made;
  const std::vector<Rgb> colours = ScreenColours(type, made.hardware);
  if (diffuse && colours.size() <= 16) {
    DiffuseInLight(picture, colours, made.values.data());
  } else if (diffuse) {
    Diffuse(picture, colours, made.values.data());
  } else {
    ScreenMapper(colours).MapRows(picture.rgb.data(), picture.width, picture.height,
                                  made.values.data(), size_t(picture.width));
  }
  return made;
}

Frame ShownColours(const MadePicture& made) {
  return FrameOfValues(*made.type, made.hardware, made.values.data(), made.width, made.height,
                       size_t(made.width));
}

std::vector<uint8_t> EncodeMadePicture(const MadePicture& made) {
  const DisplayType& type = *made.type;
  const std::vector<Rgb> shown = ScreenColours(type, made.hardware);
  PcxFields fields;
  fields.width = made.width;
  fields.height = made.height;
  switch (type.palette) {
    case kCga2:
      fields.bits = 1;
      break;
    case kCga4:
      fields.bits = 2;
      break;
    case kEga200:
    case kEga350:
    case kVga16:
      fields.bits = 1;
      fields.planes = 4;
      break;
    default:
      break;
  }
  fields.palette = HeaderPalette(made, shown);
  const int line_bytes = PcxBytesPerLine(made.width, fields.bits);
  std::vector<uint8_t> raw(size_t(line_bytes) * fields.planes * size_t(made.height), 0);
  for (int y = 0; y < made.height; ++y) {
    const uint8_t* values = made.values.data() + size_t(y) * size_t(made.width);
    for (int plane = 0; plane < fields.planes; ++plane) {
      PackLine(values, made.width, fields.bits, plane,
               raw.data() + (size_t(y) * fields.planes + size_t(plane)) * size_t(line_bytes));
    }
  }
  std::vector<uint8_t> file = PcxHeaderBytes(fields);
  const std::vector<uint8_t> data = RleEncodeLines(raw, size_t(line_bytes));
  file.insert(file.end(), data.begin(), data.end());
  if (type.palette == kVga256) {
    // The DAC's levels v written as (v << 2) | (v >> 4): readers that take
    // the top six bits and those that take all eight see the same colours.
    file.push_back(kPcxTailPaletteMarker);
    for (const Rgb& c : shown) file.insert(file.end(), {c.r, c.g, c.b});
  }
  return file;
}

}  // namespace picture
