// picshow --make-pcx as a user runs it: the file it writes shows, through
// picshow --png, exactly the picture the conversion made, netpbm reads the
// same pixels and colours, and every failure is one line that leaves no file.
#include <gtest/gtest.h>

#include "picture/photo_to_pcx.h"
#include "platform/display/png_file.h"
#include "tests/picshow/without_terminal.h"
#include "tests/picture/fixtures.h"

namespace {

namespace fs = std::filesystem;
namespace kit = picture;
using picshow_test::Result;
using picshow_test::RunWithoutTerminal;

// A photograph-like picture with a circle: smooth colours and hard edges.
platform::display::Frame Poster(int w, int h) {
  platform::display::Frame f = picture_test::GradientImage(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = x - w / 2, dy = y - h / 2, r = h / 3;
      if (dx * dx + dy * dy <= r * r) {
        uint8_t* p = f.rgb.data() + (size_t(y) * size_t(w) + size_t(x)) * 3;
        p[0] = 250;
        p[1] = 230;
        p[2] = 20;
      }
    }
  return f;
}

platform::display::Frame TopLeft(const platform::display::Frame& f, int w, int h) {
  platform::display::Frame out{w, h, {}};
  for (int y = 0; y < h && y < f.height; ++y) {
    const auto row = f.rgb.begin() + ptrdiff_t(size_t(y) * size_t(f.width) * 3);
    out.rgb.insert(out.rgb.end(), row, row + ptrdiff_t(w) * 3);
  }
  return out;
}

// Names of the files in a folder.
std::set<std::string> Files(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class PicshowMakePcx : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = picture_test::MakeTempDir("picshow-make-pcx");
    photo_ = dir_ / "poster.png";
    ASSERT_TRUE(platform::display::WritePng(photo_.string(), Poster(300, 200)));
  }
  fs::path dir_;
  fs::path photo_;
};

