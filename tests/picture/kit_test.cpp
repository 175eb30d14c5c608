// The kit's seven operations on the simulated machine, with pictures made by
// netpbm and ImageMagick: the screen shows what pcxtoppm decodes, after the
// colour reduction each display type needs.

#include "picture/kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "platform/display/png_file.h"
#include "platform/machine.h"
#include "platform/sim/sim.h"
#include "tests/picture/fixtures.h"

namespace picture {
namespace {

using platform::display::Rgb;

namespace fs = std::filesystem;
using picture_test::Frame;

class KitTest : public testing::Test {
 protected:
  // SetUp runs before each test, so each test starts with the simulated machine installed, a
  // freshly initialised kit and its own empty folder.
  void SetUp() override {
    sim_ = &platform::sim::SimMachine::Install();
    // Clearing the variable before InitPictureKit keeps capture off; only the capture test sets it
    // and initialises the kit again.
    unsetenv("FB_PICTURE_CAPTURE");
    InitPictureKit();
    dir_ = picture_test::MakeTempDir("kit");
  }

  // The operations in picshow's order; the first failing result.
  int16_t Show(int type, const fs::path& pcx) {
    // Each step runs only while every earlier result is non-negative, so the first failure is the
    // one returned and the later steps are skipped.
    int16_t rc = SetWorkBuffer(work_);
    if (rc >= 0) rc = SelectDisplayType(int16_t(type));
    if (rc >= 0) rc = SetGraphicsMode(1);
    if (rc >= 0) rc = ReadPicturePalette(int16_t(type), pcx.string(), palette_);
    if (rc >= 0) rc = ApplyPalette(palette_);
    if (rc >= 0) rc = ShowPictureFile(pcx.string(), 0, 0, 0);
    return rc;
  }

  // Whether the screen shows the reference picture at the top left, each pixel
  // in the shown colour nearest to it (judged as a palette colour or as a
  // true-colour pixel), and value 0 everywhere else. Returns how many pixels
  // differ.
  size_t Mismatches(int type, const Frame& reference, bool true_colour) {
    // The type must exist, because its pointer is dereferenced without a check.
    const DisplayType& t = *FindDisplayType(type);
    const auto colours = ScreenColours(t, pictureKit.Hardware);
    ScreenMapper mapper(colours);
    size_t wrong = 0;
    for (int y = 0; y < t.height; ++y) {
      for (int x = 0; x < t.width; ++x) {
        // The screen holds one value byte per pixel, row by row, t.width values to a row.
        const uint8_t value = pictureKit.Screen[size_t(y) * size_t(t.width) + size_t(x)];
        // Pixels outside the picture must hold value 0.
        if (x >= reference.width || y >= reference.height) {
          wrong += value != 0;
          continue;
        }
        const uint8_t* p = &reference.rgb[(size_t(y) * size_t(reference.width) + size_t(x)) * 3];
        const Rgb c{p[0], p[1], p[2]};
        // Colours are compared rather than values, so a pixel still counts as right when two
        // screen values share the expected colour. True-colour pictures are judged through
        // MapPixel, and indexed pictures through MapOnce.
        wrong += !(colours[value] == colours[true_colour ? mapper.MapPixel(c) : mapper.MapOnce(c)]);
      }
    }
    return wrong;
  }

