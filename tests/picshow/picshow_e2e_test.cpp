// The real picshow in a real terminal (a pty read by libvterm) and, with a
// display server, in a real window on a private X server.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "picture/colour.h"
#include "platform/display/png_file.h"
#include "tests/e2e/outdated_library.h"
#include "tests/e2e/terminal_harness.h"
#include "tests/picture/fixtures.h"
#include "tests/picture/xvfb.h"

namespace {

namespace fs = std::filesystem;
using picture_test::Frame;
using platform::display::Rgb;

constexpr int kSlowMs = 20000;  // sanitizer builds start slowly

// Colours a VGA DAC shows exactly, so that the screen equals the picture.
std::vector<Rgb> DacColours(int n) {
  std::vector<Rgb> out;
  for (const Rgb& c : picture_test::DistinctColours(n, 11)) {
    using picture::DacTo8;
    out.push_back({DacTo8(c.r >> 2), DacTo8(c.g >> 2), DacTo8(c.b >> 2)});
  }
  return out;
}

int NonBlankCells(const e2e::Terminal& t) {
  int n = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const e2e::Cell c = t.CellAt(col, row);
      n += c.ch != U' ' || c.bg != -1;
    }
  }
  return n;
}

// Keys typed while the picture is still being drawn are flushed away: the
// key is typed again until picshow ends, as an impatient user would.
bool TypeKeyUntilItEnds(e2e::Terminal& t) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlowMs);
  while (std::chrono::steady_clock::now() < deadline) {
    t.Send("x");
    if (t.WaitExit(250)) return true;
  }
  return false;
}

class PicshowE2E : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = picture_test::MakeTempDir("picshow-e2e");
    image_ = picture_test::PatternImage(640, 480, DacColours(200));
    picture_ = picture_test::NetpbmPcx(dir_, "scene", image_, "");
    ASSERT_FALSE(picture_.empty());
  }

  e2e::StartOptions Options(std::vector<std::string> args, std::vector<std::string> env = {}) {
    e2e::StartOptions o;
    o.args = std::move(args);
    o.env = {"DISPLAY", "WAYLAND_DISPLAY", "FB_PICTURE_OUTPUT", "FB_PICTURE_CAPTURE"};
    o.env.insert(o.env.end(), env.begin(), env.end());
    o.cwd = dir_.string();
    return o;
  }

  fs::path dir_;
  Frame image_;
  fs::path picture_;
};

TEST_F(PicshowE2E, TerminalShowsThePictureAndTextModeComesBackAfterAKey) {
  e2e::Terminal t;
  const fs::path capture = dir_ / "shown.png";
  ASSERT_TRUE(t.Start(FB_PICSHOW_BINARY, Options({picture_.string(), "N"},
                                                 {"FB_PICTURE_CAPTURE=" + capture.string()})));
  // Character cells cover most of the screen.
  ASSERT_TRUE(t.WaitFor([&] { return NonBlankCells(t) > 1000; }, kSlowMs)) << t.ScreenText();
  EXPECT_TRUE(t.AltScreen());
  t.WaitQuiet(300, kSlowMs);
  EXPECT_GT(NonBlankCells(t), 1000) << "the picture stays while picshow waits for the key";
  Frame shown;
  ASSERT_TRUE(platform::display::ReadPng(capture.string(), shown));
  EXPECT_EQ(shown.rgb, image_.rgb) << "the emulated screen holds the picture";

  ASSERT_TRUE(TypeKeyUntilItEnds(t));
  EXPECT_EQ(t.ExitCode(), 0);
  EXPECT_FALSE(t.AltScreen()) << "the terminal is given back";
}

// Libraries older than picshow needs, each lacking one function it calls: a
// line for each naming library and function, readable once the terminal is
// given back, and the picture still shown, in the terminal rather than a
// window, in plain half-block cells rather than the graphics library's.
TEST_F(PicshowE2E, OlderLibrariesAreALineEachAndThePictureIsStillShown) {
  const fs::path libraries = dir_ / "libraries";
  fs::create_directory(libraries);
  const std::pair<std::string, std::string> lacking[] = {
      {"libSDL2-2.0.so.0", "SDL_GetScancodeName"}, {"libchafa.so.0", "chafa_term_info_have_seq"}};
  for (const auto& [library, function] : lacking) {
    std::string error;
    ASSERT_TRUE(e2e::WriteLibraryLacking(library, function, libraries, &error)) << error;
  }
  e2e::Terminal t;
  // A display server named: a window is tried first.
  ASSERT_TRUE(t.Start(
      FB_PICSHOW_BINARY,
      Options({picture_.string(), "I"}, {"DISPLAY=:97", "LD_LIBRARY_PATH=" + libraries.string()})));
  const auto half_blocks = [&] {
    int n = 0;
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) n += t.CellAt(col, row).ch == U'\u2580';
    }
    return n;
  };
  ASSERT_TRUE(t.WaitFor([&] { return half_blocks() > 1000; }, kSlowMs)) << t.ScreenText();
  ASSERT_TRUE(TypeKeyUntilItEnds(t));
  EXPECT_EQ(t.ExitCode(), 0);
  const std::string& out = t.Output();
  const size_t given_back = out.rfind("\x1b[?1049l");
  ASSERT_NE(given_back, std::string::npos);
  for (const auto& [library, function] : lacking) {
    const std::string line = "picshow: " + library + " lacks " + function;
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << t.ScreenText();
    EXPECT_GT(at, given_back) << "said after the terminal is given back";
    EXPECT_EQ(out.find(line, at + 1), std::string::npos) << "said once";
  }
}

