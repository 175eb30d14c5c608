// Colour reduction and the palette hardware of the display types.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>

#include "picture/colour/palette_hardware.h"
#include "picture/colour/quantise.h"
#include "picture/display_types.h"
#include "tests/picture/fixtures.h"

namespace picture {
namespace {

using platform::display::CgaColours;
using platform::display::Rgb;

using picture_test::Frame;

// The image with every pixel replaced by its nearest palette colour.
Frame Reduced(const Frame& image, std::span<const Rgb> palette) {
  // Each distinct colour is searched only once: `seen` maps its packed value to the palette colour
  // found first, and later pixels of that colour reuse it. Starting from a copy keeps width and
  // height.
  Frame out = image;
  std::map<uint32_t, Rgb> seen;
  const NearestColourFinder nearest(palette);
  for (size_t i = 0; i < image.rgb.size(); i += 3) {
    const Rgb pixel{image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
    // try_emplace adds a default entry only for a new key, and `fresh` says whether the nearest
    // colour must still be looked up.
    auto [at, fresh] = seen.try_emplace(PackRgb(pixel));
    if (fresh) at->second = palette[size_t(nearest.Find(pixel))];
    const Rgb c = at->second;
    out.rgb[i] = c.r;
    out.rgb[i + 1] = c.g;
    out.rgb[i + 2] = c.b;
  }
  return out;
}

// Keeps the colours in their given order and drops the weights, for use as a palette.
std::vector<Rgb> ColoursOf(const std::vector<WeightedColour>& wc) {
  std::vector<Rgb> out;
  for (const auto& c : wc) out.push_back(c.colour);
  return out;
}

// 256 distinct colours fit a 256-colour palette, so each is kept as it is. The counted weights
// must add up to every pixel, 64 x 40 = 2560.
TEST(Quantise, FewColoursAreKeptExactly) {
  const auto colours = picture_test::DistinctColours(256);
  const Frame image = picture_test::PatternImage(64, 40, colours);
  const auto counted = CountColours(image.rgb);
  ASSERT_EQ(counted.size(), 256u);
  uint64_t total = 0;
  for (const auto& wc : counted) total += wc.weight;
  EXPECT_EQ(total, 64u * 40u);
  const auto palette = ColoursOf(QuantiseColours(counted, 256));
  EXPECT_EQ(picture_test::Psnr(image, Reduced(image, palette)), 99.0);  // lossless
}

// A gradient of more than 5000 colours must come out with exactly the asked number of colours.
// Their weights must add up to all 16000 pixels, the result must stay above the PSNR bound, and it
// must be the same on a second run.
TEST(Quantise, PhotographLikeImageKeepsItsLook) {
  const Frame image = picture_test::GradientImage(160, 100);
  const auto counted = CountColours(image.rgb);
  ASSERT_GT(counted.size(), 5000u);
  struct Case {
    int colours;
    double min_psnr;
  };
  // ImageMagick's own quantiser, without dither, reaches 31.6, 20.0 and 15.0 dB here.
  for (const Case c : {Case{256, 32.0}, Case{16, 20.5}, Case{4, 15.0}}) {
    const auto reduced = QuantiseColours(counted, c.colours);
    EXPECT_EQ(int(reduced.size()), c.colours);
    uint64_t weight = 0;
    for (const auto& wc : reduced) weight += wc.weight;
    EXPECT_EQ(weight, 160u * 100u) << "every pixel is represented";
    const double psnr = picture_test::Psnr(image, Reduced(image, ColoursOf(reduced)));
    EXPECT_GT(psnr, c.min_psnr) << c.colours << " colours";
    // The same colours in, the same palette out.
    EXPECT_EQ(ColoursOf(QuantiseColours(counted, c.colours)), ColoursOf(reduced));
  }
}

TEST(Quantise, FinderAgreesWithThePlainSearch) {
  // A fixed seed makes the random palettes and probe colours the same on every run.
  std::mt19937 rng(3);
  // Spread over few levels, so that ties between equal distances are common;
  // crowded into one corner, so that cells hold long lists; over every level.
  const std::vector<std::function<uint8_t()>> levels = {
      [&] { return uint8_t(rng() % 5 * 60); },
      [&] { return uint8_t(100 + rng() % 40); },
      [&] { return uint8_t(rng()); },
  };
  for (const auto& level : levels) {
    // 1 and 2 are the smallest palettes, and 300 is more entries than a 256-colour palette holds.
    for (int size : {1, 2, 16, 256, 300}) {
      std::vector<Rgb> palette;
      for (int i = 0; i < size; ++i) palette.push_back({level(), level(), level()});
      const NearestColourFinder finder(palette);
      for (int k = 0; k < 3000; ++k) {
        // Cell borders (multiples of 16 and their neighbours) as well as anywhere.
        const auto any = [&] {
          // Half the probes fall on or next to a multiple of 16. For example, 16 * 16 = 256 wraps
          // to 0 and 256 - 1 gives 255, while 0 - 1 wraps to 255.
          return rng() % 2 ? uint8_t(rng()) : uint8_t(rng() % 17 * 16 - rng() % 2);
        };
        // For two of every three probes, blue is one of seven levels (0, 40, ... 240), so that
        // many probes share a level.
        const Rgb c{any(), any(), uint8_t(k % 3 ? rng() % 7 * 40 : any())};
        ASSERT_EQ(finder.Find(c), NearestColour(palette, c)) << size;
      }
      // Many colours of one cell at once, more than one block of them.
      for (int k = 0; k < 40; ++k) {
        // A corner at a multiple of 16 plus 0 to 15 in each channel keeps every colour inside one
        // 16-wide cell without wrapping. For example, 240 + 15 = 255.
        const Rgb corner{uint8_t(rng() % 16 * 16), uint8_t(rng() % 16 * 16),
                         uint8_t(rng() % 16 * 16)};
        // 1 to 70 colours for each cell.
        std::vector<Rgb> colours(1 + rng() % 70);
        for (Rgb& c : colours) {
          c = {uint8_t(corner.r + rng() % 16), uint8_t(corner.g + rng() % 16),
               uint8_t(corner.b + rng() % 16)};
        }
        // -1 marks slots the finder has not filled, which can never equal a real index.
        std::vector<int> found(colours.size(), -1);
        finder.FindInCell(colours, found);
        for (size_t j = 0; j < colours.size(); ++j)
          ASSERT_EQ(found[j], NearestColour(palette, colours[j])) << size << " " << j;
      }
    }
  }
  // With an empty palette, Find answers index 0.
  EXPECT_EQ(NearestColourFinder({}).Find({1, 2, 3}), 0);
}

// The test runs only where all the counted colours fit, so QuantisePixels must give the same
// colours and weights, in the same order, as QuantiseColours. For 256 colours that means 256 and
// 257 for `few`, and only 257 for `one_more`.
TEST(Quantise, PixelsOfFewColoursKeepTheirCountedColours) {
  const Frame few = picture_test::PatternImage(64, 40, picture_test::DistinctColours(256));
  const Frame one_more = picture_test::PatternImage(64, 40, picture_test::DistinctColours(257));
  for (const Frame* image : {&few, &one_more}) {
    const auto counted = CountColours(image->rgb);
    for (int colours : {16, 256, 257}) {
      // Cases with more colours than allowed are tested in the next test.
      if (counted.size() > size_t(colours)) continue;
      const auto expected = QuantiseColours(counted, colours);
      const auto got = QuantisePixels(image->rgb, colours);
      ASSERT_EQ(got.size(), expected.size()) << colours;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].colour, expected[i].colour) << colours << " " << i;
        EXPECT_EQ(got[i].weight, expected[i].weight) << colours << " " << i;
      }
    }
  }
}

