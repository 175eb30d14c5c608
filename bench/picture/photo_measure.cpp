/*
 * Measures how close a screen comes to a photograph as an eye sees it, and builds the plain
 * reference picture to compare against. Candidates gathers colour sets by palette hardware: fixed
 * CGA sets, all sixteen EGA colours, or median-cut colours moved onto what the hardware shows.
 * BestPlainDiffusion diffuses the fitted photograph with each set, both bounded and unbounded,
 * paints the result onto a screen with a band colour, and keeps the screen of lowest error.
 * SeenScreen turns levels into linear light and blurs rows, then columns, so that ErrorAgainst
 * compares blurred light; screens of different sizes give an infinite error.
 */
#include "bench/picture/photo_measure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "picture/colour.h"
#include "picture/colour/quantise.h"
#include "picture/make/mixing.h"
#include "picture/pcx/pcx_header.h"

namespace picture_bench {

using picture::DisplayType;
using picture::PaletteHardware;
using platform::display::Frame;
using platform::display::Rgb;

namespace {

// One pass of the blur along rows (step 3) or columns (step 3 x width),
// weights cut off at three pixels and made to sum to one at the edges.
void BlurPass(std::vector<float>& v, int width, int height, bool along_rows) {
  constexpr int kReach = 3;
  std::array<float, 2 * kReach + 1> weight{};
  // Weights are exp(-k²/2) for k from -3 to 3, a Gaussian of one pixel: about 1, 0.607, 0.135 and
  // 0.011 outward; dividing by their total later makes them sum to one.
  for (int k = -kReach; k <= kReach; ++k) weight[size_t(k + kReach)] = std::exp(-0.5f * k * k);
  // Every output reads from this untouched copy; blurring in place would feed already blurred
  // neighbours into later pixels.
  const std::vector<float> in = v;
  const int lines = along_rows ? height : width, length = along_rows ? width : height;
  // Channels are interleaved, so neighbours along a row are 3 floats apart and along a column a
  // whole row (width times 3) apart.
  const size_t step = along_rows ? 3 : size_t(width) * 3;
  for (int line = 0; line < lines; ++line) {
    const size_t start = along_rows ? size_t(line) * size_t(width) * 3 : size_t(line) * 3;
    for (int i = 0; i < length; ++i) {
      float sum[3] = {0, 0, 0}, total = 0;
      for (int k = -kReach; k <= kReach; ++k) {
        // Taps beyond the edge are skipped and left out of the total, so at i = 0 the total is
        // about 1.753 and the result is still a weighted mean.
        if (i + k < 0 || i + k >= length) continue;
        const float w = weight[size_t(k + kReach)];
        const float* p = &in[start + size_t(i + k) * step];
        for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
        total += w;
      }
      float* out = &v[start + size_t(i) * step];
      for (int c = 0; c < 3; ++c) out[c] = sum[c] / total;
    }
  }
}

// Plain Floyd-Steinberg: each row left to right, the nearest colour by
// squared distance of the stored levels, every error passed on in full;
// `bounded` keeps what a pixel is to show within the levels, as a buffer of
// 8-bit levels does (without that, a colour that no palette colour reaches
// leaves a trail of errors across the picture, but dark and light ends of
// the picture keep more of their errors).
std::vector<uint8_t> PlainDiffusion(const Frame& picture, const std::vector<Rgb>& colours,
                                    bool bounded) {
  const int w = picture.width, h = picture.height;
  std::vector<float> want(picture.rgb.begin(), picture.rgb.end());
  std::vector<uint8_t> values(size_t(w) * size_t(h));
  const auto spread = [&](int x, int y, const float* off, float share) {
    // No check for y < 0 is needed, since errors only go to the same row or the next one.
    if (x < 0 || x >= w || y >= h) return;
    float* p = &want[(size_t(y) * size_t(w) + size_t(x)) * 3];
    for (int c = 0; c < 3; ++c) p[c] += off[c] * share;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float* p = &want[(size_t(y) * size_t(w) + size_t(x)) * 3];
      // When bounded, the clamp comes before the choice, so the error passed on is measured from
      // the clamped value.
      if (bounded) {
        for (int c = 0; c < 3; ++c) p[c] = std::clamp(p[c], 0.f, 255.f);
      }
      size_t best = 0;
      float best_distance = std::numeric_limits<float>::max();
      for (size_t i = 0; i < colours.size(); ++i) {
        const float dr = p[0] - colours[i].r, dg = p[1] - colours[i].g, db = p[2] - colours[i].b;
        const float d = dr * dr + dg * dg + db * db;
        // Strict comparison keeps the first of equally near colours.
        if (d < best_distance) {
          best_distance = d;
          best = i;
        }
      }
      values[size_t(y) * size_t(w) + size_t(x)] = uint8_t(best);
      const float off[3] = {p[0] - colours[best].r, p[1] - colours[best].g, p[2] - colours[best].b};
      // The four shares sum to 16/16; any share whose pixel lies outside the picture is dropped.
      spread(x + 1, y, off, 7.f / 16);
      spread(x - 1, y + 1, off, 3.f / 16);
      spread(x, y + 1, off, 5.f / 16);
      spread(x + 1, y + 1, off, 1.f / 16);
    }
  }
  return values;
}

// The screen of a diffused picture: its colours at the top left, the band
// colour elsewhere.
Frame ScreenOf(const DisplayType& type, const Frame& picture, const std::vector<uint8_t>& values,
               const std::vector<Rgb>& colours, Rgb band) {
  Frame screen{type.width, type.height, {}};
  screen.rgb.resize(size_t(type.width) * size_t(type.height) * 3);
  for (int y = 0; y < type.height; ++y) {
    for (int x = 0; x < type.width; ++x) {
      // A picture wider or taller than the screen is cut; values are still indexed by the
      // picture's own width.
      const bool inside = x < picture.width && y < picture.height;
      const Rgb c = inside ? colours[values[size_t(y) * size_t(picture.width) + size_t(x)]] : band;
      uint8_t* p = &screen.rgb[(size_t(y) * size_t(type.width) + size_t(x)) * 3];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
  return screen;
}

Rgb NearestToBlack(const std::vector<Rgb>& colours) {
  // The distance to Rgb{}, all levels zero, ranks the colours by how dark they are; min_element
  // returns the first of equal ones.
  return *std::min_element(colours.begin(), colours.end(), [](Rgb a, Rgb b) {
    return picture::ColourDistance(a, {}) < picture::ColourDistance(b, {});
  });
}

// Which box median cut cuts next: the one whose widest side is widest, the
// one of most pixels, or the one where the two multiplied are largest.
enum class CutRule { kWidest, kFullest, kBoth };

// Heckbert's median cut: the box the rule picks is cut at the median pixel
// along its widest side, until there are `count` boxes; each box gives the
// mean of its pixels.
std::vector<Rgb> MedianCut(const Frame& picture, size_t count, CutRule rule) {
  std::vector<Rgb> pixels;
  // Only whole triples are taken.
  for (size_t i = 0; i + 3 <= picture.rgb.size(); i += 3) {
    pixels.push_back({picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]});
  }
  struct Box {
    size_t begin, end;
  };
  const auto level = [](Rgb c, int axis) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; };
  const auto widest = [&](const Box& b, int* axis) {
    int best = -1;
    for (int a = 0; a < 3; ++a) {
      // Each axis starts from lo 255 and hi 0, so the range found is the spread of the box's
      // levels on that axis.
      int lo = 255, hi = 0;
      for (size_t i = b.begin; i < b.end; ++i) {
        lo = std::min<int>(lo, level(pixels[i], a));
        hi = std::max<int>(hi, level(pixels[i], a));
      }
      if (hi - lo > best) {
        best = hi - lo;
        *axis = a;
      }
    }
    return best;
  };
  std::vector<Box> boxes{{0, pixels.size()}};
  while (boxes.size() < count) {
    // An index of boxes.size() means no box was picked; boxes of one pixel or of a single level
    // are never picked, so the loop can end with fewer than count boxes.
    size_t pick = boxes.size();
    int pick_axis = 0;
    double pick_score = 0;
    for (size_t b = 0; b < boxes.size(); ++b) {
      int axis = 0;
      const int range = widest(boxes[b], &axis);
      const double count_in = double(boxes[b].end - boxes[b].begin);
      // A box of 1000 pixels whose widest side spans 40 levels scores 40, 1000 or 40000 under the
      // three rules.
      const double score = rule == CutRule::kWidest    ? range
                           : rule == CutRule::kFullest ? count_in
                                                       : count_in * range;
      if (count_in >= 2 && range > 0 && score > pick_score) {
        pick = b;
        pick_axis = axis;
        pick_score = score;
      }
    }
    if (pick == boxes.size()) break;
    const Box b = boxes[pick];
    const size_t middle = b.begin + (b.end - b.begin) / 2;
    // nth_element leaves the median at middle, with the lower levels before it and the higher
    // after, so the box splits cleanly into two.
    std::nth_element(pixels.begin() + ptrdiff_t(b.begin), pixels.begin() + ptrdiff_t(middle),
                     pixels.begin() + ptrdiff_t(b.end),
                     [&](Rgb x, Rgb y) { return level(x, pick_axis) < level(y, pick_axis); });
    // The lower half keeps the box's slot and the upper half is appended; for example, 0..7
    // becomes 0..3 and 3..7.
    boxes[pick].end = middle;
    boxes.push_back({middle, b.end});
  }
  std::vector<Rgb> out;
  for (const Box& b : boxes) {
    double sum[3] = {0, 0, 0};
    for (size_t i = b.begin; i < b.end; ++i) {
      for (int a = 0; a < 3; ++a) sum[a] += level(pixels[i], a);
    }
    const double n = double(b.end - b.begin);
    // Each box's colour is the rounded mean of its pixels on each axis.
    out.push_back({uint8_t(std::lround(sum[0] / n)), uint8_t(std::lround(sum[1] / n)),
                   uint8_t(std::lround(sum[2] / n))});
  }
  return out;
}

// The colours the hardware shows nearest to each wanted one, each once.
std::vector<Rgb> OnHardware(const std::vector<Rgb>& wanted, const std::vector<Rgb>& shown) {
  std::vector<Rgb> out;
  for (const Rgb c : wanted) {
    const Rgb near = shown[size_t(picture::NearestColour(shown, c))];
    // Wanted colours that land on the same shown colour are merged, so the result can hold fewer
    // colours than were wanted.
    if (std::find(out.begin(), out.end(), near) == out.end()) out.push_back(near);
  }
  return out;
}

// The sets of colours the search tries for a type.
std::vector<std::pair<std::vector<Rgb>, std::string>> Candidates(const DisplayType& type,
                                                                 const Frame& fitted) {
  const auto& rgbi = platform::display::CgaColours();
  std::vector<std::pair<std::vector<Rgb>, std::string>> out;
  switch (type.palette) {
    case PaletteHardware::kCga2:
      // Black paired with each of the other fifteen colours gives 15 candidates.
      for (size_t fg = 1; fg < 16; ++fg) {
        out.push_back({{rgbi[0], rgbi[fg]}, "black and colour " + std::to_string(fg)});
      }
      break;
    case PaletteHardware::kCga4:
      // Three sets, each plain and bright, with 16 backgrounds each, give 96 candidates.
      for (uint8_t set = 0; set < 3; ++set) {
        for (const bool bright : {false, true}) {
          for (uint8_t bg = 0; bg < 16; ++bg) {
            const auto four = picture::CgaFourColours({bg, set, bright});
            out.push_back({{four.begin(), four.end()},
                           "set " + std::to_string(set) + (bright ? " bright" : "") +
                               ", background " + std::to_string(bg)});
          }
        }
      }
      break;
    case PaletteHardware::kEga200:
      out.push_back({{rgbi.begin(), rgbi.end()}, "all 16"});
      break;
    case PaletteHardware::kEga350:
    case PaletteHardware::kVga16: {
      std::vector<Rgb> shown;
      if (type.palette == PaletteHardware::kEga350) {
        // All 64 register values are offered, and OnHardware picks from them.
        for (uint8_t v = 0; v < 64; ++v) shown.push_back(picture::EgaColour(v));
      }
      const std::pair<CutRule, const char*> rules[] = {{CutRule::kWidest, "widest box"},
                                                       {CutRule::kFullest, "fullest box"},
                                                       {CutRule::kBoth, "widest x fullest"}};
      for (const auto& [rule, name] : rules) {
        std::vector<Rgb> wanted = MedianCut(fitted, 16, rule);
        // On VGA each level is snapped to its nearest 6-bit DAC level and back, so the shown
        // colours are the wanted ones and OnHardware only merges duplicates.
        if (type.palette == PaletteHardware::kVga16) {
          // Any colour the DAC's 6 bits a level show.
          for (Rgb& c : wanted) {
            c = {picture::DacTo8(picture::NearestDacLevel(c.r)),
                 picture::DacTo8(picture::NearestDacLevel(c.g)),
                 picture::DacTo8(picture::NearestDacLevel(c.b))};
          }
          shown = wanted;
        }
        out.push_back({OnHardware(wanted, shown), std::string("median cut, ") + name});
      }
      break;
    }
    default:
      break;
  }
  return out;
}

}  // namespace