// What erases a terminal's screen or part of it: the whole screen, from the
// cursor on, or the line.
bool HasErase(std::string_view bytes) {
  for (std::string_view erase : {"\x1b[2J", "\x1b[J", "\x1b[0J", "\x1b[K", "\x1b[2K"}) {
    if (bytes.find(erase) != std::string_view::npos) return true;
  }
  return false;
}

// Every terminal output keeps its picture until the key: character cells as
// the terminal shows them, and image bytes that nothing erases afterwards.
TEST_F(PicshowE2E, PictureStaysInTheTerminalUntilTheKey) {
  for (const char* output : {"symbols", "terminal"}) {
    SCOPED_TRACE(output);
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(FB_PICSHOW_BINARY, Options({picture_.string(), "I"},
                                                   {std::string("FB_PICTURE_OUTPUT=") + output})));
    ASSERT_TRUE(t.WaitFor([&] { return NonBlankCells(t) > 1000; }, kSlowMs)) << t.ScreenText();
    t.WaitQuiet(300, kSlowMs);
    EXPECT_GT(NonBlankCells(t), 1000) << t.ScreenText();
    ASSERT_TRUE(TypeKeyUntilItEnds(t));
    EXPECT_EQ(NonBlankCells(t), 0) << "text mode, cleared, after the key";
  }
}

// Terminals that show images get one, drawn last and left alone until the
// key; kitty's is deleted again with the graphics.
TEST_F(PicshowE2E, TerminalImagesWhereTheTerminalShowsThem) {
  struct Case {
    const char* output;
    const char* image_start;
    const char* after_key;
  };
  for (const Case& c : {Case{"sixels", "\x1bP", ""}, Case{"kitty", "\x1b_G", "\x1b_Ga=d\x1b\\"}}) {
    SCOPED_TRACE(c.output);
    e2e::Terminal t;
    ASSERT_TRUE(
        t.Start(FB_PICSHOW_BINARY,
                Options({picture_.string(), "I"}, {std::string("FB_PICTURE_OUTPUT=") + c.output})));
    ASSERT_TRUE(
        t.WaitFor([&] { return t.Output().find(c.image_start) != std::string::npos; }, kSlowMs));
    t.WaitQuiet(300, kSlowMs);
    const size_t before_key = t.Output().size();
    const std::string_view shown(t.Output());
    const size_t image = shown.rfind(c.image_start);
    ASSERT_NE(image, std::string_view::npos);
    EXPECT_LT(shown.rfind("\x1b[2J"), image) << "the screen was cleared before the image";
    EXPECT_FALSE(HasErase(shown.substr(image))) << "nothing erases the image before the key";
    ASSERT_TRUE(TypeKeyUntilItEnds(t));
    EXPECT_EQ(t.ExitCode(), 0);
    EXPECT_NE(t.Output().find(c.after_key, before_key), std::string::npos);
  }
}