// With too many colours, each result colour must be one the DAC can show and none may repeat. Each
// weight must be positive, and together the weights must cover every pixel, down to a single
// colour when only 1 is allowed.
TEST(Quantise, PixelsOfManyColoursGetDistinctColoursTheDacShows) {
  const Frame gradient = picture_test::GradientImage(160, 100);
  // 257 colours: just too many to keep.
  const Frame one_more = picture_test::PatternImage(64, 40, picture_test::DistinctColours(257));
  for (const Frame* image : {&gradient, &one_more}) {
    for (int colours : {1, 16, 256}) {
      const auto got = QuantisePixels(image->rgb, colours);
      ASSERT_FALSE(got.empty());
      EXPECT_LE(got.size(), size_t(colours));
      uint64_t weight = 0;
      std::set<uint32_t> seen;
      for (const auto& wc : got) {
        const Rgb c = wc.colour;
        // A colour the DAC shows is unchanged by cutting it to six bits (c >> 2) and widening it
        // back with DacTo8.
        EXPECT_EQ(c, (Rgb{DacTo8(c.r >> 2), DacTo8(c.g >> 2), DacTo8(c.b >> 2)})) << colours;
        EXPECT_TRUE(seen.insert(PackRgb(c)).second) << "repeated colour, " << colours;
        EXPECT_GT(wc.weight, 0u);
        weight += wc.weight;
      }
      EXPECT_EQ(weight, image->rgb.size() / 3) << "every pixel is represented";
    }
  }
  // The rounds fill the palette where the picture has the colours for it.
  EXPECT_EQ(QuantisePixels(gradient.rgb, 256).size(), 256u);
}

