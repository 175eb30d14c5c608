#include "picture/colour/palette_hardware.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "picture/zeroed_bytes.h"

namespace picture {

using platform::display::CgaColours;
using platform::display::Rgb;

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

}  // namespace

CgaSettings BestCgaSettings(std::span<const WeightedColour> usage, bool black_background) {
  CgaSettings best;
  uint64_t best_error = std::numeric_limits<uint64_t>::max();
  for (uint8_t set = 0; set < 3; ++set) {
    for (int bright = 1; bright >= 0; --bright) {
      for (uint8_t bg = 0; bg < (black_background ? 1 : 16); ++bg) {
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

namespace {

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
std::vector<Rgb> SixteenEgaColours(std::span<const uint8_t> rgb, bool keep_black) {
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
  // The error of each cell shown in the nearest of a set of colours but one
  // (the set's index skip), and the total with colour j added to them.
  std::vector<int> chosen;
  std::array<bool, kColours> in_set{};
  std::vector<double> best(occupied.size());
  const auto nearest_but = [&](size_t skip) {
    for (size_t i = 0; i < occupied.size(); ++i) {
      double b = std::numeric_limits<double>::max();
      for (size_t at = 0; at < chosen.size(); ++at)
        if (at != skip) b = std::min(b, cost[size_t(occupied[i])][size_t(chosen[at])]);
      best[i] = b;
    }
  };
  const auto with = [&](int j) {
    double sum = 0;
    for (size_t i = 0; i < occupied.size(); ++i)
      sum += std::min(best[i], cost[size_t(occupied[i])][size_t(j)]);
    return sum;
  };
  // The colour that, added to the cells' present errors, leaves the least.
  const auto best_addition = [&](double& least) {
    int pick = -1;
    for (int j = 0; j < kColours; ++j) {
      if (in_set[size_t(j)]) continue;
      const double e = with(j);
      if (e < least) {
        least = e;
        pick = j;
      }
    }
    return pick;
  };
  double current = std::numeric_limits<double>::max();
  if (keep_black) {
    // Black first, where the screen's unused room takes its colour from.
    chosen.push_back(0);
    in_set[0] = true;
    nearest_but(chosen.size());
    current = with(0);
  }
  while (chosen.size() < 16) {
    nearest_but(chosen.size());
    double least = current;
    const int pick = best_addition(least);
    if (pick < 0) break;  // no colour lowers the error: fewer will do
    chosen.push_back(pick);
    in_set[size_t(pick)] = true;
    current = least;
  }
  // Rounding could in principle trade two colours back and forth for ever.
  constexpr int kMostPasses = 32;
  bool better = true;
  for (int pass = 0; better && pass < kMostPasses; ++pass) {
    better = false;
    for (size_t at = keep_black ? 1 : 0; at < chosen.size(); ++at) {
      nearest_but(at);
      double least = current;
      const int pick = best_addition(least);
      if (pick < 0) continue;
      in_set[size_t(chosen[at])] = false;
      in_set[size_t(pick)] = true;
      chosen[at] = pick;
      current = least;
      better = true;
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

TrueColourChoice ChooseTrueColours(const DisplayType& type, std::span<const uint8_t> rgb,
                                   bool keep_black) {
  TrueColourChoice choice;
  switch (type.palette) {
    case kEga200:
      // Sixteen registers and sixteen colours: with all of them each pixel
      // has the nearest there is.
      choice.ordered.assign(CgaColours().begin(), CgaColours().end());
      return choice;
    case kEga350:
      choice.ordered = SixteenEgaColours(rgb, keep_black);
      return choice;
    case kVga16:
      choice.usage = QuantisePixels(rgb, keep_black ? 15 : 16);
      if (keep_black) choice.ordered.push_back({0, 0, 0});
      break;
    case kVga256:
      choice.usage = QuantisePixels(rgb, keep_black ? 255 : 256);
      if (keep_black) choice.ordered.push_back({0, 0, 0});
      break;
    default:
      // What the CGA's fittings weigh.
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

uint8_t ScreenMapper::MapPixel(Rgb c) const {
  return uint8_t(nearest_.Find(c));
}

void ScreenMapper::MapRows(const uint8_t* rgb, int width, int height, uint8_t* dst,
                           size_t dst_stride) const {
  const size_t pixels = size_t(width) * size_t(height);
  const auto key_of = [](const uint8_t* p) {
    return size_t(p[0]) << 16 | size_t(p[1]) << 8 | size_t(p[2]);
  };
  // Which of the 2^24 colours occur: bit b of the four words at (r << 8 | g) << 2
  // is colour (r, g, b). Fresh zero pages, touched only where the picture's
  // colours are.
  std::vector<uint64_t, ZeroedAllocator<uint64_t>> seen(size_t{1} << 18);
  for (size_t i = 0; i < pixels; ++i) {
    const size_t key = key_of(rgb + 3 * i);
    seen[key >> 6] |= uint64_t{1} << (key & 63);
  }
  // Each colour that occurs has its entry at its rank among them: how many
  // bits of the map come before its own, counted a word at a time. A table of
  // all 2^24 colours would cost a page of memory for every few colours.
  std::vector<uint32_t> before(seen.size());
  uint32_t count = 0;
  for (size_t w = 0; w < seen.size(); ++w) {
    before[w] = count;
    count += uint32_t(std::popcount(seen[w]));
  }
  const auto rank = [&](size_t key) {
    const uint64_t below = (uint64_t{1} << (key & 63)) - 1;
    return before[key >> 6] + uint32_t(std::popcount(seen[key >> 6] & below));
  };
  std::vector<uint8_t> value(count);
  // The colours of one of the finder's cells, 16 levels a side, are looked
  // up together.
  constexpr size_t kSide = 16;
  std::vector<Rgb> colours;
  std::vector<uint32_t> keys;
  std::vector<int> nearest;
  const auto row = [&](size_t r, size_t g) { return seen.data() + ((r << 8 | g) << 2); };
  for (size_t r0 = 0; r0 < 256; r0 += kSide) {
    for (size_t g0 = 0; g0 < 256; g0 += kSide) {
      uint64_t any[4] = {0, 0, 0, 0};
      for (size_t r = r0; r < r0 + kSide; ++r) {
        for (size_t g = g0; g < g0 + kSide; ++g) {
          for (size_t w = 0; w < 4; ++w) any[w] |= row(r, g)[w];
        }
      }
      for (size_t b0 = 0; b0 < 256; b0 += kSide) {
        const size_t word = b0 >> 6, shift = b0 & 63;
        if (((any[word] >> shift) & 0xFFFF) == 0) continue;
        colours.clear();
        keys.clear();
        for (size_t r = r0; r < r0 + kSide; ++r) {
          for (size_t g = g0; g < g0 + kSide; ++g) {
            for (uint64_t bits = (row(r, g)[word] >> shift) & 0xFFFF; bits != 0; bits &= bits - 1) {
              const size_t b = b0 + size_t(std::countr_zero(bits));
              keys.push_back(uint32_t(r << 16 | g << 8 | b));
              colours.push_back({uint8_t(r), uint8_t(g), uint8_t(b)});
            }
          }
        }
        nearest.resize(colours.size());
        nearest_.FindInCell(colours, nearest);
        for (size_t j = 0; j < keys.size(); ++j) value[rank(keys[j])] = uint8_t(nearest[j]);
      }
    }
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = rgb + size_t(y) * size_t(width) * 3;
    uint8_t* out = dst + size_t(y) * dst_stride;
    for (int x = 0; x < width; ++x) out[x] = value[rank(key_of(src + 3 * size_t(x)))];
  }
}

}  // namespace picture