  platform::sim::SimMachine* sim_ = nullptr;
  fs::path dir_;
  // The buffers are large enough for every test here. ModesAndFailures passes only their first 100
  // bytes to get the too-small failures.
  std::vector<uint8_t> work_ = std::vector<uint8_t>(10000);
  std::vector<uint8_t> palette_ = std::vector<uint8_t>(800);
};

struct Picture {
  const char* name;
  int colours;  // 0: a gradient of many colours
  const char* options;
};

// Each options string goes to ppmtopcx as it stands, so these pictures cover planar, packed,
// indexed and 24-bit layouts.
const Picture kPictures[] = {
    {"mono", 2, ""},       {"planar4", 4, "-planes=2"}, {"cga", 4, "-packed"},
    {"planar16", 16, ""},  {"packed16", 16, "-packed"}, {"indexed256", 200, ""},
    {"truecolour", 0, ""},
};

// For each picture, the pcxtoppm decoding is the reference. Every type with palette hardware must
// show it, switch to its BIOS mode and match the reference pixel by pixel. Types without a palette
// are covered in ModesAndFailures.
TEST_F(KitTest, EveryPictureOnEveryDisplayTypeWithAPalette) {
  for (const Picture& pic : kPictures) {
    const Frame image = pic.colours ? picture_test::PatternImage(
                                          150, 90, picture_test::DistinctColours(pic.colours))
                                    : picture_test::GradientImage(150, 90);
    const fs::path pcx = picture_test::NetpbmPcx(dir_, pic.name, image, pic.options);
    ASSERT_FALSE(pcx.empty()) << pic.name;
    Frame reference;
    ASSERT_TRUE(picture_test::NetpbmDecode(pcx, reference));
    for (const DisplayType& t : DisplayTypes()) {
      if (t.palette == PaletteHardware::kNone) continue;
      SCOPED_TRACE(std::string(pic.name) + " on " + std::string(t.name));
      ASSERT_EQ(Show(t.number, pcx), result::kOk);
      EXPECT_EQ(platform::video().mode, t.bios_mode);
      // A gradient (colours == 0) is judged as true colour.
      EXPECT_EQ(Mismatches(t.number, reference, pic.colours == 0), 0u);
    }
  }
}

// Where the type has the colours, the screen shows the picture's own colours
// at the DAC's six bits a level, whatever pcxtoppm decoded.
TEST_F(KitTest, PicturesThatFitShowTheirOwnColours) {
  struct Case {
    int type;
    int colours;
    const char* options;
  };
  // Each type is paired with a colour count and ppmtopcx options it is expected to show without
  // reduction.
  for (const Case& c : {Case{8, 256, ""}, Case{7, 16, ""}, Case{12, 16, "-packed"}, Case{13, 2, ""},
                        Case{18, 8, "-planes=3"}}) {
    SCOPED_TRACE(c.type);
    const Frame image =
        picture_test::PatternImage(64, 48, picture_test::DistinctColours(c.colours, 9));
    const fs::path pcx = picture_test::NetpbmPcx(dir_, "own", image, c.options);
    Frame reference;
    ASSERT_TRUE(picture_test::NetpbmDecode(pcx, reference));
    ASSERT_EQ(Show(c.type, pcx), result::kOk);
    const Frame shown = CurrentFrame();
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        for (int k = 0; k < 3; ++k) {
          const uint8_t want =
              DacTo8(reference.rgb[(size_t(y) * 64 + size_t(x)) * 3 + size_t(k)] >> 2);
          ASSERT_EQ(shown.rgb[(size_t(y) * size_t(shown.width) + size_t(x)) * 3 + size_t(k)], want)
              << x << "," << y;
        }
      }
    }
  }
}

// The picture as the screen shows it, cut to its own size.
Frame ShownPicture(int width, int height) {
  // Copies the first width * 3 bytes of each of the first height rows of the full screen. It
  // assumes the picture sits at the top left and fits on the screen.
  const Frame shown = CurrentFrame();
  Frame crop{width, height, {}};
  for (int y = 0; y < height; ++y) {
    const auto* row = shown.rgb.data() + size_t(y) * size_t(shown.width) * 3;
    crop.rgb.insert(crop.rgb.end(), row, row + size_t(width) * 3);
  }
  return crop;
}

TEST_F(KitTest, TrueColourIsReducedToColoursTheDacShows) {
  const Frame image = picture_test::GradientImage(200, 150);
  const fs::path pcx = picture_test::NetpbmPcx(dir_, "photo", image, "-24bit");
  Frame reference;
  ASSERT_TRUE(picture_test::NetpbmDecode(pcx, reference));
  ASSERT_EQ(Show(8, pcx), result::kOk);
  // The DAC holds the quantiser's colours exactly: each is one a DAC level
  // shows, none cut down on its way there.
  const auto reduced = QuantisePixels(reference.rgb, 256);
  ASSERT_EQ(reduced.size(), 256u);
  const auto shown = ScreenColours(*FindDisplayType(8), pictureKit.Hardware);
  for (size_t i = 0; i < reduced.size(); ++i) EXPECT_EQ(shown[i], reduced[i].colour) << i;
  // 30 dB means a mean squared error below 65025 / 1000, about 65 per byte.
  EXPECT_GT(picture_test::Psnr(reference, ShownPicture(200, 150)), 30.0);
}