// The 1021 probes run from 0 to 255 in steps of a quarter, so values between two levels are tried
// too.
TEST(Colour, NearestDacLevelAgreesWithThePlainSearch) {
  for (int quarter = 0; quarter <= 4 * 255; ++quarter) {
    const double v = quarter / 4.0;
    int best = 0;
    for (int level = 1; level < 64; ++level) {
      // The strict < keeps the lower level on a tie, and NearestDacLevel must agree with it.
      if (std::abs(DacTo8(uint8_t(level)) - v) < std::abs(DacTo8(uint8_t(best)) - v)) best = level;
    }
    ASSERT_EQ(NearestDacLevel(v), best) << v;
  }
}

// The two {1, 2, 3} entries fold into one of weight 2 + 5 = 7. The test expects black at index 0
// and the folded colour at index 1.
TEST(Quantise, MergingFoldsEqualColours) {
  const auto merged = MergeColours({{{1, 2, 3}, 2}, {{0, 0, 0}, 1}, {{1, 2, 3}, 5}});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[1].colour, (Rgb{1, 2, 3}));
  EXPECT_EQ(merged[1].weight, 7u);
}

// The table holds the types in number order, from 0 to one below kDisplayTypeCount.
// FindDisplayType gives null outside 0..21.
TEST(DisplayTypes, TableOfTheTwentyTwo) {
  const auto& types = DisplayTypes();
  for (int n = 0; n < kDisplayTypeCount; ++n) EXPECT_EQ(types[size_t(n)].number, n);
  EXPECT_EQ(FindDisplayType(-1), nullptr);
  EXPECT_EQ(FindDisplayType(22), nullptr);
  EXPECT_EQ(FindDisplayType(0)->name, "CGA 320x200x4");
  EXPECT_EQ(FindDisplayType(9)->name, "Hercules 720x348x2");
  EXPECT_EQ(FindDisplayType(21)->name, "Video7 800x600x256");
  // These four types have no palette hardware.
  for (int n : {4, 6, 9, 15}) EXPECT_EQ(FindDisplayType(n)->palette, PaletteHardware::kNone) << n;
  for (const auto& t : types) {
    // The name tells the resolution and colours.
    EXPECT_NE(t.name.find(std::to_string(t.width) + "x" + std::to_string(t.height) + "x" +
                          std::to_string(t.colours)),
              std::string_view::npos)
        << t.name;
    // BIOS modes 0 to 3 and 7 are rejected as text modes.
    EXPECT_FALSE(t.bios_mode <= 3 || t.bios_mode == 7) << t.name << " must not be a text mode";
  }
}