Frame IdealScreen(const DisplayType& type, const Frame& fitted) {
  Frame screen{type.width, type.height, {}};
  // Everything outside the photograph stays black.
  screen.rgb.assign(size_t(type.width) * size_t(type.height) * 3, 0);
  for (int y = 0; y < fitted.height && y < type.height; ++y) {
    // Each copied row is cut to the narrower of the photograph and the screen.
    const size_t row = size_t(std::min(fitted.width, type.width)) * 3;
    std::copy_n(fitted.rgb.begin() + ptrdiff_t(size_t(y) * size_t(fitted.width) * 3), row,
                screen.rgb.begin() + ptrdiff_t(size_t(y) * size_t(type.width) * 3));
  }
  return screen;
}

SeenScreen::SeenScreen(const Frame& screen) : width_(screen.width), height_(screen.height) {
  linear_.resize(screen.rgb.size());
  // Levels are turned into linear light before the blur, so the blur mixes light rather than
  // stored levels.
  for (size_t i = 0; i < screen.rgb.size(); ++i) linear_[i] = picture::LinearLevel(screen.rgb[i]);
  BlurPass(linear_, width_, height_, true);
  BlurPass(linear_, width_, height_, false);
}

double SeenScreen::ErrorAgainst(const SeenScreen& other) const {
  // Screens of different sizes, or an empty one, compare as infinitely far apart.
  if (other.width_ != width_ || other.height_ != height_ || linear_.empty()) {
    return std::numeric_limits<double>::infinity();
  }
  double sum = 0;
  for (size_t i = 0; i < linear_.size(); ++i) {
    const double d = double(linear_[i]) - double(other.linear_[i]);
    sum += d * d;
  }
  // The sum is divided by the number of channel values, giving the mean per channel.
  return sum / double(linear_.size());
}

Reference BestPlainDiffusion(const DisplayType& type, const Frame& fitted,
                             const SeenScreen& ideal) {
  Reference best;
  best.error = std::numeric_limits<double>::infinity();
  for (auto& [colours, name] : Candidates(type, fitted)) {
    // On CGA 320x200 the band is the first of the four colours, as CgaFourColours gives them; for
    // every other type it is the candidate colour nearest to black.
    const Rgb band = type.palette == PaletteHardware::kCga4 ? colours[0] : NearestToBlack(colours);
    for (const bool bounded : {true, false}) {
      Frame screen =
          ScreenOf(type, fitted, PlainDiffusion(fitted, colours, bounded), colours, band);
      const double error = SeenScreen(screen).ErrorAgainst(ideal);
      // Strict comparison keeps the earlier candidate when two errors tie.
      if (error < best.error) {
        best = {std::move(screen), error, name + (bounded ? ", bounded" : ", unbounded")};
      }
    }
  }
  return best;
}

}  // namespace picture_bench