TEST_F(PicshowMakePcx, EachKindOfPaletteShowsWhatTheConversionChose) {
  const auto photo_bytes = picture_test::ReadBytes(photo_);
  // One type of each palette hardware, each its own PCX variant or palette.
  for (const std::string letter : {"B", "C", "D", "G", "I", "N"}) {
    const kit::DisplayType& type = *kit::FindDisplayType(letter[0] - 'B');
    SCOPED_TRACE(letter);
    const fs::path pcx = dir_ / ("made" + letter + ".pcx");
    Result r = RunWithoutTerminal({"--make-pcx", pcx.string(), photo_.string(), letter}, dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    kit::MadePicture made;
    std::string error;
    ASSERT_TRUE(
        kit::MakePictureOfPhoto(photo_bytes, type, kit::DiffuseByDefault(type), made, &error))
        << error;
    const platform::display::Frame expected = kit::ShownColours(made);
    // The photograph is 3:2: it fills the width of every screen.
    EXPECT_EQ(made.width, type.width);

    const fs::path png = dir_ / ("shown" + letter + ".png");
    r = RunWithoutTerminal({"--png", png.string(), pcx.string(), letter}, dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    platform::display::Frame screen;
    ASSERT_TRUE(platform::display::ReadPng(png.string(), screen));
    EXPECT_EQ(TopLeft(screen, made.width, made.height).rgb, expected.rgb);

    // netpbm reads the same, except the CGA's 320 x 200 palette bytes, which
    // only the viewer reads as the adapter did.
    platform::display::Frame netpbm;
    ASSERT_TRUE(picture_test::NetpbmDecode(pcx, netpbm));
    ASSERT_EQ(netpbm.width, made.width);
    ASSERT_EQ(netpbm.height, made.height);
    if (type.palette != kit::PaletteHardware::kCga4) EXPECT_EQ(netpbm.rgb, expected.rgb);
  }
}

TEST_F(PicshowMakePcx, ACircleStaysACircleOnTheMonitor) {
  // On 320 x 200 a pixel is 5 / 6 as wide as it is high: the circle must be
  // 1.2 times as many pixels wide as high.
  const fs::path pcx = dir_ / "c.pcx";
  const Result r = RunWithoutTerminal({"--make-pcx", pcx.string(), photo_.string(), "J"}, dir_);
  ASSERT_EQ(r.status, 0) << r.err;
  platform::display::Frame f;
  ASSERT_TRUE(picture_test::NetpbmDecode(pcx, f));
  const auto yellow = [&](int x, int y) {
    const uint8_t* p = f.rgb.data() + (size_t(y) * size_t(f.width) + size_t(x)) * 3;
    return p[0] > 200 && p[1] > 180 && p[2] < 80;
  };
  const int cx = f.width / 2, cy = f.height / 2;
  ASSERT_TRUE(yellow(cx, cy));
  int left = cx, right = cx, top = cy, bottom = cy;
  while (left > 0 && yellow(left - 1, cy)) --left;
  while (right + 1 < f.width && yellow(right + 1, cy)) ++right;
  while (top > 0 && yellow(cx, top - 1)) --top;
  while (bottom + 1 < f.height && yellow(cx, bottom + 1)) ++bottom;
  const double ratio = double(right - left + 1) / double(bottom - top + 1);
  EXPECT_NEAR(ratio, 1.2, 0.04);
}

TEST_F(PicshowMakePcx, DiffusionByDefaultOnlyUpToSixteenColours) {
  const auto make = [&](const std::string& letter, const std::vector<std::string>& extra) {
    const fs::path out = dir_ / "d.pcx";
    std::vector<std::string> args = {"--make-pcx", out.string(), photo_.string(), letter};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = RunWithoutTerminal(args, dir_);
    EXPECT_EQ(r.status, 0) << r.err;
    return picture_test::ReadBytes(out);
  };
  // 16 colours (EGA 320 x 200) and 256 (VGA 320 x 200).
  const auto sixteen = make("D", {}), sixteen_on = make("D", {"--dither"}),
             sixteen_off = make("D", {"--dither", "--no-dither"});
  EXPECT_EQ(sixteen, sixteen_on);
  EXPECT_NE(sixteen, sixteen_off);
  const auto many = make("J", {}), many_on = make("J", {"--dither"}),
             many_off = make("J", {"--no-dither"});
  EXPECT_EQ(many, many_off);
  EXPECT_NE(many, many_on);
}

TEST_F(PicshowMakePcx, EveryMessageIsOneLineAndOnlySuccessLeavesAFile) {
  picture_test::WriteBytes(dir_ / "notes.txt", std::vector<uint8_t>{'h', 'i', '\n'});
  // A photograph whose data ends early, and one with bytes out of place
  // between two of its segments (as some cameras write), which viewers show.
  const auto jpeg =
      picture_test::ReadBytes(fs::path(FB_SOURCE_DIR) / "tests/picture/photos/rocket.jpg");
  ASSERT_GT(jpeg.size(), 4000u);
  picture_test::WriteBytes(dir_ / "cut.jpg", std::span(jpeg).first(jpeg.size() / 2));
  const size_t after_first_segment = 4 + (size_t(jpeg[4]) << 8 | jpeg[5]);
  std::vector<uint8_t> stray(jpeg.begin(), jpeg.begin() + ptrdiff_t(after_first_segment));
  stray.insert(stray.end(), {0x12, 0x34});
  stray.insert(stray.end(), jpeg.begin() + ptrdiff_t(after_first_segment), jpeg.end());
  picture_test::WriteBytes(dir_ / "stray.jpg", stray);
  // A picture --png can show.
  const fs::path shown_pcx = dir_ / "shown.pcx";
  ASSERT_EQ(
      RunWithoutTerminal({"--make-pcx", shown_pcx.string(), photo_.string(), "B"}, dir_).status, 0);

  const fs::path out = dir_ / "out.pcx";
  const std::string photo = photo_.string();
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"--make-pcx", out, photo, "A"}, 2, "needs the display type named"},
      {{"--make-pcx", out, photo, "F"}, 2, "no palette"},
      {{"--make-pcx", out, photo, "n"}, 2, "names no display type"},
      // The viewer's own form reads the first character alone; these modes
      // take one letter.
      {{"--make-pcx", out, photo, "NN"}, 2, "one letter, B to W, not 'NN'"},
      {{"--make-pcx", out, photo, "Nope"}, 2, "not 'Nope'"},
      {{"--make-pcx", out, photo, "N5"}, 2, "not 'N5'"},
      {{"--png", (dir_ / "out.png").string(), shown_pcx.string(), "AZ"},
       2,
       "one letter, A to W, not 'AZ'"},
      {{"--png", (dir_ / "out.png").string(), shown_pcx.string(), ""}, 2, "not ''"},
      {{"--make-pcx", out, photo},
       2,
       "--make-pcx takes a picture (PNG, JPEG or PCX) and a display letter (B to W)"},
      {{"--make-pcx"}, 2, "--make-pcx needs the name of the PCX file to write"},
      {{"--make-pcx", out, photo, "N", "--sharpen"}, 2, "unknown option for --make-pcx: --sharpen"},
      // After "--" a flag is an argument.
      {{"--make-pcx", out, "--", "--dither", photo, "N"}, 2, "--make-pcx takes a picture"},
      // --png has no flags: any other long option is an argument.
      {{"--png", (dir_ / "out.png").string(), shown_pcx.string(), "A", "--sharpen"},
       2,
       "--png takes a picture and a display letter (A to W)"},
      {{"--png"}, 2, "--png needs the name of the PNG file to write"},
      {{"--make-pcx", out, (dir_ / "missing.png").string(), "N"}, 1, "No such file"},
      {{"--make-pcx", out, (dir_ / "notes.txt").string(), "N"}, 1, "not a PNG, JPEG or PCX"},
      {{"--make-pcx", out, dir_.string(), "N"}, 1, "Is a directory"},
      {{"--make-pcx", out, (dir_ / "cut.jpg").string(), "N"},
       1,
       "cut.jpg: the photograph is cut short"},
      {{"--make-pcx", photo, photo, "N"}, 1, ""},
      {{"--make-pcx", (dir_ / "no" / "out.pcx").string(), photo, "N"}, 1, "cannot create"},
      // Damage read past: the picture, and a word about it.
      {{"--make-pcx", out, (dir_ / "stray.jpg").string(), "N"},
       0,
       "stray.jpg: read past damaged JPEG data: Corrupt JPEG data: 2 extraneous bytes"},
  };
  const std::set<std::string> before = Files(dir_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const Result r = RunWithoutTerminal(c.args, dir_);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // One line, and for a usage error the hint to --help after it.
    const size_t lines = size_t(std::count(r.err.begin(), r.err.end(), '\n'));
    EXPECT_EQ(lines, c.status == 2 ? 2u : 1u) << r.err;
    std::set<std::string> want = before;
    if (c.status == 0) want.insert("out.pcx");
    EXPECT_EQ(Files(dir_), want);
    fs::remove(out);
  }
}

}  // namespace