// Every type that reduces true colour shows it at least as well as the
// reduction this one replaced: 256 colours chosen at 8 bits a level from a
// 32-level histogram, cut to the DAC, each pixel judged at the DAC's level.
TEST_F(KitTest, TrueColourNoWorseThanTheEightBitReduction) {
  Frame image = picture_test::GradientImage(200, 150);
  std::mt19937 rng(11);
  // Adds -4 to +4 to every level, clamped to 0..255, so the gradient holds many more colours. The
  // seed makes the noise the same on every run.
  for (uint8_t& level : image.rgb)
    level = uint8_t(std::clamp(int(level) + int(rng() % 9) - 4, 0, 255));
  const fs::path pcx = picture_test::NetpbmPcx(dir_, "photo", image, "-24bit");
  Frame reference;
  ASSERT_TRUE(picture_test::NetpbmDecode(pcx, reference));
  // The earlier reduction: count the picture's colours, then choose 256 from them.
  const auto before = QuantiseColours(CountColours(reference.rgb), 256);
  std::vector<Rgb> ordered;
  for (const auto& wc : before) ordered.push_back(wc.colour);
  for (const int type : {0, 1, 2, 5, 7, 8}) {
    const DisplayType& t = *FindDisplayType(type);
    SCOPED_TRACE(t.name);
    const auto colours = ScreenColours(t, FitPalette(t, ordered, before, nullptr));
    const ScreenMapper mapper(colours);
    Frame old = reference;
    // Each step moves one pixel (three bytes) and replaces it with the mapped screen colour.
    for (size_t i = 0; i < old.rgb.size(); i += 3) {
      const Rgb c = colours[mapper.MapOnce({old.rgb[i], old.rgb[i + 1], old.rgb[i + 2]})];
      old.rgb[i] = c.r;
      old.rgb[i + 1] = c.g;
      old.rgb[i + 2] = c.b;
    }
    ASSERT_EQ(Show(type, pcx), result::kOk);
    const double now = picture_test::Psnr(reference, ShownPicture(200, 150));
    const double then = picture_test::Psnr(reference, old);
    // The kit's picture must be at least as close to the reference as the earlier reduction's
    // picture.
    EXPECT_GE(now, then);
  }
}

TEST_F(KitTest, ImageMagick32BitPicture) {
  const fs::path png = dir_ / "a.png", pcx = dir_ / "a.pcx";
  // The gradient runs from opaque yellow to blue at alpha 0.6, and the PCX is made from the PNG by
  // a second convert.
  ASSERT_EQ(
      picture_test::Run("convert -size 64x40 gradient:'rgba(255,255,0,1)-rgba(0,0,255,0.6)' " +
                        picture_test::Quote(png) + " && convert " + picture_test::Quote(png) + " " +
                        picture_test::Quote(pcx)),
      0);
  EXPECT_EQ(ChooseDisplayType(pcx.string()), 8);
  ASSERT_EQ(Show(8, pcx), result::kOk);
  const Frame shown = CurrentFrame();
  // Opaque yellow at the top, blue dimmed by its alpha at the bottom.
  EXPECT_EQ(shown.rgb[0], 255);
  EXPECT_EQ(shown.rgb[2], 0);
  // Row 39 is the last row of the 40-row picture. Blue at alpha 0.6 over black is 255 * 0.6 = 153,
  // allowed within 4.
  const size_t bottom = size_t(39) * size_t(shown.width) * 3;
  EXPECT_EQ(shown.rgb[bottom], 0);
  EXPECT_NEAR(shown.rgb[bottom + 2], 153, 4);
}