// The answer is -1 when no type holds the picture. For example, 801 x 600 is one column wider than
// the largest, 800 x 600.
TEST(DisplayTypes, SmallestTypeThatHoldsThePicture) {
  struct Case {
    int width, height, colours, type;
  };
  const Case cases[] = {
      {320, 200, 4, 0},    {320, 200, 2, 0},   {640, 200, 2, 1},     {100, 100, 16, 2},
      {640, 200, 16, 3},   {640, 350, 16, 5},  {640, 350, 2, 5},     {640, 480, 2, 7},
      {640, 480, 16, 7},   {320, 200, 256, 8}, {640, 350, 256, 11},  {640, 400, 256, 16},
      {640, 480, 256, 12}, {800, 600, 16, 10}, {700, 500, 8, 10},    {800, 600, 256, 13},
      {801, 600, 16, -1},  {800, 601, 2, -1},  {1024, 768, 256, -1},
  };
  for (const Case& c : cases) {
    // {700, 500, 8} goes to type 10 (800 x 600 x 16): no smaller type holds 700 x 500, and 16
    // colours cover 8.
    EXPECT_EQ(SmallestDisplayTypeFor(c.width, c.height, c.colours), c.type)
        << c.width << "x" << c.height << "x" << c.colours;
  }
}

TEST(PaletteHardware, PowerOnColoursAreTheStandardSixteen) {
  // For these types, the first 16 screen colours at power-on must be the CGA sixteen, in order.
  for (int n : {2, 3, 5, 7, 10, 8}) {
    const DisplayType& t = *FindDisplayType(n);
    const auto colours = ScreenColours(t, PowerOnHardware(t));
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(colours[i], CgaColours()[i]) << t.name << " " << i;
  }
  const DisplayType& cga = *FindDisplayType(0);
  const auto four = ScreenColours(cga, PowerOnHardware(cga));
  EXPECT_EQ(four[1], CgaColours()[11]);  // the BIOS picks the bright cyan set
}

TEST(PaletteHardware, PaletteBlockRoundTrip) {
  HardwareState hw;
  // Registers get 63 down to 47, and the 768 DAC bytes (256 colours x 3) cycle through 0..63.
  // Every value is distinct enough that a byte read back into the wrong place would show.
  for (size_t i = 0; i < 17; ++i) hw.registers[i] = uint8_t(63 - i);
  for (size_t i = 0; i < 768; ++i) hw.dac[i] = uint8_t(i % 64);
  hw.cga = {9, 2, false};
  hw.cga_foreground = 12;
  std::array<uint8_t, kPaletteBlockBytes> block{};
  WritePaletteBlock(hw, block);
  EXPECT_EQ(ReadPaletteBlock(block), hw);
  // Hardware keeps six bits: out-of-range bytes cannot reach it.
  block.fill(0xFF);
  // All-0xFF bytes read back as six-bit 0x3F in the DAC and registers, 2 for cga.palette and 15
  // for the foreground.
  const HardwareState clipped = ReadPaletteBlock(block);
  EXPECT_EQ(clipped.dac[5], 0x3F);
  EXPECT_EQ(clipped.registers[3], 0x3F);
  EXPECT_EQ(clipped.cga.palette, 2);
  EXPECT_EQ(clipped.cga_foreground, 15);
}

// Each colour gets weight 10, and merging folds any repeats.
std::vector<WeightedColour> Usage(std::initializer_list<Rgb> colours) {
  std::vector<WeightedColour> out;
  for (const Rgb& c : colours) out.push_back({c, 10});
  return MergeColours(out);
}

