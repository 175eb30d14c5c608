// Where the graphics screen is shown: a window on a private X server, whose
// screenshot must equal the screen, with the keys typed into it reaching the
// BIOS keyboard; and the terminal's image and character-cell forms.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <map>

#include "picture/display_types.h"
#include "platform/display/sdl_keys.h"
#include "platform/display/sdl_window.h"
#include "platform/display/sixel_encoder.h"
#include "platform/display/terminal_picture.h"
#include "platform/machine.h"
#include "platform/sim/sim.h"
#include "tests/picture/fixtures.h"
#include "tests/picture/xvfb.h"

namespace platform::display {
namespace {

using picture_test::Frame;

Rgb PixelAt(const Frame& f, int x, int y) {
  const size_t i = (size_t(y) * size_t(f.width) + size_t(x)) * 3;
  return {f.rgb[i], f.rgb[i + 1], f.rgb[i + 2]};
}

TEST(WindowGeometry, FourByThreeWithWholeScaleFactors) {
  struct Case {
    int w, h, desktop_w, desktop_h, want_w, want_h;
  };
  const Case cases[] = {
      {320, 200, 1024, 768, 640, 480},   {640, 480, 1024, 768, 640, 480},
      {640, 350, 1920, 1080, 1280, 960}, {720, 348, 1024, 768, 720, 540},
      {800, 600, 1024, 768, 800, 600},   {320, 200, 0, 0, 320, 240},
      {800, 600, 640, 480, 800, 600},
  };
  for (const Case& c : cases) {
    const WindowSize s = InitialWindowSize(c.w, c.h, c.desktop_w, c.desktop_h);
    EXPECT_EQ(s.width, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.want_h) << c.w << "x" << c.h;
  }
  const Placement wide = PlaceInWindow(1000, 480);
  EXPECT_EQ(wide.width, 640);
  EXPECT_EQ(wide.x, 180);
  const Placement tall = PlaceInWindow(640, 700);
  EXPECT_EQ(tall.height, 480);
  EXPECT_EQ(tall.y, 110);
}

TEST(SdlKeys, PressesAsTheBiosGaveThem) {
  struct Case {
    SDL_Scancode scan;
    SDL_Keycode sym;
    uint16_t mod;
    int ch, bios_scan;  // -1: the key's text arrives separately
  };
  const Case cases[] = {
      {SDL_SCANCODE_F1, SDLK_F1, 0, 0, 0x3B},
      {SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT, 0, 0x54},
      {SDL_SCANCODE_F10, SDLK_F10, KMOD_LALT, 0, 0x71},
      {SDL_SCANCODE_F12, SDLK_F12, 0, 0, 0x86},
      {SDL_SCANCODE_UP, SDLK_UP, 0, 0, 0x48},
      {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_LCTRL, 0, 0x76},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_RCTRL, 0, 0x73},
      {SDL_SCANCODE_KP_8, SDLK_KP_8, 0, 0, 0x48},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 13, 0x1C},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, 10, 0x1C},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 27, 0x01},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, 8, 0x0E},
      {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, 0, 0x0F},
      {SDL_SCANCODE_X, SDLK_x, KMOD_LALT, 0, 0x2D},
      {SDL_SCANCODE_1, SDLK_1, KMOD_LALT, 0, 0x78},
      {SDL_SCANCODE_Y, SDLK_y, KMOD_LCTRL, 25, 0x15},
      {SDL_SCANCODE_A, SDLK_a, 0, -1, 0},
      {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, -1, 0},
  };
  for (const Case& c : cases) {
    SDL_Keysym key{};
    key.scancode = c.scan;
    key.sym = c.sym;
    key.mod = c.mod;
    const auto bios = BiosKeyForPress(key);
    if (c.ch < 0) {
      EXPECT_FALSE(bios.has_value()) << SDL_GetScancodeName(c.scan);
      continue;
    }
    ASSERT_TRUE(bios.has_value()) << SDL_GetScancodeName(c.scan);
    EXPECT_EQ(bios->ch, c.ch) << SDL_GetScancodeName(c.scan);
    EXPECT_EQ(bios->scan, c.bios_scan) << SDL_GetScancodeName(c.scan);
  }
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_A), 0x1E);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_SPACE), 0x39);
}

// One X server for the suite: a program keeps its display connection for
// its whole run, as picshow does.
class WindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (picture_test::Xvfb::Installed()) x_ = new picture_test::Xvfb();
  }
  static void TearDownTestSuite() {
    delete x_;
    x_ = nullptr;
  }

  void SetUp() override {
    if (!x_) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(x_->Running());
    setenv("DISPLAY", x_->Display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    sim::SimMachine::Install();
    output_ = MakeWindowOutput();
    ASSERT_NE(output_, nullptr) << "no window on " << x_->Display();
  }
  void TearDown() override { output_.reset(); }

  // The window is centred on the 1024 x 768 screen.
  Frame WindowPart(const Frame& screen, int w, int h) {
    Frame out{w, h, {}};
    const int x0 = (screen.width - w) / 2, y0 = (screen.height - h) / 2;
    for (int y = 0; y < h; ++y) {
      const auto* row = &screen.rgb[(size_t(y0 + y) * size_t(screen.width) + size_t(x0)) * 3];
      out.rgb.insert(out.rgb.end(), row, row + size_t(w) * 3);
    }
    return out;
  }

  static picture_test::Xvfb* x_;
  std::unique_ptr<GraphicsOutput> output_;
};

