#include "picture/colour/palette_hardware.h"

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

// A colour at the DAC's 6 bits a channel, as 18 bits.
inline size_t DacKey(const uint8_t* rgb) {
  return (size_t(rgb[0] >> 2) << 12) | (size_t(rgb[1] >> 2) << 6) | size_t(rgb[2] >> 2);
}

}  // namespace

void ScreenMapper::MapRows(const uint8_t* rgb, int width, int height, uint8_t* dst,
                           size_t dst_stride) const {
  const size_t pixels = size_t(width) * size_t(height);
  // Which of the 2^18 colours occur: bit b of word (r << 6 | g) is colour (r, g, b).
  std::vector<uint64_t> seen(size_t{1} << 12, 0);
  for (size_t i = 0; i < pixels; ++i) {
    const size_t key = DacKey(rgb + 3 * i);
    seen[key >> 6] |= uint64_t{1} << (key & 63);
  }
  // Only the entries of colours that occur are written, and only they are read.
  const std::unique_ptr<uint8_t[]> value(new uint8_t[size_t{1} << 18]);
  // A cell of 4 x 4 x 4 DAC levels shows as 8-bit levels within one cell of
  // 16 levels a side, the finder's own cells.
  Rgb colours[64];
  size_t keys[64];
  int nearest[64];
  for (size_t r0 = 0; r0 < 64; r0 += 4) {
    for (size_t g0 = 0; g0 < 64; g0 += 4) {
      uint64_t any = 0;
      for (size_t r = r0; r < r0 + 4; ++r)
        for (size_t g = g0; g < g0 + 4; ++g) any |= seen[r << 6 | g];
      for (size_t b0 = 0; any != 0 && b0 < 64; b0 += 4) {
        if (((any >> b0) & 0xF) == 0) continue;
        size_t n = 0;
        for (size_t r = r0; r < r0 + 4; ++r) {
          for (size_t g = g0; g < g0 + 4; ++g) {
            for (uint64_t bits = (seen[r << 6 | g] >> b0) & 0xF; bits != 0; bits &= bits - 1) {
              const size_t b = b0 + size_t(std::countr_zero(bits));
              keys[n] = r << 12 | g << 6 | b;
              colours[n++] = {DacTo8(uint8_t(r)), DacTo8(uint8_t(g)), DacTo8(uint8_t(b))};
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
    for (int x = 0; x < width; ++x) out[x] = value[DacKey(src + 3 * size_t(x))];
  }
}

}  // namespace platform::picture
