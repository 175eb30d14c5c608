// Making PCX pictures of photographs: the fitted size, the resampling, the
// EXIF orientation, reading PNG and JPEG as they are meant to be seen, and
// error diffusion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "picture/made_picture.h"
#include "picture/make/exif_orientation.h"
#include "picture/make/fitting.h"
#include "picture/make/photo_reader.h"
#include "picture/thumbnail.h"
#include "platform/display/png_file.h"
#include "tests/picture/fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace picture;
using picture_test::Quote;
using picture_test::ReadBytes;
using picture_test::Run;
using platform::display::Frame;
using platform::display::Rgb;
int Shell(const std::string& command) {
  return Run(command);
}

const DisplayType& Type(char letter) {
  return *FindDisplayType(letter - 'B');
}

Rgb At(const Frame& f, int x, int y) {
  const uint8_t* p = f.rgb.data() + (size_t(y) * size_t(f.width) + size_t(x)) * 3;
  return {p[0], p[1], p[2]};
}

int Distance(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

TEST(MakePcxFitting, KeepsTheShapeOnTheMonitor) {
  struct Case {
    int w, h;
    PixelShape shape;
    char letter;
    PixelSize want;
  } cases[] = {
      {640, 480, {}, 'N', {640, 480}},    // 4:3 fills a square-pixel screen
      {4000, 3000, {}, 'N', {640, 480}},  // and shrinks to it
      {640, 480, {}, 'B', {320, 200}},    // or fills one of tall pixels
      {640, 480, {}, 'C', {640, 200}},
      {640, 480, {}, 'G', {640, 350}},
      {1000, 500, {}, 'N', {640, 320}},  // wider: bands below
      {300, 600, {}, 'N', {240, 480}},   // taller: bands at the side
      {300, 600, {}, 'C', {240, 200}},
      {40, 30, {}, 'O', {800, 600}},  // small photographs grow
      {20000, 10, {}, 'N', {640, 1}},
      // A picture made for 640 x 350 has that screen's pixels.
      {640, 350, ShapeOnScreen(Type('G')), 'N', {640, 480}},
      {320, 200, ShapeOnScreen(Type('B')), 'C', {640, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " on " << c.letter);
    EXPECT_EQ(FittedSize(c.w, c.h, c.shape, Type(c.letter)), c.want);
  }
}

TEST(MakePcxFitting, ShrinksByAreaAndGrowsWithoutOvershoot) {
  // Black and white columns two pixels wide, shrunk by four: every new
  // pixel covers two of each.
  Frame stripes{8, 2, {}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint8_t v = (x / 2) % 2 ? 255 : 0;
      stripes.rgb.insert(stripes.rgb.end(), {v, v, v});
    }
  const Frame shrunk = ScaleFrame(stripes, 2, 1, Growth::kLinear);
  EXPECT_EQ(At(shrunk, 0, 0), (Rgb{128, 128, 128}));
  EXPECT_EQ(At(shrunk, 1, 0), (Rgb{128, 128, 128}));

  // A step grown eight times: the new pixels pass between the two levels,
  // never beyond them, and rise with x.
  Frame step{2, 1, {10, 20, 30, 200, 100, 50}};
  const Frame grown = ScaleFrame(step, 16, 1, Growth::kLinear);
  int between = 0;
  for (int x = 0; x < 16; ++x) {
    const Rgb c = At(grown, x, 0);
    EXPECT_GE(c.r, 10);
    EXPECT_LE(c.r, 200);
    if (x > 0) EXPECT_GE(c.r, At(grown, x - 1, 0).r);
    between += c.r > 10 && c.r < 200;
  }
  EXPECT_GE(between, 6);
  // The same size is the same picture.
  const Frame photo = picture_test::GradientImage(37, 23);
  EXPECT_EQ(ScaleFrame(photo, 37, 23, Growth::kLinear).rgb, photo.rgb);
}

// An EXIF block holding only an orientation, in either byte order.
std::vector<uint8_t> ExifWith(int orientation, bool big_endian) {
  std::vector<uint8_t> b = {'E', 'x', 'i', 'f', 0, 0};
  const auto word = [&](int v) {
    if (big_endian) {
      b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
    } else {
      b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    }
  };
  const auto dword = [&](uint32_t v) {
    if (big_endian) {
      word(int(v >> 16));
      word(int(v & 0xFFFF));
    } else {
      word(int(v & 0xFFFF));
      word(int(v >> 16));
    }
  };
  b.insert(b.end(), big_endian ? std::initializer_list<uint8_t>{'M', 'M'}
                               : std::initializer_list<uint8_t>{'I', 'I'});
  word(42);
  dword(8);
  word(2);  // two entries: another tag first
  word(0x010F);
  word(2);
  dword(4);
  dword(0);
  word(0x0112);
  word(3);
  dword(1);
  word(orientation);
  word(0);
  dword(0);
  return b;
}

TEST(MakePcxExif, FindsTheOrientationAndDistrustsEveryOffset) {
  for (const bool big : {false, true}) {
    for (int o = 1; o <= 8; ++o) EXPECT_EQ(ExifOrientation(ExifWith(o, big)), o) << big << o;
  }
  const auto good = ExifWith(6, true);
  struct Damage {
    const char* what;
    size_t at;
    uint8_t value;
  } damages[] = {
      {"not EXIF", 0, 'e'},        {"no byte order", 6, 'X'},
      {"not 42", 9, 43},           {"directory past the end", 12, 0xF0},
      {"no entries", 15, 0},       {"orientation as a LONG", 31, 4},
      {"two orientations", 35, 2}, {"orientation 9", 37, 9},
  };
  for (const Damage& d : damages) {
    auto bytes = good;
    bytes[d.at] = d.value;
    EXPECT_EQ(ExifOrientation(bytes), kOrientationAsStored) << d.what;
  }
  for (size_t cut = 0; cut < good.size() - 4; ++cut) {
    EXPECT_EQ(ExifOrientation(std::span(good).first(cut)), kOrientationAsStored) << cut;
  }
}

class MakePcxReading : public testing::Test {
 protected:
  void SetUp() override { dir_ = picture_test::MakeTempDir("make-pcx-reading"); }

  // Reads a file for type N; the reason on failure.
  std::string Read(const fs::path& file, Photo& photo, char letter = 'N') {
    std::string error;
    if (ReadPhoto(ReadBytes(file), Type(letter), photo, &error)) return "";
    return error.empty() ? "failed without a reason" : error;
  }

  fs::path dir_;
};

// Four quadrants of clear colours, easy to find again after JPEG and turning.
Frame Quadrants(int w, int h) {
  const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  Frame f{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb c = colours[(y >= h / 2) * 2 + (x >= w / 2)];
      f.rgb.insert(f.rgb.end(), {c.r, c.g, c.b});
    }
  return f;
}

TEST_F(MakePcxReading, JpegTurnedAsItsExifOrientationSays) {
  ASSERT_TRUE(WritePng((dir_ / "q.png").string(), Quadrants(64, 32)));
  ASSERT_EQ(Shell("convert " + Quote(dir_ / "q.png") + " -quality 95 " + Quote(dir_ / "q.jpg")), 0);
  const auto plain = ReadBytes(dir_ / "q.jpg");
  ASSERT_GT(plain.size(), 2u);
  const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
  // Orientation, then the colours seen at top left, top right, bottom left,
  // bottom right.
  const struct {
    int orientation;
    Rgb tl, tr, bl, br;
  } cases[] = {
      {1, red, green, blue, white}, {2, green, red, white, blue}, {3, white, blue, green, red},
      {4, blue, white, red, green}, {5, red, blue, green, white}, {6, blue, red, white, green},
      {7, white, green, blue, red}, {8, green, white, red, blue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    auto exif = ExifWith(c.orientation, c.orientation % 2 == 0);
    std::vector<uint8_t> jpeg(plain.begin(), plain.begin() + 2);
    const size_t length = exif.size() + 2;
    jpeg.insert(jpeg.end(), {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)});
    jpeg.insert(jpeg.end(), exif.begin(), exif.end());
    jpeg.insert(jpeg.end(), plain.begin() + 2, plain.end());
    picture_test::WriteBytes(dir_ / "o.jpg", jpeg);
    Photo photo;
    ASSERT_EQ(Read(dir_ / "o.jpg", photo), "");
    const Frame& f = photo.frame;
    const bool sideways = c.orientation >= 5;
    ASSERT_EQ(f.width, sideways ? 32 : 64);
    ASSERT_EQ(f.height, sideways ? 64 : 32);
    const int w = f.width, h = f.height;
    EXPECT_LE(Distance(At(f, w / 4, h / 4), c.tl), 24);
    EXPECT_LE(Distance(At(f, 3 * w / 4, h / 4), c.tr), 24);
    EXPECT_LE(Distance(At(f, w / 4, 3 * h / 4), c.bl), 24);
    EXPECT_LE(Distance(At(f, 3 * w / 4, 3 * h / 4), c.br), 24);
    // The fitted size is that of the picture as seen.
    EXPECT_EQ(photo.fitted, sideways ? (PixelSize{240, 480}) : (PixelSize{640, 320}));
  }
}

TEST_F(MakePcxReading, LargeJpegDecodedAtAScaleThatStillCoversTheScreen) {
  ASSERT_TRUE(WritePng((dir_ / "big.png").string(), picture_test::GradientImage(1600, 1200)));
  ASSERT_EQ(Shell("convert " + Quote(dir_ / "big.png") + " " + Quote(dir_ / "big.jpg")), 0);
  Photo photo;
  // 320 x 200 is covered by a quarter (400 x 300), not by an eighth.
  ASSERT_EQ(Read(dir_ / "big.jpg", photo, 'B'), "");
  EXPECT_EQ(photo.frame.width, 400);
  EXPECT_EQ(photo.frame.height, 300);
  EXPECT_EQ(photo.fitted, (PixelSize{320, 200}));
  // 800 x 600 needs half.
  ASSERT_EQ(Read(dir_ / "big.jpg", photo, 'O'), "");
  EXPECT_EQ(photo.frame.width, 800);
}

TEST_F(MakePcxReading, CmykAlphaSixteenBitsAndGreyComeAsRgb) {
  // Colours and what they are after each way in: a CMYK JPEG, 16-bit
  // levels, alpha over black, grey.
  ASSERT_TRUE(WritePng((dir_ / "q.png").string(), Quadrants(64, 32)));
  ASSERT_EQ(Shell("convert " + Quote(dir_ / "q.png") + " -colorspace CMYK -quality 95 " +
                  Quote(dir_ / "cmyk.jpg")),
            0);
  Photo photo;
  ASSERT_EQ(Read(dir_ / "cmyk.jpg", photo), "");
  EXPECT_LE(Distance(At(photo.frame, 16, 8), {255, 0, 0}), 24);
  EXPECT_LE(Distance(At(photo.frame, 48, 24), {255, 255, 255}), 24);

  ASSERT_EQ(Shell("convert -size 4x4 xc:'rgb(50%,25%,75%)' -depth 16 " + Quote(dir_ / "deep.png")),
            0);
  ASSERT_EQ(Read(dir_ / "deep.png", photo), "");
  EXPECT_LE(Distance(At(photo.frame, 1, 1), {128, 64, 191}), 1);

  ASSERT_EQ(Shell("convert -size 4x4 xc:'rgba(255,128,0,0.5)' " + Quote(dir_ / "alpha.png")), 0);
  ASSERT_EQ(Read(dir_ / "alpha.png", photo), "");
  EXPECT_LE(Distance(At(photo.frame, 1, 1), {128, 64, 0}), 1);

  ASSERT_EQ(Shell("convert -size 4x4 xc:'gray(40%)' -type Grayscale " + Quote(dir_ / "grey.png")),
            0);
  ASSERT_EQ(Read(dir_ / "grey.png", photo), "");
  EXPECT_LE(Distance(At(photo.frame, 1, 1), {102, 102, 102}), 1);
}

TEST_F(MakePcxReading, DamagedFilesGiveOneLineReasons) {
  ASSERT_TRUE(WritePng((dir_ / "q.png").string(), Quadrants(64, 32)));
  ASSERT_EQ(Shell("convert " + Quote(dir_ / "q.png") + " " + Quote(dir_ / "q.jpg")), 0);
  const auto png = ReadBytes(dir_ / "q.png");
  const auto jpeg = ReadBytes(dir_ / "q.jpg");
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"text.png", {'h', 'e', 'l', 'l', 'o'}, "not a PNG, JPEG or PCX picture"},
      {"cut.png", {png.begin(), png.begin() + 60}, "damaged PNG"},
      {"cut.jpg", {jpeg.begin(), jpeg.begin() + 40}, "the photograph is cut short"},
      {"cut.pcx", {10, 5, 1, 8}, "cut short: the file ends inside its header"},
  };
  for (const auto& c : cases) {
    picture_test::WriteBytes(dir_ / c.name, c.bytes);
    Photo photo;
    const std::string reason = Read(dir_ / c.name, photo);
    EXPECT_TRUE(reason.starts_with(c.reason)) << c.name << ": " << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
  }
}