picture_test::Xvfb* WindowTest::x_ = nullptr;

TEST_F(WindowTest, ScreenshotEqualsTheScreenPixelForPixel) {
  const picture::DisplayType& vga =
      *picture::FindDisplayType(12);  // 640 x 480: one window pixel each
  const Frame frame = picture_test::PatternImage(640, 480, picture_test::DistinctColours(256));
  output_->Open(ScreenOf(vga));
  output_->Show(frame);
  keyboard().WaitForInput(50);
  Frame screen;
  ASSERT_TRUE(x_->Screenshot(screen));
  ASSERT_EQ(screen.width, 1024);
  EXPECT_EQ(WindowPart(screen, 640, 480).rgb, frame.rgb);
  output_->Close();
  keyboard().WaitForInput(50);
  EXPECT_FALSE(x_->WindowShown());
}

TEST_F(WindowTest, LowResolutionIsScaledToFourByThreeWithSharpPixels) {
  const picture::DisplayType& cga =
      *picture::FindDisplayType(0);  // 320 x 200 in a 640 x 480 window
  const std::vector<Rgb> colours = {{0, 0, 0}, {85, 255, 255}, {255, 85, 255}, {255, 255, 255}};
  const Frame frame = picture_test::PatternImage(320, 200, colours);
  output_->Open(ScreenOf(cga));
  output_->Show(frame);
  keyboard().WaitForInput(50);
  Frame screen;
  ASSERT_TRUE(x_->Screenshot(screen));
  const Frame window = WindowPart(screen, 640, 480);
  // Each picture pixel is a block of 2 x 2.4 window pixels; its middle shows
  // the pixel's own colour, never a blend.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(PixelAt(window, x * 2 + 1, int((y + 0.5) * 2.4)), PixelAt(frame, x, y))
          << x << "," << y;
    }
  }
}

TEST_F(WindowTest, KeysTypedIntoTheWindowReachTheKeyboard) {
  output_->Open(ScreenOf(*picture::FindDisplayType(7)));
  keyboard().WaitForInput(50);
  struct Case {
    unsigned long keysym;
    BiosKey want;
  };
  for (const Case& c : {Case{XK_F1, {0, 0x3B}}, Case{XK_a, {'a', 0x1E}},
                        Case{XK_Return, {13, 0x1C}}, Case{XK_Down, {0, 0x50}}}) {
    ASSERT_TRUE(x_->TypeIntoWindow(c.keysym));
    for (int i = 0; i < 100 && !keyboard().KeyWaiting(); ++i) keyboard().WaitForInput(20);
    ASSERT_TRUE(keyboard().KeyWaiting()) << c.keysym;
    const BiosKey got = keyboard().ReadKey();
    EXPECT_EQ(got.ch, c.want.ch) << c.keysym;
    EXPECT_EQ(got.scan, c.want.scan) << c.keysym;
  }
  // Closing the window answers like Esc.
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&close);
  keyboard().WaitForInput(20);
  ASSERT_TRUE(keyboard().KeyWaiting());
  EXPECT_EQ(keyboard().ReadKey().ch, 27);
}

TEST(TerminalPicture, CharacterCellsRowByRow) {
  const Frame frame = picture_test::PatternImage(320, 200, picture_test::DistinctColours(16));
  const std::string out =
      RenderFrameForTerminal(frame, TerminalPictureMode::kSymbols, 80, 25, 10, 20, true);
  // 4:3 in 80 x 24 cells of 10 x 20 pixels: 64 columns by 24 rows.
  for (int row = 1; row <= 24; ++row) {
    EXPECT_NE(out.find("\x1b[" + std::to_string(row) + ";1H"), std::string::npos) << row;
  }
  EXPECT_EQ(out.find("\x1b[25;1H"), std::string::npos) << "the last row stays free";
  EXPECT_NE(out.find("\x1b[38;2;"), std::string::npos) << "true-colour cells";
  EXPECT_EQ(out.find('\n'), std::string::npos);
}

TEST(TerminalPicture, SixelAndKittyImages) {
  const Frame frame = picture_test::PatternImage(64, 48, picture_test::DistinctColours(4));
  const std::string sixels =
      RenderFrameForTerminal(frame, TerminalPictureMode::kSixels, 80, 25, 10, 20, true);
  EXPECT_NE(sixels.find("\x1bP"), std::string::npos);
  EXPECT_NE(sixels.find('#'), std::string::npos) << "sixel colour registers";
  const std::string kitty =
      RenderFrameForTerminal(frame, TerminalPictureMode::kKitty, 80, 25, 10, 20, true);
  EXPECT_NE(kitty.find("\x1b_G"), std::string::npos);
}