TEST(PaletteHardware, FitsPictureColoursToEachKindOfHardware) {
  const Rgb odd{200, 30, 90};
  const std::vector<Rgb> ordered = {{0, 0, 0}, odd, {170, 85, 0}, {255, 255, 255}};
  const auto usage = Usage({{0, 0, 0}, odd, {170, 85, 0}, {255, 255, 255}});

  // VGA: the colours themselves, at six bits a level.
  const DisplayType& vga = *FindDisplayType(7);
  const auto vga_colours = ScreenColours(vga, FitPalette(vga, ordered, usage, nullptr));
  // On VGA type 7, the odd colour is cut to six bits, 200 >> 2 = 50, 30 >> 2 = 7 and 90 >> 2 = 22,
  // and is shown as DacTo8 of those levels.
  EXPECT_EQ(vga_colours[1], (Rgb{DacTo8(200 >> 2), DacTo8(30 >> 2), DacTo8(90 >> 2)}));
  const DisplayType& vga256 = *FindDisplayType(8);
  EXPECT_EQ(ScreenColours(vga256, FitPalette(vga256, ordered, usage, nullptr))[3],
            (Rgb{255, 255, 255}));

  // EGA 350 lines: the nearest of 64; 200 lines: the nearest of the 16.
  const DisplayType& ega = *FindDisplayType(5);
  const auto ega_colours = ScreenColours(ega, FitPalette(ega, ordered, usage, nullptr));
  EXPECT_EQ(ega_colours[1], (Rgb{170, 0, 85}));
  EXPECT_EQ(ega_colours[2], (Rgb{170, 85, 0}));
  const DisplayType& ega200 = *FindDisplayType(2);
  const auto hw200 = FitPalette(ega200, ordered, usage, nullptr);
  const auto ega200_colours = ScreenColours(ega200, hw200);
  EXPECT_EQ(ega200_colours[1], CgaColours()[12]);
  EXPECT_EQ(ega200_colours[2], CgaColours()[6]);  // brown survives the RGBI registers
  EXPECT_EQ(hw200.registers[15], 0x17);

  // CGA 320 x 200: the set and background that show the colours best, or
  // the settings the picture carries.
  const DisplayType& cga = *FindDisplayType(0);
  const auto usage_cga = Usage({{0, 0, 170}, {0, 170, 0}, {170, 0, 0}, {170, 85, 0}});
  // An empty ordered list leaves the CGA choice to the usage alone. Settings passed in win over it
  // unchanged.
  const auto best = FitPalette(cga, {}, usage_cga, nullptr).cga;
  EXPECT_EQ(best, (CgaSettings{1, 0, false}));
  const CgaSettings asked{5, 1, false};
  EXPECT_EQ(FitPalette(cga, {}, usage_cga, &asked).cga, asked);

  // CGA 640 x 200: black and the foreground nearest the picture's colours.
  const DisplayType& cga2 = *FindDisplayType(1);
  // Pale yellow {250, 250, 80} gets foreground 14.
  EXPECT_EQ(FitPalette(cga2, {}, Usage({{0, 0, 0}, {250, 250, 80}}), nullptr).cga_foreground, 14);
}

// A 256-colour quantised gradient is fitted to VGA type 7 and reduced to that type's screen
// colours, and must still keep PSNR above 20.
TEST(PaletteHardware, ManyColoursOnSixteenRegisters) {
  const Frame image = picture_test::GradientImage(64, 64);
  const auto usage = QuantiseColours(CountColours(image.rgb), 256);
  std::vector<Rgb> ordered = ColoursOf(usage);
  const DisplayType& vga = *FindDisplayType(7);
  const auto colours = ScreenColours(vga, FitPalette(vga, ordered, usage, nullptr));
  EXPECT_GT(picture_test::Psnr(image, Reduced(image, colours)), 20.0);
}

TEST(Palette, UsageIsLeftOutOnlyWhereTheFittingIgnoresIt) {
  // A picture's own colours with weights that favour its last ones, so that
  // a fitting that looked at them would choose differently without them.
  for (const size_t count : {2u, 4u, 16u, 17u, 256u}) {
    const auto own = picture_test::DistinctColours(int(count));
    std::vector<WeightedColour> usage;
    for (size_t i = 0; i < count; ++i) usage.push_back({own[i], 1 + i * i});
    usage = MergeColours(usage);
    const CgaSettings asked{1, 1, true};
    // Every type is checked both with no CGA settings and with asked ones. Wherever
    // FitPaletteNeedsUsage says no, an empty usage must give the same hardware.
    for (const CgaSettings* cga : {static_cast<const CgaSettings*>(nullptr), &asked}) {
      for (const DisplayType& t : DisplayTypes()) {
        if (FitPaletteNeedsUsage(t, count, cga)) continue;
        EXPECT_EQ(FitPalette(t, own, usage, cga), FitPalette(t, own, {}, cga))
            << t.name << ", " << count << " colours";
      }
    }
  }
}