TEST(MakePcxDiffusion, TwoColoursFollowARampOnlyWithDiffusion) {
  // A grey ramp on black and one colour: without diffusion each pixel takes
  // the nearer, so the picture is two flat areas; with it the share of lit
  // pixels in each column follows the ramp's light (not its stored levels,
  // which would light half the pixels for a grey that gives a fifth of
  // white's light).
  Frame ramp{256, 32, {}};
  for (int y = 0; y < ramp.height; ++y)
    for (int x = 0; x < ramp.width; ++x) ramp.rgb.insert(ramp.rgb.end(), 3, uint8_t(x));
  const auto lit_share = [](const MadePicture& made, int x0) {
    int lit = 0;
    for (int y = 0; y < made.height; ++y)
      for (int x = x0; x < x0 + 32; ++x) lit += made.values[size_t(y * made.width + x)] != 0;
    return double(lit) / (32.0 * made.height);
  };
  const auto light = [](int level) {
    const double v = level / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const MadePicture flat = MakePicture(Type('C'), ramp, false);
  const MadePicture diffused = MakePicture(Type('C'), ramp, true);
  // Every grey is a mixture of black and white.
  EXPECT_EQ(ScreenColours(Type('C'), diffused.hardware)[1], (Rgb{255, 255, 255}));
  for (int x0 = 0; x0 < 256; x0 += 32) {
    SCOPED_TRACE(x0);
    double want = 0;
    for (int x = x0; x < x0 + 32; ++x) want += light(x) / 32;
    EXPECT_NEAR(lit_share(diffused, x0), want, 0.02);
  }
  const Rgb lit = ScreenColours(Type('C'), flat.hardware)[1];
  ASSERT_EQ(lit.r, lit.g);
  for (int x = 0; x < 256; ++x) {
    EXPECT_EQ(flat.values[size_t(x)], 2 * x > lit.r ? 1 : 0) << x;
  }
}

}  // namespace