// Reads a sixel string back into pixels, each the percent values of its
// colour register, as a terminal would draw it (nothing drawn stays -1).
struct SixelImage {
  int width = 0, height = 0;
  std::vector<std::array<int, 3>> pixels;
};

SixelImage DecodeSixels(const std::string& s) {
  SixelImage image;
  size_t i = s.find('q');
  EXPECT_EQ(s.compare(i + 1, 5, "\"1;1;"), 0) << "raster attributes";
  i += 6;
  auto number = [&] {
    int n = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
      n = n * 10 + (s[i++] - '0');
    return n;
  };
  image.width = number();
  ++i;
  image.height = number();
  image.pixels.assign(size_t(image.width) * size_t(image.height), {-1, -1, -1});
  std::map<int, std::array<int, 3>> registers;
  std::array<int, 3> colour{-1, -1, -1};
  int x = 0, top = 0;
  while (i < s.size() && s[i] != '\x1b') {
    const char c = s[i++];
    int repeat = 1;
    char sixel = c;
    if (c == '#') {
      const int n = number();
      if (i < s.size() && s[i] == ';') {
        ++i;
        EXPECT_EQ(number(), 2) << "RGB colour space";
        std::array<int, 3> rgb{};
        for (int& v : rgb) {
          ++i;
          v = number();
        }
        registers[n] = rgb;
      } else {
        EXPECT_TRUE(registers.count(n)) << "register " << n << " defined before use";
        colour = registers[n];
      }
      continue;
    }
    if (c == '$') {
      x = 0;
      continue;
    }
    if (c == '-') {
      x = 0;
      top += 6;
      continue;
    }
    if (c == '!') {
      repeat = number();
      sixel = s[i++];
    }
    EXPECT_TRUE(sixel >= 63 && sixel <= 126) << int(sixel);
    for (int k = 0; k < repeat; ++k, ++x) {
      for (int bit = 0; bit < 6; ++bit) {
        if (((sixel - 63) >> bit & 1) == 0) continue;
        const int y = top + bit;
        EXPECT_TRUE(x < image.width && y < image.height) << x << "," << y;
        if (x < image.width && y < image.height) {
          image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = colour;
        }
      }
    }
  }
  EXPECT_EQ(s.substr(i), "\x1b\\") << "ends with the string terminator";
  return image;
}

TEST(SixelEncoder, EveryPixelInItsOwnColourStretchedToTheSize) {
  // 7 x 5 stretched to 16 x 13: uneven steps, and a last band of one row.
  for (const int colours : {1, 4, 256}) {
    SCOPED_TRACE(colours);
    const Frame frame = picture_test::PatternImage(7, 5, picture_test::DistinctColours(colours));
    const auto sixels = EncodeSixels(frame, 16, 13);
    ASSERT_TRUE(sixels.has_value());
    const SixelImage image = DecodeSixels(*sixels);
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 13);
    for (int y = 0; y < 13; ++y) {
      for (int x = 0; x < 16; ++x) {
        const uint8_t* rgb = &frame.rgb[size_t((y * 5 / 13) * 7 + x * 7 / 16) * 3];
        const std::array<int, 3> want{(rgb[0] * 100 + 127) / 255, (rgb[1] * 100 + 127) / 255,
                                      (rgb[2] * 100 + 127) / 255};
        ASSERT_EQ(image.pixels[size_t(y * 16 + x)], want) << x << "," << y;
      }
    }
  }
}

TEST(SixelEncoder, MoreColoursThanRegistersAreLeftToTheLibrary) {
  Frame frame;
  frame.width = 257;
  frame.height = 1;
  for (int i = 0; i < 257; ++i) frame.rgb.insert(frame.rgb.end(), {uint8_t(i), uint8_t(i >> 8), 9});
  EXPECT_FALSE(EncodeSixels(frame, 257, 1).has_value());
  frame.width = 256;
  frame.rgb.resize(256 * 3);
  EXPECT_TRUE(EncodeSixels(frame, 256, 1).has_value());
}

TEST(TerminalPicture, DetectsWhatTheTerminalShows) {
  struct Case {
    const char* term;
    const char* extra;
    TerminalPictureMode mode;
  };
  for (const Case& c : {Case{"xterm-kitty", "", TerminalPictureMode::kKitty},
                        Case{"foot", "", TerminalPictureMode::kSixels},
                        Case{"mlterm", "", TerminalPictureMode::kSixels},
                        Case{"xterm-256color", "", TerminalPictureMode::kSymbols},
                        Case{"linux", "", TerminalPictureMode::kSymbols}}) {
    std::string term = std::string("TERM=") + c.term;
    char* env[] = {term.data(), nullptr};
    EXPECT_EQ(DetectTerminalPictureMode(env), c.mode) << c.term;
  }
}

}  // namespace
}  // namespace platform::display
