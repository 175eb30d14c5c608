#include "platform/display/sixel_encoder.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/display/graphics_output.h"

namespace platform::display {

namespace {

constexpr int kBandRows = 6;
constexpr char kSixelBase = 63;  // the character of a sixel with no pixel set

// The frame's colours numbered in order of first appearance, and each pixel's
// number; false when there are more than 256.
bool IndexColours(const Frame& frame, std::vector<uint32_t>& palette,
                  std::vector<uint8_t>& indices) {
  // An open-addressed table from 24-bit colour to number; kEmpty is no colour.
  constexpr uint32_t kEmpty = 0xffffffff;
  constexpr size_t kSlots = 1024;  // a power of two, at most a quarter full
  std::array<uint32_t, kSlots> keys;
  std::array<uint8_t, kSlots> numbers{};
  keys.fill(kEmpty);
  const size_t count = size_t(frame.width) * size_t(frame.height);
  indices.resize(count);
  const uint8_t* rgb = frame.rgb.data();
  uint32_t last = kEmpty;
  uint8_t last_number = 0;
  for (size_t i = 0; i < count; ++i, rgb += 3) {
    const uint32_t key = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    if (key != last) {
      size_t slot = (key * 2654435761u) >> 22 & (kSlots - 1);
      while (keys[slot] != key && keys[slot] != kEmpty) slot = (slot + 1) & (kSlots - 1);
      if (keys[slot] == kEmpty) {
        if (palette.size() == 256) return false;
        keys[slot] = key;
        numbers[slot] = uint8_t(palette.size());
        palette.push_back(key);
      }
      last = key;
      last_number = numbers[slot];
    }
    indices[i] = last_number;
  }
  return true;
}

void AppendNumber(std::string& out, unsigned n) {
  char digits[10];
  int used = 0;
  do {
    digits[used++] = char('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (used > 0) out += digits[--used];
}

// One colour's sixels of a band, runs of four or more written as a repeat.
void AppendRow(std::string& out, const uint8_t* masks, int width) {
  int end = width;
  while (end > 0 && masks[end - 1] == 0) --end;  // the rest stays as it is
  for (int x = 0; x < end;) {
    const uint8_t mask = masks[x];
    int run = 1;
    while (x + run < end && masks[x + run] == mask) ++run;
    const char sixel = char(kSixelBase + mask);
    if (run > 3) {
      out += '!';
      AppendNumber(out, unsigned(run));
      out += sixel;
    } else {
      out.append(size_t(run), sixel);
    }
    x += run;
  }
}

}  // namespace

std::optional<std::string> EncodeSixels(const Frame& frame, int width, int height) {
  if (frame.width <= 0 || frame.height <= 0 || width <= 0 || height <= 0 ||
      frame.rgb.size() < size_t(frame.width) * size_t(frame.height) * 3) {
    return std::nullopt;
  }
  std::vector<uint32_t> palette;
  std::vector<uint8_t> source;
  if (!IndexColours(frame, palette, source)) return std::nullopt;

  std::vector<int> from_column(size_t(width), 0);
  for (int x = 0; x < width; ++x) from_column[size_t(x)] = int(int64_t(x) * frame.width / width);

  // Aspect 1:1, pixels not drawn left as they are, then the raster size.
  std::string out = "\x1bP0;1;0q\"1;1;";
  AppendNumber(out, unsigned(width));
  out += ';';
  AppendNumber(out, unsigned(height));
  for (size_t c = 0; c < palette.size(); ++c) {
    out += '#';
    AppendNumber(out, unsigned(c));
    out += ";2";
    for (const int shift : {16, 8, 0}) {  // red, green, blue in percent
      out += ';';
      AppendNumber(out, ((palette[c] >> shift & 0xff) * 100 + 127) / 255);
    }
  }

  // Each colour's sixels of the band being written, side by side.
  std::vector<uint8_t> masks(palette.size() * size_t(width), 0);
  for (int top = 0; top < height; top += kBandRows) {
    std::array<bool, 256> present{};
    for (int r = 0; r < kBandRows && top + r < height; ++r) {
      const int from_row = int(int64_t(top + r) * frame.height / height);
      const uint8_t* line = source.data() + size_t(from_row) * size_t(frame.width);
      const auto bit = uint8_t(1u << r);
      for (int x = 0; x < width; ++x) {
        const uint8_t c = line[from_column[size_t(x)]];
        present[c] = true;
        masks[size_t(c) * size_t(width) + size_t(x)] |= bit;
      }
    }
    bool first = true;
    for (size_t c = 0; c < palette.size(); ++c) {
      if (!present[c]) continue;
      if (!first) out += '$';  // back to the band's start for the next colour
      first = false;
      out += '#';
      AppendNumber(out, unsigned(c));
      uint8_t* colour_masks = masks.data() + c * size_t(width);
      AppendRow(out, colour_masks, width);
      std::fill(colour_masks, colour_masks + width, uint8_t{0});
    }
    if (top + kBandRows < height) out += '-';
  }
  out += "\x1b\\";
  return out;
}

}  // namespace platform::display