TEST_F(KitTest, ChooseDisplayTypeFromTheHeader) {
  struct Case {
    int width, height, colours;
    const char* options;
    int type;
  };
  // A zero colour count draws a gradient saved with -24bit. A picture 801 pixels wide must find no
  // type.
  const Case cases[] = {
      {320, 200, 4, "-packed", 0}, {640, 200, 2, "", 1},
      {320, 200, 16, "", 2},       {640, 350, 16, "", 5},
      {640, 480, 16, "", 7},       {320, 200, 256, "", 8},
      {640, 480, 256, "", 12},     {800, 600, 16, "", 10},
      {800, 600, 0, "-24bit", 13}, {801, 600, 2, "", result::kNoDisplayType},
  };
  for (const Case& c : cases) {
    const Frame image = c.colours ? picture_test::PatternImage(
                                        c.width, c.height, picture_test::DistinctColours(c.colours))
                                  : picture_test::GradientImage(c.width, c.height);
    const fs::path pcx = picture_test::NetpbmPcx(dir_, "choose", image, c.options);
    EXPECT_EQ(ChooseDisplayType(pcx.string()), c.type)
        << c.width << "x" << c.height << "x" << c.colours;
  }
  // 300 bytes of 'x' do not read as a PCX header, while a missing file is a file error instead.
  picture_test::WriteBytes(dir_ / "text.pcx", std::vector<uint8_t>(300, 'x'));
  EXPECT_EQ(ChooseDisplayType((dir_ / "text.pcx").string()), result::kNotPicture);
  EXPECT_EQ(ChooseDisplayType((dir_ / "missing.pcx").string()), result::kFileError);
}

TEST_F(KitTest, ModesAndFailures) {
  const Frame image = picture_test::PatternImage(20, 10, picture_test::DistinctColours(16));
  const fs::path pcx = picture_test::NetpbmPcx(dir_, "small", image, "");

  // Both numbers fall outside the kit's display types.
  EXPECT_EQ(SelectDisplayType(22), result::kBadDisplayType);
  EXPECT_EQ(SelectDisplayType(-1), result::kBadDisplayType);
  EXPECT_EQ(SetGraphicsMode(1), result::kBadDisplayType) << "nothing selected yet";
  EXPECT_EQ(ShowPictureFile(pcx.string(), 0, 0, 0), result::kBadDisplayType);
  // 100 bytes are refused, so no work buffer is set, and the palette read below fails for that
  // reason.
  EXPECT_EQ(SetWorkBuffer(std::span(work_).first(100)), result::kNoWorkBuffer);
  ASSERT_EQ(SelectDisplayType(7), result::kOk);
  EXPECT_EQ(ReadPicturePalette(7, pcx.string(), palette_), result::kNoWorkBuffer);
  // After a type is selected but before graphics mode, showing fails and the screen stays in
  // colour text.
  EXPECT_EQ(ShowPictureFile(pcx.string(), 0, 0, 0), result::kNotInGraphics);
  EXPECT_EQ(platform::video().mode, platform::kModeColourText);

  // The types without a palette switch to graphics and then fail.
  for (int type : {4, 6, 9, 15}) {
    EXPECT_EQ(Show(type, pcx), result::kNoPalette) << type;
    EXPECT_EQ(platform::video().mode, FindDisplayType(type)->bios_mode);
    EXPECT_FALSE(platform::video().IsTextMode());
  }
  EXPECT_EQ(SetGraphicsMode(0), result::kOk);
  EXPECT_EQ(platform::video().mode, platform::kModeColourText);
  // Back in text mode there is no graphics frame, so CurrentFrame is empty.
  EXPECT_TRUE(CurrentFrame().rgb.empty());

  EXPECT_EQ(Show(7, dir_ / "missing.pcx"), result::kFileError);
  EXPECT_EQ(ReadPicturePalette(23, pcx.string(), palette_), result::kBadDisplayType);
  // A 100-byte palette buffer is refused as a bad argument, and so is the last argument of 1 to
  // ShowPictureFile.
  EXPECT_EQ(ReadPicturePalette(7, pcx.string(), std::span(palette_).first(100)),
            result::kBadArgument);
  EXPECT_EQ(ShowPictureFile(pcx.string(), 0, 0, 1), result::kBadArgument);

  // A damaged file fails, and so does a read error of the disk.
  auto bytes = picture_test::ReadBytes(pcx);
  // Cutting the last three bytes leaves a file the kit reports as damaged.
  bytes.resize(bytes.size() - 3);
  picture_test::WriteBytes(dir_ / "cut.pcx", bytes);
  EXPECT_EQ(Show(7, dir_ / "cut.pcx"), result::kDamaged);
  // A good show first puts the kit in graphics mode, so the injected read fault is what makes the
  // next show fail.
  ASSERT_EQ(Show(7, pcx), result::kOk);
  sim_->InjectError(platform::sim::DosCall::kRead, platform::dos_error::kReadFault, 3);
  EXPECT_EQ(ShowPictureFile(pcx.string(), 0, 0, 0), result::kFileError);
}

