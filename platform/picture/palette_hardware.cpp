#include "platform/picture/palette_hardware.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>

namespace platform::picture {

namespace {

using enum PaletteHardware;

constexpr size_t kDacOffset = 17;
constexpr size_t kCgaOffset = kDacOffset + 768;

void SetDac(HardwareState& hw, int index, Rgb c) {
  hw.dac[size_t(index) * 3] = EightToDac(c.r);
  hw.dac[size_t(index) * 3 + 1] = EightToDac(c.g);
  hw.dac[size_t(index) * 3 + 2] = EightToDac(c.b);
}

Rgb DacColour(const HardwareState& hw, int index) {
  const size_t at = size_t(index & 0xFF) * 3;
  return {DacTo8(hw.dac[at]), DacTo8(hw.dac[at + 1]), DacTo8(hw.dac[at + 2])};
}

// The weighted error of showing the colours with only these.
uint64_t FitError(std::span<const WeightedColour> usage, std::span<const Rgb> shown) {
  uint64_t sum = 0;
  for (const auto& wc : usage) {
    int best = std::numeric_limits<int>::max();
    for (const Rgb& s : shown) best = std::min(best, ColourDistance(s, wc.colour));
    sum += uint64_t(best) * wc.weight;
  }
  return sum;
}

CgaSettings BestCgaSettings(std::span<const WeightedColour> usage) {
  CgaSettings best;
  uint64_t best_error = std::numeric_limits<uint64_t>::max();
  for (uint8_t set = 0; set < 3; ++set) {
    for (int bright = 1; bright >= 0; --bright) {
      for (uint8_t bg = 0; bg < 16; ++bg) {
        const CgaSettings s{bg, set, bright == 1};
        const uint64_t e = FitError(usage, CgaFourColours(s));
        if (e < best_error) {
          best_error = e;
          best = s;
        }
      }
    }
  }
  return best;
}

uint8_t BestCgaForeground(std::span<const WeightedColour> usage) {
  uint8_t best = 15;
  uint64_t best_error = std::numeric_limits<uint64_t>::max();
  for (int fg = 15; fg >= 1; --fg) {
    const Rgb shown[2] = {CgaColours()[0], CgaColours()[size_t(fg)]};
    const uint64_t e = FitError(usage, shown);
    if (e < best_error) {
      best_error = e;
      best = uint8_t(fg);
    }
  }
  return best;
}

// Up to sixteen colours for a 16-register type: the picture's own when it
// has no more, else the best sixteen for what it shows.
std::vector<Rgb> SixteenColours(std::span<const Rgb> ordered,
                                std::span<const WeightedColour> usage) {
  if (ordered.size() <= 16) return {ordered.begin(), ordered.end()};
  std::vector<Rgb> out;
  for (const auto& wc : QuantiseColours(usage, 16)) out.push_back(wc.colour);
  return out;
}

// In the 200-line modes a register holds an RGBI colour: bits 0-2 the colour,
// bit 4 the intensity.
uint8_t Ega200Register(int cga_colour) {
  return uint8_t((cga_colour & 7) | ((cga_colour & 8) ? 0x10 : 0));
}

uint8_t NearestEgaRegister(Rgb c, bool rgbi_only) {
  if (rgbi_only) return Ega200Register(NearestColour(CgaColours(), c));
  uint8_t best = 0;
  int best_distance = std::numeric_limits<int>::max();
  for (int v = 0; v < 64; ++v) {
    const int d = ColourDistance(EgaColour(uint8_t(v)), c);
    if (d < best_distance) {
      best_distance = d;
      best = uint8_t(v);
    }
  }
  return best;
}

// Sixteen of the EGA's 64 colours for true-colour pixels. Each pixel falls in
// the cell of the EGA colour nearest to it; the moments of a cell give the
// error of showing all of it in any colour, so sets of sixteen are judged
// exactly at that grain: chosen one by one, then improved by swapping one
// for another while that pays.
std::vector<Rgb> SixteenEgaColours(std::span<const uint8_t> rgb) {
  constexpr int kColours = 64;
  const auto level_of = [](uint8_t v) { return (v + 42) / 85; };  // nearest of 0, 85, 170, 255
  struct Cell {
    double w = 0, r = 0, g = 0, b = 0, sq = 0;
  };
  std::array<Cell, kColours> cells{};
  for (size_t i = 0; i + 3 <= rgb.size(); i += 3) {
    const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
    Cell& c =
        cells[size_t(level_of(rgb[i]) << 4 | level_of(rgb[i + 1]) << 2 | level_of(rgb[i + 2]))];
    c.w += 1;
    c.r += r;
    c.g += g;
    c.b += b;
    c.sq += r * r + g * g + b * b;
  }
  // The colour of a cell: its levels in the same order.
  const auto colour = [](int k) {
    return Rgb{uint8_t(85 * (k >> 4)), uint8_t(85 * (k >> 2 & 3)), uint8_t(85 * (k & 3))};
  };
  std::vector<int> occupied;
  for (int k = 0; k < kColours; ++k)
    if (cells[size_t(k)].w > 0) occupied.push_back(k);
  // cost[cell][colour]: the summed squared error of the cell's pixels shown
  // in that colour.
  std::array<std::array<double, kColours>, kColours> cost{};
  for (const int k : occupied) {
    const Cell& c = cells[size_t(k)];
    for (int j = 0; j < kColours; ++j) {
      const Rgb s = colour(j);
      cost[size_t(k)][size_t(j)] = c.sq - 2 * (s.r * c.r + s.g * c.g + s.b * c.b) +
                                   c.w * double(s.r * s.r + s.g * s.g + s.b * s.b);
    }
  }
  const auto error = [&](const std::vector<int>& set) {
    double sum = 0;
    for (const int k : occupied) {
      double best = std::numeric_limits<double>::max();
      for (const int j : set) best = std::min(best, cost[size_t(k)][size_t(j)]);
      sum += best;
    }
    return sum;
  };
  std::vector<int> chosen;
  double current = std::numeric_limits<double>::max();
  while (chosen.size() < 16 && chosen.size() < occupied.size()) {
    int best = -1;
    double best_error = current;
    chosen.push_back(0);
    for (int j = 0; j < kColours; ++j) {
      if (std::find(chosen.begin(), chosen.end() - 1, j) != chosen.end() - 1) continue;
      chosen.back() = j;
      const double e = error(chosen);
      if (e < best_error) {
        best_error = e;
        best = j;
      }
    }
    if (best < 0) {
      chosen.pop_back();
      break;
    }
    chosen.back() = best;
    current = best_error;
  }
  for (bool better = true; better;) {
    better = false;
    for (size_t at = 0; at < chosen.size(); ++at) {
      for (int j = 0; j < kColours; ++j) {
        if (std::find(chosen.begin(), chosen.end(), j) != chosen.end()) continue;
        const int was = chosen[at];
        chosen[at] = j;
        const double e = error(chosen);
        if (e < current) {
          current = e;
          better = true;
        } else {
          chosen[at] = was;
        }
      }
    }
  }
  std::vector<Rgb> out;
  for (const int j : chosen) out.push_back(colour(j));
  return out;
}

}  // namespace

HardwareState PowerOnHardware(const DisplayType& type) {
  HardwareState hw;
  for (int i = 0; i < 16; ++i) {
    hw.registers[size_t(i)] = type.palette == kEga200 ? Ega200Register(i) : EgaRegisterForCga(i);
  }
  if (type.palette == kVga16) {
    // The 16-colour modes index the DAC's first 64 entries, which hold the
    // EGA's 64 colours.
    for (int v = 0; v < 64; ++v) SetDac(hw, v, EgaColour(uint8_t(v)));
  } else if (type.palette == kVga256) {
    for (int i = 0; i < 16; ++i) SetDac(hw, i, CgaColours()[size_t(i)]);
    for (int i = 0; i < 16; ++i) {
      const uint8_t grey = uint8_t(i * 255 / 15);
      SetDac(hw, 16 + i, {grey, grey, grey});
    }
  }
  return hw;
}

std::vector<Rgb> ScreenColours(const DisplayType& type, const HardwareState& hw) {
  std::vector<Rgb> out(size_t(type.colours));
  switch (type.palette) {
    case kNone:
      out[1] = {255, 255, 255};
      break;
    case kCga4: {
      const auto four = CgaFourColours(hw.cga);
      std::copy(four.begin(), four.end(), out.begin());
      break;
    }
    case kCga2:
      out[1] = CgaColours()[hw.cga_foreground & 0x0F];
      break;
    case kEga200:
      // On a 200-line screen bit 4 is the intensity signal, bits 0-2 the colour.
      for (size_t i = 0; i < 16; ++i) {
        const uint8_t v = hw.registers[i];
        out[i] = CgaColours()[(v & 7) | ((v & 0x10) ? 8 : 0)];
      }
      break;
    case kEga350:
      for (size_t i = 0; i < 16; ++i) out[i] = EgaColour(hw.registers[i] & 0x3F);
      break;
    case kVga16:
      for (size_t i = 0; i < 16; ++i) out[i] = DacColour(hw, hw.registers[i] & 0x3F);
      break;
    case kVga256:
      for (int i = 0; i < 256; ++i) out[size_t(i)] = DacColour(hw, i);
      break;
  }
  return out;
}

void WritePaletteBlock(const HardwareState& hw, std::span<uint8_t, kPaletteBlockBytes> block) {
  std::copy(hw.registers.begin(), hw.registers.end(), block.begin());
  std::copy(hw.dac.begin(), hw.dac.end(), block.begin() + kDacOffset);
  block[kCgaOffset] = hw.cga.background;
  block[kCgaOffset + 1] = hw.cga.palette;
  block[kCgaOffset + 2] = hw.cga.intensity ? 1 : 0;
  block[kCgaOffset + 3] = hw.cga_foreground;
}

HardwareState ReadPaletteBlock(std::span<const uint8_t, kPaletteBlockBytes> block) {
  HardwareState hw;
  std::copy_n(block.begin(), hw.registers.size(), hw.registers.begin());
  // The DAC keeps six bits a level and the registers six bits of colour.
  for (size_t i = 0; i < 16; ++i) hw.registers[i] &= 0x3F;
  for (size_t i = 0; i < hw.dac.size(); ++i) hw.dac[i] = block[kDacOffset + i] & 0x3F;
  hw.cga.background = block[kCgaOffset] & 0x0F;
  hw.cga.palette = std::min<uint8_t>(block[kCgaOffset + 1], 2);
  hw.cga.intensity = block[kCgaOffset + 2] != 0;
  hw.cga_foreground = block[kCgaOffset + 3] & 0x0F;
  return hw;
}

bool FitPaletteNeedsUsage(const DisplayType& type, size_t ordered_colours, const CgaSettings* cga) {
  switch (type.palette) {
    case kNone:
    case kVga256:
      return false;
    case kCga4:
      return cga == nullptr;
    case kCga2:
      return true;
    case kEga200:
    case kEga350:
    case kVga16:
      return ordered_colours > 16;  // see SixteenColours
  }
  return true;
}

TrueColourChoice ChooseTrueColours(const DisplayType& type, std::span<const uint8_t> rgb) {
  TrueColourChoice choice;
  switch (type.palette) {
    case kEga200:
      // Sixteen registers and sixteen colours: with all of them each pixel
      // has the nearest there is.
      choice.ordered.assign(CgaColours().begin(), CgaColours().end());
      return choice;
    case kEga350:
      choice.ordered = SixteenEgaColours(rgb);
      return choice;
    case kVga16:
      choice.usage = QuantisePixels(rgb, 16);
      break;
    default:
      // 256 colours, which the CGA's fittings weigh.
      choice.usage = QuantisePixels(rgb, 256);
      break;
  }
  for (const auto& wc : choice.usage) choice.ordered.push_back(wc.colour);
  return choice;
}

HardwareState FitPalette(const DisplayType& type, std::span<const Rgb> ordered,
                         std::span<const WeightedColour> usage, const CgaSettings* cga) {
  HardwareState hw = PowerOnHardware(type);
  switch (type.palette) {
    case kNone:
      break;
    case kCga4:
      hw.cga = cga ? *cga : BestCgaSettings(usage);
      break;
    case kCga2:
      hw.cga_foreground = BestCgaForeground(usage);
      break;
    case kEga200:
    case kEga350: {
      const auto colours = SixteenColours(ordered, usage);
      for (size_t i = 0; i < colours.size(); ++i) {
        hw.registers[i] = NearestEgaRegister(colours[i], type.palette == kEga200);
      }
      break;
    }
    case kVga16: {
      const auto colours = SixteenColours(ordered, usage);
      for (size_t i = 0; i < 16; ++i) hw.registers[i] = uint8_t(i);
      for (size_t i = 0; i < colours.size(); ++i) SetDac(hw, int(i), colours[i]);
      break;
    }
    case kVga256:
      for (size_t i = 0; i < ordered.size() && i < 256; ++i) SetDac(hw, int(i), ordered[i]);
      break;
  }
  return hw;
}

ScreenMapper::ScreenMapper(std::vector<Rgb> screen_colours)
    : colours_(std::move(screen_colours)), nearest_(colours_) {}

uint8_t ScreenMapper::MapOnce(Rgb c) const {
  const Rgb level{DacTo8(uint8_t(c.r >> 2)), DacTo8(uint8_t(c.g >> 2)), DacTo8(uint8_t(c.b >> 2))};
  return uint8_t(nearest_.Find(level));
}

namespace {

// The middle of the two 8-bit levels that share a 7-bit one.
inline uint8_t FineProbe(size_t level7) {
  return uint8_t(level7 << 1 | 1);
}

// A colour at 7 bits a channel, as 21 bits.
inline size_t FineKey(const uint8_t* rgb) {
  return (size_t(rgb[0] >> 1) << 14) | (size_t(rgb[1] >> 1) << 7) | size_t(rgb[2] >> 1);
}

}  // namespace

uint8_t ScreenMapper::MapPixel(Rgb c) const {
  return uint8_t(nearest_.Find({FineProbe(c.r >> 1), FineProbe(c.g >> 1), FineProbe(c.b >> 1)}));
}

void ScreenMapper::MapRows(const uint8_t* rgb, int width, int height, uint8_t* dst,
                           size_t dst_stride) const {
  const size_t pixels = size_t(width) * size_t(height);
  // Which of the 2^21 colours occur: bit b of the two words at (r << 7 | g) << 1
  // is colour (r, g, b).
  std::vector<uint64_t> seen(size_t{1} << 15, 0);
  for (size_t i = 0; i < pixels; ++i) {
    const size_t key = FineKey(rgb + 3 * i);
    seen[key >> 6] |= uint64_t{1} << (key & 63);
  }
  // Only the entries of colours that occur are written, and only they are read.
  const std::unique_ptr<uint8_t[]> value(new uint8_t[size_t{1} << 21]);
  // A cell of 8 x 8 x 8 levels at 7 bits is one of the finder's cells of 16
  // levels a side at 8 bits.
  constexpr size_t kSide = 8;
  Rgb colours[kSide * kSide * kSide];
  uint32_t keys[kSide * kSide * kSide];
  int nearest[kSide * kSide * kSide];
  const auto row = [&](size_t r, size_t g) { return seen.data() + ((r << 7 | g) << 1); };
  for (size_t r0 = 0; r0 < 128; r0 += kSide) {
    for (size_t g0 = 0; g0 < 128; g0 += kSide) {
      uint64_t any[2] = {0, 0};
      for (size_t r = r0; r < r0 + kSide; ++r) {
        for (size_t g = g0; g < g0 + kSide; ++g) {
          any[0] |= row(r, g)[0];
          any[1] |= row(r, g)[1];
        }
      }
      for (size_t b0 = 0; b0 < 128; b0 += kSide) {
        const size_t word = b0 >> 6, shift = b0 & 63;
        if (((any[word] >> shift) & 0xFF) == 0) continue;
        size_t n = 0;
        for (size_t r = r0; r < r0 + kSide; ++r) {
          for (size_t g = g0; g < g0 + kSide; ++g) {
            for (uint64_t bits = (row(r, g)[word] >> shift) & 0xFF; bits != 0; bits &= bits - 1) {
              const size_t b = b0 + size_t(std::countr_zero(bits));
              keys[n] = uint32_t(r << 14 | g << 7 | b);
              colours[n++] = {FineProbe(r), FineProbe(g), FineProbe(b)};
            }
          }
        }
        nearest_.FindInCell({colours, n}, {nearest, n});
        for (size_t j = 0; j < n; ++j) value[keys[j]] = uint8_t(nearest[j]);
      }
    }
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = rgb + size_t(y) * size_t(width) * 3;
    uint8_t* out = dst + size_t(y) * dst_stride;
    for (int x = 0; x < width; ++x) out[x] = value[FineKey(src + 3 * size_t(x))];
  }
}

}  // namespace platform::picture