// A setting picshow cannot follow is said in one line on standard error
// before the screen is taken, and the picture is shown in the terminal anyway.
TEST_F(PicshowE2E, SettingsItCannotFollowAreSaidAndThePictureStillShows) {
  const std::string accepted =
      " is not known; the accepted values are window, terminal, sixels, kitty, symbols or none "
      "(going on as automatic)";
  for (const std::string value : {"sixel", "bogus", "window"}) {
    SCOPED_TRACE(value);
    const std::string said =
        value == "window"
            ? "picshow: FB_PICTURE_OUTPUT=window: no window can be opened without a display "
              "server (DISPLAY and WAYLAND_DISPLAY are unset); the picture is shown in the "
              "terminal"
            : "picshow: FB_PICTURE_OUTPUT=" + value + accepted;
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(FB_PICSHOW_BINARY,
                        Options({picture_.string(), "I"}, {"FB_PICTURE_OUTPUT=" + value})));
    ASSERT_TRUE(t.WaitFor([&] { return NonBlankCells(t) > 1000; }, kSlowMs)) << t.ScreenText();
    t.WaitQuiet(300, kSlowMs);
    EXPECT_GT(NonBlankCells(t), 1000) << "the picture is shown in the terminal";
    const std::string& bytes = t.Output();
    EXPECT_EQ(bytes.substr(0, bytes.find("\x1b[?1049h")), said + "\r\n")
        << "one line, before the screen is taken";
    ASSERT_TRUE(TypeKeyUntilItEnds(t));
    EXPECT_TRUE(t.ScreenContains(said.substr(0, 60))) << "readable once the terminal is back";
  }
  // An accepted value says nothing.
  e2e::Terminal t;
  ASSERT_TRUE(
      t.Start(FB_PICSHOW_BINARY, Options({picture_.string(), "I"}, {"FB_PICTURE_OUTPUT=symbols"})));
  ASSERT_TRUE(t.WaitFor([&] { return NonBlankCells(t) > 1000; }, kSlowMs));
  EXPECT_EQ(t.Output().find("\x1b[?1049h"), 0u);
  t.WaitQuiet(300, kSlowMs);
  ASSERT_TRUE(TypeKeyUntilItEnds(t));
}

TEST_F(PicshowE2E, TerminalErrorMessageAndUsageLine) {
  {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(FB_PICSHOW_BINARY, Options({picture_.string(), "F"})));
    ASSERT_TRUE(t.WaitForText("Error displaying picture", kSlowMs)) << t.ScreenText();
    EXPECT_EQ(t.RowText(1), "Error displaying picture");
    EXPECT_EQ(t.RowText(2), "") << "the text screen holds the message alone";
    t.Send(std::string(e2e::keys::kEnter));
    ASSERT_TRUE(t.WaitExit(kSlowMs));
    EXPECT_EQ(t.ExitCode(), 0);
    // Once the terminal is back, the reason follows in one line.
    EXPECT_TRUE(
        t.ScreenContains("picshow: display type EGA 640x350x2 has two fixed colours and "
                         "no palette"))
        << t.ScreenText();
  }
  {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(FB_PICSHOW_BINARY, Options({picture_.string()})));
    ASSERT_TRUE(t.WaitExit(kSlowMs));
    EXPECT_EQ(t.ExitCode(), 0);
    EXPECT_TRUE(t.ScreenContains("Enter MOVIE to begin Flickbinder")) << "readable after the end";
  }
}

class PicshowWindowE2E : public PicshowE2E {
 protected:
  void SetUp() override {
    if (!picture_test::Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    PicshowE2E::SetUp();
    x_ = std::make_unique<picture_test::Xvfb>();
    ASSERT_TRUE(x_->Running());
  }

  // Types KEYSYM into the window until ended(ms), waiting up to ms, says
  // picshow is gone: a key typed while the picture is still being written out
  // is flushed away, and a user would type it again.
  bool TypeIntoWindowUntil(unsigned long keysym, const std::function<bool(int)>& ended) {
    if (!x_->TypeIntoWindow(keysym)) return false;
    for (int waited = 0; waited < kSlowMs; waited += 250) {
      if (ended(250)) return true;
      x_->TypeIntoWindow(keysym);
    }
    return false;
  }

  // Runs picshow with no terminal on a thread of its own; Ended(ms) waits up
  // to ms for its end, Result() for all of it.
  class DetachedRun {
   public:
    explicit DetachedRun(const e2e::StartOptions& o)
        : thread_([this, o] {
            result_ = e2e::RunWithoutTerminal(FB_PICSHOW_BINARY, o, kSlowMs);
            ended_ = true;
          }) {}
    ~DetachedRun() {
      if (thread_.joinable()) thread_.join();
    }
    bool Ended(int ms) const {
      for (int waited = 0; !ended_ && waited < ms; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return ended_;
    }
    const e2e::Detached& Result() {
      if (thread_.joinable()) thread_.join();
      return result_;
    }

   private:
    e2e::Detached result_;
    std::atomic<bool> ended_ = false;
    std::thread thread_;
  };

  std::unique_ptr<picture_test::Xvfb> x_;
};

TEST_F(PicshowWindowE2E, WindowScreenshotIsThePictureAndAKeyInItEnds) {
  e2e::Terminal t;
  ASSERT_TRUE(
      t.Start(FB_PICSHOW_BINARY, Options({picture_.string(), "N"}, {"DISPLAY=" + x_->Display()})));
  // The 640 x 480 window, centred on the 1024 x 768 screen, shows the
  // picture pixel for pixel once it is drawn.
  Frame screen;
  auto window_shows_picture = [&] {
    if (!x_->Screenshot(screen)) return false;
    for (int y = 0; y < 480; ++y) {
      const auto* row = &screen.rgb[(size_t(144 + y) * 1024 + 192) * 3];
      if (!std::equal(row, row + 640 * 3, &image_.rgb[size_t(y) * 640 * 3])) return false;
    }
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlowMs);
  bool shown = false;
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    t.Pump(100);
    shown = window_shows_picture();
  }
  ASSERT_TRUE(shown) << "the window never showed the picture";
  EXPECT_EQ(NonBlankCells(t), 0) << "the terminal shows no text while graphics are on";
  EXPECT_EQ(x_->WindowTitle(), "scene.pcx - Tseng 640x480x256");

  ASSERT_TRUE(TypeIntoWindowUntil(XK_space, [&](int ms) { return t.WaitExit(ms); }))
      << "a key typed into the window ends picshow";
  EXPECT_EQ(t.ExitCode(), 0);
  EXPECT_FALSE(x_->WindowShown());
}

// Started from a desktop, with no terminal at all: the window is the screen
// and the keyboard, and a key typed into it or closing it ends picshow.
TEST_F(PicshowWindowE2E, WithoutATerminalTheWindowShowsAndEnds) {
  for (const bool by_closing : {false, true}) {
    SCOPED_TRACE(by_closing ? "closing the window" : "a key in the window");
    const fs::path capture = dir_ / "shown.png";
    fs::remove(capture);
    e2e::StartOptions o =
        Options({picture_.string(), "N"},
                {"DISPLAY=" + x_->Display(), "FB_PICTURE_CAPTURE=" + capture.string()});
    DetachedRun run(o);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlowMs);
    bool shown = false;
    Frame screen;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // The 640 x 480 window sits centred on the 1024 x 768 screen.
      shown = x_->Screenshot(screen) && std::equal(image_.rgb.begin(), image_.rgb.begin() + 640 * 3,
                                                   &screen.rgb[(size_t(144) * 1024 + 192) * 3]);
    }
    EXPECT_TRUE(shown) << "the window never showed the picture";
    Frame captured;
    EXPECT_TRUE(platform::display::ReadPng(capture.string(), captured));
    EXPECT_EQ(captured.rgb, image_.rgb);