TEST(ScreenMapper, RowsMapAsEachColourAlone) {
  // Many colours, crowded and spread, each to be looked up; the rows land in
  // a wider screen and leave the rest of it alone.
  std::mt19937 rng(5);
  // Randomising every seventh byte scatters colours across the cube, among the crowded gradient
  // ones.
  Frame image = picture_test::GradientImage(67, 23);
  for (size_t i = 0; i < image.rgb.size(); i += 7) image.rgb[i] = uint8_t(rng());
  const DisplayType& t = *FindDisplayType(8);
  const auto usage = QuantisePixels(image.rgb, 256);
  const HardwareState hw = FitPalette(t, ColoursOf(usage), usage, nullptr);
  // The second list comes from type 0 with default hardware, so a small palette is covered too.
  for (const auto& colours : {ScreenColours(t, hw), ScreenColours(*FindDisplayType(0), {})}) {
    const ScreenMapper mapper(colours);
    constexpr size_t kStride = 80;
    std::vector<uint8_t> screen(kStride * 25, 0xEE);
    // The 67 x 23 image starts at row 1, column 3 of an 80-byte-wide screen of 25 rows filled with
    // 0xEE.
    mapper.MapRows(image.rgb.data(), image.width, image.height, screen.data() + kStride + 3,
                   kStride);
    for (size_t y = 0; y < 25; ++y) {
      for (size_t x = 0; x < kStride; ++x) {
        const uint8_t got = screen[y * kStride + x];
        // Row 0, rows below 23, columns before 3 and columns from 70 on must keep 0xEE.
        if (y < 1 || y > size_t(image.height) || x < 3 || x >= 3 + size_t(image.width)) {
          ASSERT_EQ(got, 0xEE) << x << "," << y;
          continue;
        }
        const uint8_t* p = &image.rgb[((y - 1) * size_t(image.width) + x - 3) * 3];
        ASSERT_EQ(got, mapper.MapPixel({p[0], p[1], p[2]})) << x << "," << y;
      }
    }
  }
}

TEST(ScreenMapper, PixelsAreJudgedWithinTheirDacLevel) {
  // Two greys the DAC shows at levels 1 and 2 (8-bit 4 and 8). Level 7 is
  // cut to DAC level 1 but lies nearer 8: as a palette colour it is shown as
  // what the DAC makes of it, as a pixel in the nearer grey. Level 6 is as
  // near to both and takes the first.
  const ScreenMapper mapper({{4, 4, 4}, {8, 8, 8}});
  struct Case {
    uint8_t level;
    uint8_t palette, pixel;
  };
  // MapOnce gives the palette answer and MapPixel the pixel answer. MapRows on a one-pixel row
  // must match MapPixel.
  for (const Case c : {Case{4, 0, 0}, Case{5, 0, 0}, Case{6, 0, 0}, Case{7, 0, 1}, Case{8, 1, 1}}) {
    const Rgb grey{c.level, c.level, c.level};
    EXPECT_EQ(mapper.MapOnce(grey), c.palette) << int(c.level);
    EXPECT_EQ(mapper.MapPixel(grey), c.pixel) << int(c.level);
    const uint8_t pixel[3] = {c.level, c.level, c.level};
    uint8_t shown = 0xEE;
    mapper.MapRows(pixel, 1, 1, &shown, 1);
    EXPECT_EQ(shown, c.pixel) << int(c.level);
  }
}

TEST(ScreenMapper, ExactColoursMapToThemselves) {
  const DisplayType& t = *FindDisplayType(8);
  HardwareState hw = PowerOnHardware(t);
  std::vector<Rgb> colours;
  for (int i = 0; i < 256; ++i) colours.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  // With no usage given, the 256 colours go to the hardware as they are.
  hw = FitPalette(t, colours, {}, nullptr);
  ScreenMapper mapper(ScreenColours(t, hw));
  const auto shown = ScreenColours(t, hw);
  for (int i = 0; i < 256; ++i) {
    const Rgb c = colours[size_t(i)];
    // Shown colours are compared, not indices, because two asked colours can land on the same DAC
    // levels. For example, {1, 254, 0} and {2, 253, 1} both cut to levels 0, 63, 0, and either
    // index is then right.
    EXPECT_EQ(shown[mapper.MapOnce(c)], shown[size_t(i)]) << i;
  }
}

}  // namespace
}  // namespace picture
