// picshow --thumbnail SIZE PICTURE OUT.png, as a file manager runs it: no
// terminal, and in the sandbox of a thumbnailer (scripts/run-thumbnailer).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "platform/display/png_file.h"
#include "tests/e2e/loaded_libraries.h"
#include "tests/picshow/without_terminal.h"
#include "tests/picture/fixtures.h"

namespace {

namespace fs = std::filesystem;
using picshow_test::Result;
using picshow_test::RunWithoutTerminal;
using picture_test::Frame;
using picture_test::Rgb;

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

Rgb PixelAt(const Frame& f, int x, int y) {
  const size_t i = (size_t(y) * size_t(f.width) + size_t(x)) * 3;
  return {f.rgb[i], f.rgb[i + 1], f.rgb[i + 2]};
}

class PicshowThumbnail : public testing::Test {
 protected:
  void SetUp() override { dir_ = picture_test::MakeTempDir("picshow-thumbnail"); }

  // A PCX of width x height pixels in `colours` distinct colours.
  fs::path Picture(const std::string& name, int width, int height, int colours) {
    const fs::path pcx = picture_test::NetpbmPcx(
        dir_, name,
        picture_test::PatternImage(width, height, picture_test::DistinctColours(colours)),
        colours > 16 ? "-8bit" : "");
    EXPECT_FALSE(pcx.empty());
    return pcx;
  }

  // What --png shows of the picture with letter A.
  Frame Shown(const fs::path& picture) {
    const fs::path png = dir_ / "shown.png";
    const Result r = RunWithoutTerminal({"--png", png.string(), picture.string(), "A"}, dir_);
    EXPECT_EQ(r.status, 0) << r.err;
    Frame f;
    EXPECT_TRUE(platform::display::ReadPng(png, f));
    fs::remove(png);
    return f;
  }

  Frame Thumbnail(const fs::path& picture, int side) {
    const fs::path png = dir_ / "thumbnail.png";
    const Result r =
        RunWithoutTerminal({"--thumbnail", std::to_string(side), picture.string(), png}, dir_);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Frame f;
    EXPECT_TRUE(platform::display::ReadPng(png, f));
    fs::remove(png);
    return f;
  }

  fs::path dir_;
};

// The picture on the display type letter A picks, in the shape that type's
// screen had on a 4:3 monitor, cut to the picture, larger side SIZE.
TEST_F(PicshowThumbnail, SizeIsThePictureOnAFourByThreeMonitor) {
  struct Case {
    int width, height, colours, side;
    int want_width, want_height;
  };
  const Case cases[] = {
      {320, 200, 16, 256, 256, 192},  // EGA 320x200: 4:3
      {640, 200, 16, 256, 256, 192},  // EGA 640x200: pixels twice as high as wide
      {640, 350, 16, 128, 128, 96},   // EGA 640x350
      {320, 200, 16, 1024, 1024, 768},
      {100, 60, 4, 128, 128, 92},     // a part of the CGA screen: cut to it
      {80, 100, 2, 64, 43, 64},       // CGA 320x200: taller than wide
      {1000, 600, 4, 256, 256, 154},  // no type holds it: whole, square pixels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.side);
    const Frame t = Thumbnail(Picture("p", c.width, c.height, c.colours), c.side);
    EXPECT_EQ(t.width, c.want_width);
    EXPECT_EQ(t.height, c.want_height);
  }
}

// Square pixels at their own size: exactly what the viewer shows.
TEST_F(PicshowThumbnail, AtItsOwnSizeIsWhatTheViewerShows) {
  const fs::path picture = Picture("vga", 640, 480, 16);
  const Frame shown = Shown(picture);
  const Frame t = Thumbnail(picture, 640);
  EXPECT_EQ(t.width, 640);
  EXPECT_EQ(t.height, 480);
  EXPECT_TRUE(t.rgb == shown.rgb);
}

// Shrinking averages: one-pixel stripes of black and white become grey, where
// picking pixels would keep black or white.
TEST_F(PicshowThumbnail, ShrinkingAveragesThePixels) {
  Frame stripes{640, 480, std::vector<uint8_t>(640 * 480 * 3, 0)};
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if ((x + y) % 2 == 1) std::fill_n(stripes.rgb.begin() + (y * 640 + x) * 3, 3, 255);
  const fs::path picture = picture_test::NetpbmPcx(dir_, "stripes", stripes, "");
  ASSERT_FALSE(picture.empty());
  const Frame t = Thumbnail(picture, 320);
  ASSERT_EQ(t.width, 320);
  const auto [low, high] = std::minmax_element(t.rgb.begin(), t.rgb.end());
  EXPECT_GE(*low, 126);
  EXPECT_LE(*high, 129);
}

// Growing keeps the pixels sharp: only colours the viewer shows, no blends;
// and the corners are the picture's corners.
TEST_F(PicshowThumbnail, GrowingRepeatsPixels) {
  const fs::path picture = Picture("small", 8, 4, 4);
  const Frame shown = Shown(picture);
  const Frame t = Thumbnail(picture, 64);
  ASSERT_EQ(t.width, 64);
  ASSERT_EQ(t.height, 38);
  std::set<std::vector<uint8_t>> colours;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const Rgb c = PixelAt(shown, x, y);
      colours.insert({c.r, c.g, c.b});
    }
  for (size_t i = 0; i < t.rgb.size(); i += 3) {
    ASSERT_TRUE(colours.contains({t.rgb[i], t.rgb[i + 1], t.rgb[i + 2]})) << "pixel " << i / 3;
  }
  EXPECT_EQ(PixelAt(t, 0, 0), PixelAt(shown, 0, 0));
  EXPECT_EQ(PixelAt(t, 63, 37), PixelAt(shown, 7, 3));
}

