// Pictures made of photographs, as picshow shows them: on every type of 16
// colours or fewer at least as close to the photograph, as the eye sees it,
// as the best plain Floyd-Steinberg picture in the colours the type's
// hardware offers (bench/picture/photo_measure.h); and on every type the
// screen around a picture is the monitor's black.
#include <gtest/gtest.h>

#include "bench/picture/photo_measure.h"
#include "picture/photo_to_pcx.h"
#include "platform/display/png_file.h"
#include "tests/picshow/without_terminal.h"
#include "tests/picture/fixtures.h"

namespace {

namespace fs = std::filesystem;
namespace kit = picture;
using picshow_test::Result;
using picshow_test::RunWithoutTerminal;
using platform::display::Frame;

const fs::path kPhotos = fs::path(FB_SOURCE_DIR) / "tests/picture/photos";

class PicshowPhotos : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { dir_ = picture_test::MakeTempDir("picshow-photos"); }

  // The screen picshow shows of the picture --make-pcx made of the photo.
  Frame Shown(const fs::path& photo, const std::string& letter) {
    const fs::path pcx = dir_ / "made.pcx", png = dir_ / "shown.png";
    Result r = RunWithoutTerminal({"--make-pcx", pcx.string(), photo.string(), letter}, dir_);
    EXPECT_EQ(r.status, 0) << r.err;
    r = RunWithoutTerminal({"--png", png.string(), pcx.string(), letter}, dir_);
    EXPECT_EQ(r.status, 0) << r.err;
    Frame screen;
    EXPECT_TRUE(platform::display::ReadPng(png.string(), screen));
    return screen;
  }

  // The photograph fitted to the type's screen, as a perfect screen would show it.
  static Frame Fitted(const fs::path& photo, const kit::DisplayType& type) {
    Frame fitted;
    std::string error;
    EXPECT_TRUE(kit::FitPhoto(picture_test::ReadBytes(photo), type, fitted, &error)) << error;
    return fitted;
  }

  fs::path dir_;
};

TEST_P(PicshowPhotos, AsCloseAsTheBestPlainDiffusionOnEveryFewColourType) {
  const fs::path photo = kPhotos / GetParam();
  for (const std::string letter : {"B", "C", "D", "E", "G", "I", "L", "P", "T"}) {
    SCOPED_TRACE(letter);
    const kit::DisplayType& type = *kit::FindDisplayType(letter[0] - 'B');
    const Frame fitted = Fitted(photo, type);
    const picture_bench::SeenScreen ideal(picture_bench::IdealScreen(type, fitted));
    const double ours = picture_bench::SeenScreen(Shown(photo, letter)).ErrorAgainst(ideal);
    const picture_bench::Reference reference =
        picture_bench::BestPlainDiffusion(type, fitted, ideal);
    EXPECT_LE(ours, reference.error) << "reference: " << reference.colours;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Photos, PicshowPhotos,
    testing::Values("chelsea.png", "coffee.png", "astronaut.png", "rocket.jpg"),
    [](const testing::TestParamInfo<const char*>& info) {
      return std::string(info.param).substr(0, std::string(info.param).find('.'));
    });

class PicshowPhotoRoom : public PicshowPhotos {};

TEST_F(PicshowPhotoRoom, TheScreenAroundThePictureIsBlackOnEveryType) {
  // A 3:2 photograph leaves room below it on every 4:3 screen, on every
  // type; a square one at the side, on one type of each kind of palette.
  for (const char* name : {"chelsea.png", "astronaut.png"}) {
    const fs::path photo = kPhotos / name;
    for (const kit::DisplayType& type : kit::DisplayTypes()) {
      const std::string letter(1, char('B' + type.number));
      const bool side = std::string("BCDGIN").find(letter) != std::string::npos;
      if (!kit::CanMakeFor(type) || (name == std::string("astronaut.png") && !side)) continue;
      SCOPED_TRACE(std::string(name) + " on " + letter);
      const Frame fitted = Fitted(photo, type);
      ASSERT_TRUE(fitted.width < type.width || fitted.height < type.height);
      const Frame screen = Shown(photo, letter);
      ASSERT_EQ(screen.width, type.width);
      ASSERT_EQ(screen.height, type.height);
      size_t not_black = 0;
      for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) {
          if (x < fitted.width && y < fitted.height) continue;
          const uint8_t* p = &screen.rgb[(size_t(y) * size_t(screen.width) + size_t(x)) * 3];
          not_black += (p[0] | p[1] | p[2]) != 0;
        }
      EXPECT_EQ(not_black, 0u);
    }
  }
}

}  // namespace
