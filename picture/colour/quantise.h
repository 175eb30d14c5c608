#pragma once
// Colour reduction: counting the colours of a true-colour picture and
// choosing a few colours that represent them well (Wu's variance-minimising
// box splitting over a 32-level-per-channel histogram, then Lloyd's rounds).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "picture/colour.h"

namespace picture {

struct WeightedColour {
  platform::display::Rgb colour;
  uint64_t weight = 0;
};

// The distinct colours of packed RGB pixels with their counts, in ascending
// order of their packed value.
std::vector<WeightedColour> CountColours(std::span<const uint8_t> rgb);

// Equal colours folded into one, in ascending order of their packed value.
std::vector<WeightedColour> MergeColours(std::vector<WeightedColour> colours);

// At most max_colours colours for the weighted colours (which must be
// distinct), each with the weight it stands for. When there are no more
// colours than that, they are returned as they are; colours of weight 0 are
// left out.
std::vector<WeightedColour> QuantiseColours(std::span<const WeightedColour> colours,
                                            int max_colours);

// At most max_colours colours for the packed RGB pixels of a true-colour
// picture, each with the pixels it stands for. A picture of no more colours
// keeps them, as QuantiseColours(CountColours(rgb), max_colours) gives them.
// Otherwise the colours are ones a 6-bit DAC shows (DacTo8 of a level),
// chosen over cells of the DAC's 64 levels a channel by as many rounds of
// moving them as pay.
std::vector<WeightedColour> QuantisePixels(std::span<const uint8_t> rgb, int max_colours);

// The index of the colour of palette nearest to c (the first of equals).
int NearestColour(std::span<const platform::display::Rgb> palette, platform::display::Rgb c);

// The same answer as NearestColour, found faster for many look-ups in one
// palette. The colour cube is cut into cells; each cell keeps, in index
// order, only the colours that can be nearest to some point in it: those no
// farther from the cell than the farthest point of the cell is from the
// colour nearest to that farthest point. Small cells take their lists from
// the large cells holding them (a colour that can be nearest in a part can be
// nearest in the whole), and every list is made on its first look-up, so only
// the cells a picture touches cost anything.
class NearestColourFinder {
 public:
  explicit NearestColourFinder(std::span<const platform::display::Rgb> palette);
  // Starts over with another palette, keeping the room the lists took.
  void Reset(std::span<const platform::display::Rgb> palette);
  int Find(platform::display::Rgb c) const;
  // Find for each of several colours that share one cell of 16 levels a side
  // (their levels >> 4 alike), the cell looked up once for all of them.
  void FindInCell(std::span<const platform::display::Rgb> colours, std::span<int> out) const;

 private:
  // Colours with their channels apart and each list padded to whole blocks
  // of kLanes with colours far outside the cube, which are never nearest, so
  // that the loops over them run in vector registers. Levels and indices are
  // kept as floats, exact for whole numbers of this size.
  static constexpr size_t kLanes = 4;
  struct Colours {
    std::vector<float> r, g, b, index;
    void Add(float red, float green, float blue, float i);
    void Resize(size_t n);
    void Pad();
    size_t size() const { return r.size(); }
  };
  struct CellList {
    uint32_t begin = 0, count = 0, padded = 0;
    bool made = false;
  };
  // One size of cell: 256 >> shift of them a channel.
  struct Grid {
    int shift;
    std::vector<CellList> cells;
    Colours entries;
    std::vector<float> gaps;  // room for working out one list
    explicit Grid(int cell_shift);
    CellList& Cell(platform::display::Rgb c);
    const CellList& ListFor(platform::display::Rgb c, const Colours& from,
                            const CellList& candidates);
  };
  const CellList& LargeList(platform::display::Rgb c) const;
  const CellList& SmallList(platform::display::Rgb c) const;

  Colours palette_;
  CellList whole_;
  // Filled on first use; look-ups are not shared between threads.
  mutable Grid large_{5};
  mutable Grid small_{4};
};

// Mean squared error per channel of mapping each weighted colour to its
// nearest palette colour; for judging a palette.
double MappingError(std::span<const WeightedColour> colours,
                    std::span<const platform::display::Rgb> palette);

}  // namespace picture