TEST_F(PicshowThumbnail, EveryFailureIsOneLineAndNoFile) {
  const fs::path good = Picture("good", 320, 200, 16);
  const auto bytes = picture_test::ReadBytes(good);
  picture_test::WriteBytes(dir_ / "cut.pcx",
                           std::vector<uint8_t>(bytes.begin(), bytes.begin() + 400));
  std::vector<uint8_t> not_pcx(bytes);
  not_pcx[0] = 'P';
  picture_test::WriteBytes(dir_ / "text.pcx", not_pcx);
  std::vector<uint8_t> sizes(bytes);
  sizes[66] = 1;  // bytes per line too few for the width
  sizes[67] = 0;
  picture_test::WriteBytes(dir_ / "sizes.pcx", sizes);
  picture_test::WriteBytes(dir_ / "empty.pcx", {});
  // Cut inside the 128-byte header: once the first three bytes say PCX, the
  // file is a picture cut short; before them nothing says what it was.
  for (const size_t length : {2, 3, 64, 127}) {
    picture_test::WriteBytes(dir_ / ("head" + std::to_string(length) + ".pcx"),
                             std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
  }
  fs::create_directory(dir_ / "folder.pcx");
  fs::create_directory(dir_ / "folder.png");

  struct Case {
    std::string picture, out, says;
  };
  const Case cases[] = {
      {"missing.pcx", "out.png", "picshow: missing.pcx: not found"},
      {"text.pcx", "out.png", "picshow: text.pcx: not a PCX file"},
      {"empty.pcx", "out.png", "picshow: empty.pcx: not a PCX file"},
      {"head2.pcx", "out.png", "picshow: head2.pcx: not a PCX file"},
      {"head3.pcx", "out.png", "picshow: head3.pcx: cut short: the file ends inside its header"},
      {"head64.pcx", "out.png", "picshow: head64.pcx: cut short: the file ends inside its header"},
      {"head127.pcx", "out.png",
       "picshow: head127.pcx: cut short: the file ends inside its header"},
      {"cut.pcx", "out.png", "picshow: cut.pcx: damaged: the picture data ends early"},
      {"sizes.pcx", "out.png", "picshow: sizes.pcx: damaged: the sizes in its header contradict"},
      {"good.pcx", "no-such-folder/out.png", "picshow: cannot write no-such-folder/out.png: "},
      {".", "out.png", "picshow: .: is a directory"},
      {"folder.pcx", "out.png", "picshow: folder.pcx: is a directory"},
      {"good.pcx", "folder.png", "picshow: cannot write folder.png: folder.png is a directory"},
      // Never the picture itself, under any name.
      {"good.pcx", "good.pcx", "picshow: the output good.pcx is the input good.pcx"},
      {"good.pcx", "link.png", "picshow: the output link.png is the input good.pcx"},
  };
  fs::create_symlink("good.pcx", dir_ / "link.png");
  const std::set<std::string> before = Listing(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    const Result r = RunWithoutTerminal({"--thumbnail", "256", c.picture, c.out}, dir_);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(Listing(dir_), before);
    EXPECT_EQ(picture_test::ReadBytes(good), bytes);
  }
}

TEST_F(PicshowThumbnail, UsageErrors) {
  const fs::path good = Picture("good", 32, 20, 4);
  const std::vector<std::vector<std::string>> cases = {
      {"--thumbnail"},
      {"--thumbnail", "256", "good.pcx"},
      {"--thumbnail", "256", "good.pcx", "out.png", "more"},
      {"--thumbnail", "0", "good.pcx", "out.png"},
      {"--thumbnail", "-5", "good.pcx", "out.png"},
      {"--thumbnail", "4097", "good.pcx", "out.png"},
      {"--thumbnail", "12x", "good.pcx", "out.png"},
      {"--thumbnail=", "good.pcx", "out.png"},
      {"--thumbnail", "256", "--quick", "good.pcx", "out.png"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Result r = RunWithoutTerminal(args, dir_);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("Try 'picshow --help'."), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "out.png"));
  }
  const Result r = RunWithoutTerminal({"--thumbnail=48", "good.pcx", "out.png"}, dir_);
  EXPECT_EQ(r.status, 0) << r.err;
}

