// Every PCX variant that netpbm and ImageMagick write, decoded pixel for
// pixel as pcxtoppm (or ImageMagick) decodes the same file.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "picture/pcx/pcx_image.h"
#include "tests/picture/fixtures.h"

namespace picture {
namespace {

using platform::display::Rgb;

using picture_test::Frame;

Frame DecodedRgb(const DecodedPicture& p) {
  if (p.layout.true_colour) return {p.layout.width, p.layout.height, p.rgb};
  return picture_test::IndexedToRgb(p.layout.width, p.layout.height, p.indices,
                                    std::span(p.colours.rgb).first(size_t(p.colours.count)));
}

// The first differing pixel, for a readable failure.
std::string FirstDifference(const Frame& a, const Frame& b) {
  if (a.width != b.width || a.height != b.height) {
    return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " vs " +
           std::to_string(b.width) + "x" + std::to_string(b.height);
  }
  for (size_t i = 0; i < a.rgb.size(); i += 3) {
    if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) {
      const size_t px = i / 3;
      return "pixel (" + std::to_string(px % size_t(a.width)) + "," +
             std::to_string(px / size_t(a.width)) + "): " + std::to_string(a.rgb[i]) + "," +
             std::to_string(a.rgb[i + 1]) + "," + std::to_string(a.rgb[i + 2]) + " vs " +
             std::to_string(b.rgb[i]) + "," + std::to_string(b.rgb[i + 1]) + "," +
             std::to_string(b.rgb[i + 2]);
    }
  }
  return "";
}

struct Variant {
  const char* name;
  int colours;  // distinct colours in the image; 0 for a gradient
  const char* options;
  int bits, planes;
};

class NetpbmVariant : public testing::TestWithParam<Variant> {};

TEST_P(NetpbmVariant, DecodesAsPcxtoppmDoes) {
  const Variant& v = GetParam();
  const auto dir = picture_test::MakeTempDir("netpbm");
  // Odd sizes give odd bytes-per-line counts and partial last bytes.
  for (const auto& [w, h] : {std::pair{37, 23}, std::pair{8, 1}, std::pair{203, 61}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const Frame image = v.colours > 0
                            ? picture_test::PatternImage(
                                  w, h, picture_test::DistinctColours(v.colours, uint32_t(w * h)))
                            : picture_test::GradientImage(w, h);
    const auto pcx = picture_test::NetpbmPcx(dir, v.name, image, v.options);
    ASSERT_FALSE(pcx.empty()) << "ppmtopcx " << v.options << " failed (is netpbm installed?)";
    Frame expected;
    ASSERT_TRUE(picture_test::NetpbmDecode(pcx, expected));

    const auto bytes = picture_test::ReadBytes(pcx);
    DecodedPicture decoded;
    ASSERT_EQ(DecodePcx(bytes, decoded), PcxError::kOk);
    if (w * h >= std::max(v.colours, 256)) {  // enough pixels for every colour
      EXPECT_EQ(decoded.layout.bits, v.bits);
      EXPECT_EQ(decoded.layout.planes, v.planes);
    }
    EXPECT_EQ(FirstDifference(DecodedRgb(decoded), expected), "");
    // ...and what netpbm was given in the first place.
    EXPECT_EQ(FirstDifference(DecodedRgb(decoded), image), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, NetpbmVariant,
    testing::Values(Variant{"planes1", 2, "", 1, 1}, Variant{"planes2", 4, "-planes=2", 1, 2},
                    Variant{"planes3", 8, "-planes=3", 1, 3},
                    Variant{"planes4", 16, "-planes=4", 1, 4},
                    Variant{"planes4of3", 3, "-planes=4", 1, 4},
                    Variant{"packed2", 4, "-packed", 2, 1}, Variant{"packed4", 16, "-packed", 4, 1},
                    Variant{"packed4of7", 7, "-packed", 4, 1}, Variant{"eightbit", 200, "", 8, 1},
                    Variant{"eightbit16", 16, "-8bit", 8, 1}, Variant{"true24", 40, "-24bit", 8, 3},
                    Variant{"gradient", 0, "", 8, 3}),
    [](const testing::TestParamInfo<Variant>& p) { return std::string(p.param.name); });

// The demo pictures that the build draws: their layouts, decoded by the kit
// pixel for pixel as pcxtoppm decodes them, with enough colours to be more
// than a blank page.
struct DemoPicture {
  const char* file;
  int bits, planes, width, height;
  size_t least_colours;
};

void PrintTo(const DemoPicture& p, std::ostream* os) {
  *os << p.file;
}

class DemoPictures : public testing::TestWithParam<DemoPicture> {};

TEST_P(DemoPictures, DecodeAsPcxtoppmDoes) {
  const DemoPicture& p = GetParam();
  const std::filesystem::path pcx = std::filesystem::path(FB_EXAMPLES_DIR) / p.file;
  DecodedPicture decoded;
  ASSERT_EQ(DecodePcx(picture_test::ReadBytes(pcx), decoded), PcxError::kOk) << pcx;
  EXPECT_EQ(decoded.layout.bits, p.bits);
  EXPECT_EQ(decoded.layout.planes, p.planes);
  EXPECT_EQ(decoded.layout.width, p.width);
  EXPECT_EQ(decoded.layout.height, p.height);
  const Frame ours = DecodedRgb(decoded);
  Frame expected;
  ASSERT_TRUE(picture_test::NetpbmDecode(pcx, expected));
  EXPECT_EQ(FirstDifference(ours, expected), "");
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 2 < ours.rgb.size(); i += 3) {
    colours.insert(uint32_t(ours.rgb[i]) << 16 | uint32_t(ours.rgb[i + 1]) << 8 | ours.rgb[i + 2]);
  }
  EXPECT_GE(colours.size(), p.least_colours);
}

INSTANTIATE_TEST_SUITE_P(Examples, DemoPictures,
                         testing::Values(DemoPicture{"film.pcx", 1, 1, 640, 200, 2},
                                         DemoPicture{"card.pcx", 1, 4, 640, 350, 16},
                                         DemoPicture{"sunset.pcx", 8, 1, 320, 200, 200}),
                         [](const testing::TestParamInfo<DemoPicture>& p) {
                           return std::string(p.param.file).substr(0, 4);
                         });

TEST(NetpbmStandardPalette, HeaderPaletteOfTheStandardColours) {
  const auto dir = picture_test::MakeTempDir("stdpal");
  // netpbm's standard palette; its sixth colour is dark yellow, not brown.
  const std::vector<Rgb> colours = {{0, 0, 0},     {0, 0, 170},     {170, 0, 0},
                                    {170, 170, 0}, {255, 255, 255}, {85, 255, 85}};
  const Frame image = picture_test::PatternImage(31, 9, colours);
  const auto pcx = picture_test::NetpbmPcx(dir, "std", image, "-stdpalette");
  ASSERT_FALSE(pcx.empty());
  Frame expected;
  ASSERT_TRUE(picture_test::NetpbmDecode(pcx, expected));
  DecodedPicture decoded;
  ASSERT_EQ(DecodePcx(picture_test::ReadBytes(pcx), decoded), PcxError::kOk);
  EXPECT_EQ(FirstDifference(DecodedRgb(decoded), expected), "");
}

// ImageMagick writes 32-bit pictures with the alpha channel as a fourth
// plane. Shown on black, each colour level is scaled by alpha / 255, rounded;
// the planes are checked against the RGBA ImageMagick reads from the same
// file. pcxtoppm scales by 256 and truncates: up to two levels darker.
TEST(ImageMagick32Bit, FourthPlaneScalesTheColourOverBlack) {
  const auto dir = picture_test::MakeTempDir("magick");
  const auto png = dir / "alpha.png";
  const auto pcx = dir / "alpha.pcx";
  const auto raw = dir / "alpha.rgba";
  ASSERT_EQ(
      picture_test::Run("convert -size 45x17 gradient:'rgba(255,0,0,1)-rgba(0,80,255,0)' "
                        "-fill 'rgba(200,100,50,0.5)' -draw 'rectangle 3,3 20,10' " +
                        picture_test::Quote(png) + " && convert " + picture_test::Quote(png) + " " +
                        picture_test::Quote(pcx) + " && convert " + picture_test::Quote(pcx) +
                        " -depth 8 rgba:" + picture_test::Quote(raw)),
      0)
      << "ImageMagick failed";
  const auto rgba = picture_test::ReadBytes(raw);
  ASSERT_EQ(rgba.size(), size_t(45 * 17 * 4));
  Frame expected{45, 17, std::vector<uint8_t>(45 * 17 * 3)};
  for (size_t i = 0; i < size_t(45 * 17); ++i) {
    for (size_t c = 0; c < 3; ++c) {
      expected.rgb[3 * i + c] = uint8_t((rgba[4 * i + c] * rgba[4 * i + 3] + 127) / 255);
    }
  }
  Frame netpbm;
  ASSERT_TRUE(picture_test::NetpbmDecode(pcx, netpbm));

  DecodedPicture decoded;
  ASSERT_EQ(DecodePcx(picture_test::ReadBytes(pcx), decoded), PcxError::kOk);
  ASSERT_EQ(decoded.layout.planes, 4);
  const Frame ours = DecodedRgb(decoded);
  EXPECT_EQ(FirstDifference(ours, expected), "");
  ASSERT_EQ(ours.rgb.size(), netpbm.rgb.size());
  for (size_t i = 0; i < ours.rgb.size(); ++i) {
    ASSERT_LE(std::abs(int(ours.rgb[i]) - int(netpbm.rgb[i])), 2) << "byte " << i;
  }
}

}  // namespace
}  // namespace picture