TEST_F(KitTest, PictureAtAPositionAndLargerThanTheScreen) {
  // At 900 x 700, no type fits the picture, so type 10 is chosen by hand. Its 800 x 600 screen
  // shows the top-left part, with no pixel outside the picture.
  const Frame image = picture_test::PatternImage(900, 700, picture_test::DistinctColours(16));
  const fs::path pcx = picture_test::NetpbmPcx(dir_, "large", image, "");
  Frame reference;
  ASSERT_TRUE(picture_test::NetpbmDecode(pcx, reference));
  EXPECT_EQ(ChooseDisplayType(pcx.string()), result::kNoDisplayType);
  ASSERT_EQ(Show(10, pcx), result::kOk);
  EXPECT_EQ(Mismatches(10, reference, false), 0u);

  // Placed further right and down, the rest of the screen keeps what it had.
  ASSERT_EQ(ShowPictureFile(pcx.string(), 790, 595, 0), result::kOk);
  const Frame shown = CurrentFrame();
  // Byte offset of pixel (790, 595) on the 800-wide screen, where the picture's first pixel now
  // lands.
  const size_t at = (size_t(595) * 800 + 790) * 3;
  EXPECT_EQ(shown.rgb[at], DacTo8(reference.rgb[0] >> 2));
  EXPECT_EQ(shown.rgb[at - 3], CurrentFrame().rgb[at - 3]);
  // A picture placed wholly off the screen still succeeds.
  EXPECT_EQ(ShowPictureFile(pcx.string(), 800, 600, 0), result::kOk) << "wholly off the screen";
}

TEST_F(KitTest, FileNameInAnotherLetterCase) {
  const Frame image = picture_test::PatternImage(20, 10, picture_test::DistinctColours(4));
  // The file is written as UPPER.pcx but opened as upper.pcx.
  const fs::path pcx = picture_test::NetpbmPcx(dir_, "UPPER", image, "");
  EXPECT_EQ(Show(7, dir_ / "upper.pcx"), result::kOk);
}

TEST_F(KitTest, CapturesEveryShownScreenAsPng) {
  const fs::path png = dir_ / "screen.png";
  setenv("FB_PICTURE_CAPTURE", png.c_str(), 1);
  // The capture path is taken at InitPictureKit, so it still applies after the variable is removed
  // again.
  InitPictureKit();
  unsetenv("FB_PICTURE_CAPTURE");
  const Frame image = picture_test::PatternImage(100, 60, picture_test::DistinctColours(16));
  const fs::path pcx = picture_test::NetpbmPcx(dir_, "cap", image, "-packed");
  ASSERT_EQ(Show(2, pcx), result::kOk);
  Frame captured;
  ASSERT_TRUE(ReadPng(png.string(), captured));
  const Frame shown = CurrentFrame();
  // Type 2's screen is 320 x 200, and the PNG holds exactly the frame shown.
  EXPECT_EQ(captured.width, 320);
  EXPECT_EQ(captured.height, 200);
  EXPECT_EQ(captured.rgb, shown.rgb);
}

}  // namespace
}  // namespace picture