// The thumbnail replaces whatever has its name; a link there is replaced, not
// written through, so a planted link cannot aim the write at another file.
TEST_F(PicshowThumbnail, LinkAtTheOutputIsReplacedNotFollowed) {
  Picture("good", 64, 40, 4);
  const std::vector<uint8_t> kept = {'k', 'e', 'e', 'p'};
  picture_test::WriteBytes(dir_ / "victim", kept);
  fs::create_symlink(dir_ / "victim", dir_ / "out.png");
  const Result r = RunWithoutTerminal({"--thumbnail", "32", "good.pcx", "out.png"}, dir_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::is_symlink(dir_ / "out.png"));
  EXPECT_EQ(picture_test::ReadBytes(dir_ / "victim"), kept);
  Frame f;
  EXPECT_TRUE(platform::display::ReadPng(dir_ / "out.png", f));
}

// As GNOME's file manager runs the installed thumbnailer entry: only /usr, no
// home, network, display or terminal, the output folder at /tmp.
class PicshowThumbnailer : public PicshowThumbnail {
 protected:
  void SetUp() override {
    PicshowThumbnail::SetUp();
    const Result check = picshow_test::RunProgram({kRunner, "--check"}, dir_);
    if (check.status != 0) {
      GTEST_SKIP() << "bubblewrap cannot start a sandbox on this machine: " << check.err;
    }
    out_dir_ = dir_ / "out";
    fs::create_directory(out_dir_);
  }

  Result RunSandboxed(const fs::path& picture, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {kRunner, "--program", FB_PICSHOW_BINARY};
    for (const std::string& e : env) {
      argv.push_back("--env");
      argv.push_back(e);
    }
    argv.insert(argv.end(), {FB_PICSHOW_THUMBNAILER, "256", picture.string(),
                             (out_dir_ / "thumb.png").string()});
    return picshow_test::RunProgram(argv, dir_);
  }

  static constexpr const char* kRunner = FB_SOURCE_DIR "/scripts/run-thumbnailer";
  fs::path out_dir_;
};

TEST_F(PicshowThumbnailer, WritesTheThumbnailAndNothingElse) {
  const fs::path picture = Picture("scene", 320, 200, 16);
  const Result r = RunSandboxed(picture);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Listing(out_dir_), std::set<std::string>{"thumb.png"});
  Frame f;
  ASSERT_TRUE(platform::display::ReadPng(out_dir_ / "thumb.png", f));
  EXPECT_EQ(f.width, 256);
  EXPECT_EQ(f.height, 192);
}

TEST_F(PicshowThumbnailer, DamagedPictureIsOneLineAndNoFile) {
  const auto bytes = picture_test::ReadBytes(Picture("scene", 320, 200, 16));
  picture_test::WriteBytes(dir_ / "cut.pcx",
                           std::vector<uint8_t>(bytes.begin(), bytes.begin() + 300));
  const Result r = RunSandboxed(dir_ / "cut.pcx");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("damaged: the picture data ends early"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(Listing(out_dir_).empty());
}

// No window, terminal-graphics or other backend library is loaded: only the
// C and C++ runtime and the PNG library with its zlib.
TEST_F(PicshowThumbnailer, LoadsOnlyThePngLibrary) {
  const Result r = RunSandboxed(Picture("scene", 320, 200, 16), {"LD_DEBUG=libs"});
  EXPECT_EQ(r.status, 0) << r.err;
  e2e::ExpectOnlyRuntimeAndPng(r.err);
}

}  // namespace
