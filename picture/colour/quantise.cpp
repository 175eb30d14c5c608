#include "picture/colour/quantise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "picture/zeroed_bytes.h"

namespace picture {

using platform::display::Rgb;

std::vector<WeightedColour> CountColours(std::span<const uint8_t> rgb) {
  std::vector<uint32_t> packed(rgb.size() / 3);
  for (size_t i = 0; i < packed.size(); ++i) {
    packed[i] = PackRgb({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
  }
  // The 24-bit values in order by two counting passes of 12 bits each: a
  // whole picture takes a fraction of a comparison sort's time.
  std::vector<uint32_t> spare(packed.size());
  for (const int shift : {0, 12}) {
    std::vector<size_t> start(4097, 0);
    for (const uint32_t p : packed) ++start[((p >> shift) & 0xFFF) + 1];
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    for (const uint32_t p : packed) spare[start[(p >> shift) & 0xFFF]++] = p;
    packed.swap(spare);
  }
  std::vector<WeightedColour> out;
  for (size_t i = 0; i < packed.size();) {
    size_t j = i + 1;
    while (j < packed.size() && packed[j] == packed[i]) ++j;
    const uint32_t p = packed[i];
    out.push_back({{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)}, j - i});
    i = j;
  }
  return out;
}

int NearestColour(std::span<const Rgb> palette, Rgb c) {
  int best = 0;
  int best_distance = std::numeric_limits<int>::max();
  for (size_t i = 0; i < palette.size(); ++i) {
    const int d = ColourDistance(palette[i], c);
    if (d < best_distance) {
      best_distance = d;
      best = int(i);
      if (d == 0) break;
    }
  }
  return best;
}

namespace {

// A level no colour has: a padding colour there is farther from every point
// of the cube than any real colour.
constexpr float kFarLevel = 2048;

// Four lanes of single precision: a vector register on every x86-64, and
// plain code elsewhere. Levels, their differences, squares and sums of three
// squares are whole numbers below 2^24 here, so every result is exact.
using Lanes = float __attribute__((vector_size(16)));
using Mask = int32_t __attribute__((vector_size(16)));

inline Lanes Load(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline Lanes Splat(float v) {
  return Lanes{v, v, v, v};
}
inline Lanes Max(Lanes a, Lanes b) {
  return a > b ? a : b;
}
inline Lanes Min(Lanes a, Lanes b) {
  return a < b ? a : b;
}
inline Lanes Square(Lanes v) {
  return v * v;
}
// The squared distance of each lane's colour from (r, g, b).
inline Lanes Distance(Lanes r, Lanes g, Lanes b, Lanes to_r, Lanes to_g, Lanes to_b) {
  return Square(r - to_r) + Square(g - to_g) + Square(b - to_b);
}

}  // namespace

void NearestColourFinder::Colours::Add(float red, float green, float blue, float i) {
  r.push_back(red);
  g.push_back(green);
  b.push_back(blue);
  index.push_back(i);
}

void NearestColourFinder::Colours::Resize(size_t n) {
  r.resize(n);
  g.resize(n);
  b.resize(n);
  index.resize(n);
}

void NearestColourFinder::Colours::Pad() {
  while (size() % kLanes != 0) Add(kFarLevel, kFarLevel, kFarLevel, 0);
}

NearestColourFinder::NearestColourFinder(std::span<const Rgb> palette) {
  Reset(palette);
}

void NearestColourFinder::Reset(std::span<const Rgb> palette) {
  palette_.Resize(0);
  for (Grid* grid : {&large_, &small_}) {
    std::fill(grid->cells.begin(), grid->cells.end(), CellList{});
    grid->entries.Resize(0);
  }
  for (size_t i = 0; i < palette.size(); ++i) {
    palette_.Add(palette[i].r, palette[i].g, palette[i].b, float(i));
  }
  palette_.Pad();
  whole_ = {0, uint32_t(palette.size()), uint32_t(palette_.size()), true};
}

NearestColourFinder::Grid::Grid(int cell_shift)
    : shift(cell_shift), cells(size_t(1) << (3 * (8 - cell_shift))) {}

NearestColourFinder::CellList& NearestColourFinder::Grid::Cell(Rgb c) {
  const int side_bits = 8 - shift;
  return cells[(size_t(c.r >> shift) << (2 * side_bits)) | (size_t(c.g >> shift) << side_bits) |
               size_t(c.b >> shift)];
}

const NearestColourFinder::CellList& NearestColourFinder::Grid::ListFor(
    Rgb c, const Colours& from, const CellList& candidates) {
  CellList& list = Cell(c);
  if (list.made) return list;
  const float span = float((1 << shift) - 1);
  const Lanes r0 = Splat(float(c.r >> shift << shift)), g0 = Splat(float(c.g >> shift << shift)),
              b0 = Splat(float(c.b >> shift << shift));
  const Lanes r1 = r0 + span, g1 = g0 + span, b1 = b0 + span;
  const float* r = from.r.data() + candidates.begin;
  const float* g = from.g.data() + candidates.begin;
  const float* b = from.b.data() + candidates.begin;
  gaps.resize(candidates.padded);
  // No point of the cell is farther than bound from its nearest colour.
  Lanes bound = Splat(std::numeric_limits<float>::max());
  const Lanes zero{};
  for (size_t k = 0; k < candidates.padded; k += kLanes) {
    const Lanes cr = Load(r + k), cg = Load(g + k), cb = Load(b + k);
    bound = Min(bound, Square(Max(cr - r0, r1 - cr)) + Square(Max(cg - g0, g1 - cg)) +
                           Square(Max(cb - b0, b1 - cb)));
    const Lanes gap = Square(Max(Max(r0 - cr, cr - r1), zero)) +
                      Square(Max(Max(g0 - cg, cg - g1), zero)) +
                      Square(Max(Max(b0 - cb, cb - b1), zero));
    std::memcpy(gaps.data() + k, &gap, sizeof gap);
  }
  const float least = std::min(std::min(bound[0], bound[1]), std::min(bound[2], bound[3]));
  // A colour farther than that from the whole cell is never nearest, nor
  // equal to the nearest; every other one stays, in index order. Each is
  // written whether kept or not, so that no branch waits on the test.
  const size_t begin = entries.size();
  entries.Resize(begin + candidates.count + kLanes);
  float* out_r = entries.r.data() + begin;
  float* out_g = entries.g.data() + begin;
  float* out_b = entries.b.data() + begin;
  float* out_index = entries.index.data() + begin;
  const float* index = from.index.data() + candidates.begin;
  size_t kept = 0;
  for (size_t k = 0; k < candidates.count; ++k) {
    out_r[kept] = r[k];
    out_g[kept] = g[k];
    out_b[kept] = b[k];
    out_index[kept] = index[k];
    kept += gaps[k] <= least;
  }
  entries.Resize(begin + kept);
  entries.Pad();
  list = {uint32_t(begin), uint32_t(kept), uint32_t(entries.size() - begin), true};
  return list;
}

const NearestColourFinder::CellList& NearestColourFinder::LargeList(Rgb c) const {
  return large_.ListFor(c, palette_, whole_);
}

const NearestColourFinder::CellList& NearestColourFinder::SmallList(Rgb c) const {
  return small_.ListFor(c, large_.entries, LargeList(c));
}

int NearestColourFinder::Find(Rgb c) const {
  if (whole_.count == 0) return 0;
  const CellList& list = SmallList(c);
  const Colours& e = small_.entries;
  const Lanes cr = Splat(c.r), cg = Splat(c.g), cb = Splat(c.b);
  // Each lane keeps the first of the nearest it sees; lists are in index
  // order, so the least index among the lanes' nearest is the first of all.
  Lanes best_distance = Splat(std::numeric_limits<float>::max()), best = Splat(0);
  for (size_t k = list.begin; k < list.begin + list.padded; k += kLanes) {
    const Lanes d =
        Distance(Load(e.r.data() + k), Load(e.g.data() + k), Load(e.b.data() + k), cr, cg, cb);
    const Mask nearer = d < best_distance;
    best_distance = nearer ? d : best_distance;
    best = nearer ? Load(e.index.data() + k) : best;
  }
  float least = best_distance[0];
  for (size_t j = 1; j < kLanes; ++j) least = std::min(least, best_distance[j]);
  float first = std::numeric_limits<float>::max();
  for (size_t j = 0; j < kLanes; ++j) {
    if (best_distance[j] == least) first = std::min(first, best[j]);
  }
  return int(first);
}

void NearestColourFinder::FindInCell(std::span<const Rgb> colours, std::span<int> out) const {
  if (colours.empty()) return;
  if (whole_.count == 0) {
    std::fill_n(out.begin(), colours.size(), 0);
    return;
  }
  // A few colours cost less against the large cell's longer list than the
  // small cell's list costs to make; either list gives the same answers.
  constexpr size_t kFewColours = 2 * kLanes;
  const bool few = colours.size() <= kFewColours && !small_.Cell(colours[0]).made;
  const CellList& list = few ? LargeList(colours[0]) : SmallList(colours[0]);
  const Colours& e = few ? large_.entries : small_.entries;
  // Four colours at a time, each against every listed colour in index order,
  // so that the first of equals wins.
  for (size_t start = 0; start < colours.size(); start += kLanes) {
    Lanes r, g, b;
    for (size_t j = 0; j < kLanes; ++j) {
      const Rgb c = colours[std::min(start + j, colours.size() - 1)];
      r[j] = c.r;
      g[j] = c.g;
      b[j] = c.b;
    }
    Lanes best_distance = Splat(std::numeric_limits<float>::max()), best = Splat(0);
    for (size_t k = list.begin; k < list.begin + list.count; ++k) {
      const Lanes d = Distance(Splat(e.r[k]), Splat(e.g[k]), Splat(e.b[k]), r, g, b);
      const Mask nearer = d < best_distance;
      best_distance = nearer ? d : best_distance;
      best = nearer ? Splat(e.index[k]) : best;
    }
    for (size_t j = 0; j < kLanes && start + j < colours.size(); ++j) out[start + j] = int(best[j]);
  }
}

double MappingError(std::span<const WeightedColour> colours, std::span<const Rgb> palette) {
  double sum = 0, weight = 0;
  for (const auto& wc : colours) {
    const Rgb near = palette[size_t(NearestColour(palette, wc.colour))];
    sum += double(ColourDistance(near, wc.colour)) * double(wc.weight);
    weight += double(wc.weight);
  }
  return weight > 0 ? sum / (3 * weight) : 0;
}

namespace {

constexpr int kSide = 33;  // 32 levels per channel, and a zero plane below them
constexpr int kCells = kSide * kSide * kSide;

constexpr int Cell(int r, int g, int b) {
  return (r * kSide + g) * kSide + b;
}

// A box of histogram cells: lower bounds exclusive, upper bounds inclusive.
struct Box {
  int r0 = 0, r1 = 0, g0 = 0, g1 = 0, b0 = 0, b1 = 0;
  int Volume() const { return (r1 - r0) * (g1 - g0) * (b1 - b0); }
};

enum Axis { kRed, kGreen, kBlue };

// The moments of a set of colours: their weight, the weighted sums of each
// channel and of the squared levels.
struct Moment {
  double w = 0, r = 0, g = 0, b = 0, sq = 0;
  Moment& operator+=(const Moment& o) {
    w += o.w;
    r += o.r;
    g += o.g;
    b += o.b;
    sq += o.sq;
    return *this;
  }
  friend Moment operator+(Moment a, const Moment& o) { return a += o; }
  friend Moment operator-(Moment a, const Moment& o) {
    a.w -= o.w;
    a.r -= o.r;
    a.g -= o.g;
    a.b -= o.b;
    a.sq -= o.sq;
    return a;
  }
  double Spread() const { return (r * r + g * g + b * b) / w; }
  uint8_t Mean(double sum) const { return uint8_t(std::clamp(std::lround(sum / w), 0L, 255L)); }
  Rgb Centre() const { return {Mean(r), Mean(g), Mean(b)}; }
  // The colour nearest the centre that a 6-bit DAC shows.
  Rgb DacCentre() const {
    return {DacTo8(NearestDacLevel(r / w)), DacTo8(NearestDacLevel(g / w)),
            DacTo8(NearestDacLevel(b / w))};
  }
};

// Cumulative moments: each cell holds the sum over every cell at or below it
// on all three axes, so that any box's sum is eight lookups.
using Moments = std::vector<Moment>;

// Running sums along each axis in turn: three additions a cell.
void Accumulate(Moments& m) {
  for (int r = 1; r < kSide; ++r)
    for (int g = 1; g < kSide; ++g)
      for (int b = 1; b < kSide; ++b) m[Cell(r, g, b)] += m[Cell(r, g, b - 1)];
  for (int r = 1; r < kSide; ++r)
    for (int g = 1; g < kSide; ++g)
      for (int b = 1; b < kSide; ++b) m[Cell(r, g, b)] += m[Cell(r, g - 1, b)];
  for (int r = 1; r < kSide; ++r)
    for (int g = 1; g < kSide; ++g)
      for (int b = 1; b < kSide; ++b) m[Cell(r, g, b)] += m[Cell(r - 1, g, b)];
}

Moment Sum(const Box& x, const Moments& m) {
  return m[Cell(x.r1, x.g1, x.b1)] - m[Cell(x.r1, x.g1, x.b0)] - m[Cell(x.r1, x.g0, x.b1)] +
         m[Cell(x.r1, x.g0, x.b0)] - m[Cell(x.r0, x.g1, x.b1)] + m[Cell(x.r0, x.g1, x.b0)] +
         m[Cell(x.r0, x.g0, x.b1)] - m[Cell(x.r0, x.g0, x.b0)];
}

// The box cut back to end at pos along an axis.
Box LowerPart(Box x, Axis axis, int pos) {
  (axis == kRed ? x.r1 : axis == kGreen ? x.g1 : x.b1) = pos;
  return x;
}

double Variance(const Box& x, const Moments& m) {
  const Moment s = Sum(x, m);
  return s.w > 0 ? s.sq - s.Spread() : 0;
}

// The cut along an axis that leaves the two halves with the least summed
// variance; -1 when no cut leaves both halves with weight.
int BestCut(const Box& x, Axis axis, const Moment& whole, const Moments& m, double* score) {
  const int lo = axis == kRed ? x.r0 : axis == kGreen ? x.g0 : x.b0;
  const int hi = axis == kRed ? x.r1 : axis == kGreen ? x.g1 : x.b1;
  int cut = -1;
  *score = 0;
  for (int pos = lo + 1; pos < hi; ++pos) {
    const Moment lower = Sum(LowerPart(x, axis, pos), m);
    const Moment upper = whole - lower;
    if (lower.w <= 0 || upper.w <= 0) continue;
    const double s = lower.Spread() + upper.Spread();
    if (s > *score) {
      *score = s;
      cut = pos;
    }
  }
  return cut;
}

bool Split(Box& x, Box& upper, const Moments& m) {
  const Moment whole = Sum(x, m);
  double score[3];
  int cut[3];
  for (int a = 0; a < 3; ++a) cut[a] = BestCut(x, Axis(a), whole, m, &score[a]);
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (cut[a] >= 0 && (cut[axis] < 0 || score[a] > score[axis])) axis = a;
  if (cut[axis] < 0) return false;
  upper = x;
  switch (Axis(axis)) {
    case kRed:
      x.r1 = upper.r0 = cut[axis];
      break;
    case kGreen:
      x.g1 = upper.g0 = cut[axis];
      break;
    case kBlue:
      x.b1 = upper.b0 = cut[axis];
      break;
  }
  return true;
}

std::vector<Moment> OccupiedCells(const Moments& m) {
  std::vector<Moment> cells;
  cells.reserve(size_t(std::count_if(m.begin(), m.end(), [](const Moment& c) { return c.w > 0; })));
  for (const Moment& cell : m)
    if (cell.w > 0) cells.push_back(cell);
  return cells;
}

// The finder's cell that holds a colour.
size_t FinderCell(Rgb c) {
  return size_t(c.r >> 4) << 8 | size_t(c.g >> 4) << 4 | size_t(c.b >> 4);
}

// How the colours are moved to the centres of what they stand for.
struct RefineRule {
  int max_rounds;
  // Colours kept to those a 6-bit DAC shows, so that the rounds weigh the
  // colours as the screen will show them.
  bool dac_levels;
  // Rounds end early once one takes less than this share off the error
  // (never when 0).
  double least_gain;
};

// Rounds of moving each colour to the centre of the cells nearest to it
// (Lloyd's iteration over the histogram cells); the boxes' straight cuts
// leave their colours off the centres of what they stand for.
std::vector<WeightedColour> Refine(std::vector<WeightedColour> palette,
                                   const std::vector<Moment>& cells, const RefineRule& rule) {
  // The cells' centres in order of the finder's cells (a counting sort), so
  // that each finder's cell is looked up once a round for all its centres.
  std::vector<uint32_t> order(cells.size());
  std::vector<Rgb> centres(cells.size());
  std::vector<double> weights(cells.size());
  {
    std::vector<Rgb> own(cells.size());
    std::vector<uint32_t> start(4097, 0);
    for (size_t i = 0; i < cells.size(); ++i) {
      own[i] = cells[i].Centre();
      ++start[FinderCell(own[i]) + 1];
    }
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    for (size_t i = 0; i < cells.size(); ++i) {
      const uint32_t at = start[FinderCell(own[i])]++;
      order[at] = uint32_t(i);
      centres[at] = own[i];
      weights[at] = cells[i].w;
    }
  }
  std::vector<Rgb> colours(palette.size());
  std::vector<Moment> sums(palette.size());
  std::vector<int> nearest(cells.size()), owner(cells.size());
  NearestColourFinder finder({});
  double last_error = std::numeric_limits<double>::max();
  for (int round = 0;; ++round) {
    for (size_t i = 0; i < palette.size(); ++i) colours[i] = palette[i].colour;
    finder.Reset(colours);
    for (size_t begin = 0, end; begin < centres.size(); begin = end) {
      const size_t cell = FinderCell(centres[begin]);
      for (end = begin + 1; end < centres.size() && FinderCell(centres[end]) == cell; ++end) {
      }
      finder.FindInCell({centres.data() + begin, end - begin},
                        {nearest.data() + begin, end - begin});
    }
    double error = 0;
    for (size_t k = 0; k < cells.size(); ++k) {
      owner[order[k]] = nearest[k];
      error += weights[k] * ColourDistance(centres[k], colours[size_t(nearest[k])]);
    }
    std::fill(sums.begin(), sums.end(), Moment{});
    for (size_t i = 0; i < cells.size(); ++i) sums[size_t(owner[i])] += cells[i];
    for (size_t i = 0; i < palette.size(); ++i) palette[i].weight = uint64_t(sums[i].w);
    // The last round only counts what each colour stands for.
    if (round == rule.max_rounds ||
        (rule.least_gain > 0 && error > last_error * (1 - rule.least_gain))) {
      break;
    }
    last_error = error;
    for (size_t i = 0; i < palette.size(); ++i) {
      if (sums[i].w > 0)
        palette[i].colour = rule.dac_levels ? sums[i].DacCentre() : sums[i].Centre();
    }
  }
  std::erase_if(palette, [](const WeightedColour& wc) { return wc.weight == 0; });
  return palette;
}

}  // namespace

std::vector<WeightedColour> MergeColours(std::vector<WeightedColour> colours) {
  std::sort(colours.begin(), colours.end(), [](const WeightedColour& a, const WeightedColour& b) {
    return PackRgb(a.colour) < PackRgb(b.colour);
  });
  std::vector<WeightedColour> out;
  for (const auto& wc : colours) {
    if (!out.empty() && out.back().colour == wc.colour) {
      out.back().weight += wc.weight;
    } else {
      out.push_back(wc);
    }
  }
  return out;
}

namespace {

// Three rounds over the histogram's cells.
constexpr RefineRule kCellRounds{3, false, 0};

// Wu's boxes over a filled histogram, then refined over cells (the
// histogram's own when none are given).
std::vector<WeightedColour> ReduceHistogram(Moments m, int max_colours,
                                            std::vector<Moment> cells = {},
                                            const RefineRule& rule = kCellRounds) {
  if (cells.empty()) cells = OccupiedCells(m);
  Accumulate(m);

  std::vector<Box> boxes(1, Box{0, kSide - 1, 0, kSide - 1, 0, kSide - 1});
  std::vector<double> spread(1, Variance(boxes[0], m));
  while (int(boxes.size()) < max_colours) {
    const size_t worst = size_t(std::max_element(spread.begin(), spread.end()) - spread.begin());
    if (spread[worst] <= 0) break;
    Box upper;
    if (!Split(boxes[worst], upper, m)) {
      spread[worst] = 0;
      continue;
    }
    boxes.push_back(upper);
    spread[worst] = boxes[worst].Volume() > 1 ? Variance(boxes[worst], m) : 0;
    spread.push_back(upper.Volume() > 1 ? Variance(upper, m) : 0);
  }
  std::vector<WeightedColour> centres;
  for (const Box& x : boxes) {
    const Moment s = Sum(x, m);
    if (s.w > 0) centres.push_back({rule.dac_levels ? s.DacCentre() : s.Centre(), 0});
  }
  return Refine(std::move(centres), cells, rule);
}

// The distinct colours of packed RGB pixels with their counts, as
// CountColours gives them, when there are at most limit of them.
std::optional<std::vector<WeightedColour>> FewColours(std::span<const uint8_t> rgb, size_t limit) {
  // Open addressing, kept at most a quarter full.
  size_t capacity = 16;
  while (capacity < 4 * (limit + 1)) capacity *= 2;
  constexpr uint32_t kFree = 0xFFFFFFFF;
  std::vector<uint32_t> keys(capacity, kFree);
  std::vector<uint64_t> counts(capacity, 0);
  size_t used = 0;
  for (size_t i = 0; i + 3 <= rgb.size(); i += 3) {
    const uint32_t key = PackRgb({rgb[i], rgb[i + 1], rgb[i + 2]});
    size_t slot = (key * 0x9E3779B1u) >> 8 & (capacity - 1);
    while (keys[slot] != key && keys[slot] != kFree) slot = (slot + 1) & (capacity - 1);
    if (keys[slot] == kFree) {
      if (++used > limit) return std::nullopt;
      keys[slot] = key;
    }
    ++counts[slot];
  }
  std::vector<WeightedColour> out;
  for (size_t slot = 0; slot < capacity; ++slot) {
    const uint32_t p = keys[slot];
    if (p != kFree) out.push_back({{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)}, counts[slot]});
  }
  std::sort(out.begin(), out.end(), [](const WeightedColour& a, const WeightedColour& b) {
    return PackRgb(a.colour) < PackRgb(b.colour);
  });
  return out;
}

}  // namespace

std::vector<WeightedColour> QuantisePixels(std::span<const uint8_t> rgb, int max_colours) {
  if (auto few = FewColours(rgb, size_t(std::max(max_colours, 0)))) {
    return QuantiseColours(*few, max_colours);
  }
  // The pixels counted in cells of the DAC's 64 levels a channel: the finest
  // the screen can tell apart. Each cell sums how far its pixels lie above
  // its lowest levels, at most 3 a pixel, which 32 bits hold for any picture
  // 32 bits can count.
  struct FineCell {
    uint32_t n, r, g, b;
  };
  // Fresh zero pages, of which only those the picture's colours reach are
  // touched; the cells in use listed as they are first met.
  std::vector<FineCell, ZeroedAllocator<FineCell>> fine(size_t{1} << 18);
  std::vector<uint32_t> used;
  for (size_t i = 0; i + 3 <= rgb.size(); i += 3) {
    const uint32_t r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
    const uint32_t key = (r >> 2) << 12 | (g >> 2) << 6 | b >> 2;
    FineCell& cell = fine[key];
    if (cell.n++ == 0) used.push_back(key);
    cell.r += r & 3;
    cell.g += g & 3;
    cell.b += b & 3;
  }
  // The boxes are cut on the coarser histogram, and the rounds move the
  // colours over the fine cells. The boxes' variances leave out each fine
  // cell's own spread, which cannot change where a box is cut.
  Moments m(kCells);
  std::vector<Moment> cells;
  cells.reserve(used.size());
  for (const uint32_t key : used) {
    const FineCell& f = fine[key];
    const double w = f.n;
    const double r = 4.0 * double(key >> 12) * w + f.r, g = 4.0 * double(key >> 6 & 63) * w + f.g,
                 b = 4.0 * double(key & 63) * w + f.b;
    const Moment cell{w, r, g, b, (r * r + g * g + b * b) / w};
    cells.push_back(cell);
    m[size_t(Cell(int(key >> 13) + 1, int(key >> 7 & 31) + 1, int(key >> 1 & 31) + 1))] += cell;
  }
  // As many rounds as pay: they end once one takes less than 0.2% off the
  // error (rounds run to the end gained photographs at most 0.02 dB).
  return ReduceHistogram(std::move(m), max_colours, std::move(cells), {24, true, 0.002});
}

std::vector<WeightedColour> QuantiseColours(std::span<const WeightedColour> colours,
                                            int max_colours) {
  std::vector<WeightedColour> out;
  size_t used = 0;
  for (const auto& wc : colours) used += wc.weight > 0;
  if (used <= size_t(std::max(max_colours, 0))) {
    for (const auto& wc : colours)
      if (wc.weight > 0) out.push_back(wc);
    return out;
  }

  Moments m(kCells);
  for (const auto& wc : colours) {
    if (wc.weight == 0) continue;
    const Rgb c = wc.colour;
    const double w = double(wc.weight);
    m[Cell((c.r >> 3) + 1, (c.g >> 3) + 1, (c.b >> 3) + 1)] +=
        {w, w * c.r, w * c.g, w * c.b,
         w * (double(c.r) * c.r + double(c.g) * c.g + double(c.b) * c.b)};
  }
  return ReduceHistogram(std::move(m), max_colours);
}

}  // namespace picture