    const auto ended = [&](int ms) { return run.Ended(ms); };
    EXPECT_TRUE(by_closing ? x_->CloseWindow() && ended(kSlowMs)
                           : TypeIntoWindowUntil(XK_Escape, ended));
    const e2e::Detached& result = run.Result();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(x_->WindowShown());
  }
}

// Rows of the window's text screen that show anything: the 640 x 400 text
// screen fills the 640 x 480 window centred on the 1024 x 768 screen, each
// 16-pixel text row 19.2 pixels high there.
std::vector<int> LitTextRows(const Frame& screen) {
  std::vector<int> rows;
  for (int row = 0; row < 25; ++row) {
    bool lit = false;
    for (int y = 144 + row * 96 / 5 + 2; y < 144 + (row + 1) * 96 / 5 - 2 && !lit; ++y) {
      for (int x = 192; x < 192 + 640 && !lit; ++x) {
        lit = screen.rgb[(size_t(y) * 1024 + size_t(x)) * 3] > 100;
      }
    }
    if (lit) rows.push_back(row + 1);
  }
  return rows;
}

// Started from a desktop, a picture that cannot be shown says so in the
// window, with the reason, until a key or the window's close.
TEST_F(PicshowWindowE2E, WithoutATerminalAFailureSaysWhyInTheWindow) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
    bool by_closing;
  };
  const Case cases[] = {
      {{"missing.pcx", "A"}, "missing.pcx: not found", false},
      {{picture_.string(), "F"}, "display type EGA 640x350x2 has two fixed colours", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    e2e::StartOptions o = Options(c.args, {"DISPLAY=" + x_->Display()});
    DetachedRun run(o);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlowMs);
    Frame screen;
    std::vector<int> lit;
    while (lit.size() < 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (x_->Screenshot(screen)) lit = LitTextRows(screen);
    }
    // The reason may be longer than a row and go on in the next.
    ASSERT_GE(lit.size(), 2u);
    EXPECT_EQ(lit[0], 1) << "the message on row 1";
    EXPECT_EQ(lit[1], 2) << "the reason from row 2";
    EXPECT_LE(lit.back(), 3);
    const std::string file = fs::path(c.args[0]).filename();
    EXPECT_EQ(x_->WindowTitle().rfind(file, 0), 0u) << x_->WindowTitle();

    const auto ended = [&](int ms) { return run.Ended(ms); };
    EXPECT_TRUE(c.by_closing ? x_->CloseWindow() && ended(kSlowMs)
                             : TypeIntoWindowUntil(XK_space, ended));
    const e2e::Detached& result = run.Result();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err.rfind("picshow: Error displaying picture: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_FALSE(x_->WindowShown());
  }
}

}  // namespace
