// picshow asks the terminal what it can show: the test plays the terminal
// (libvterm draws, the test answers the queries) and looks at what picshow
// then draws with.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/display/png_file.h"
#include "tests/e2e/outdated_library.h"
#include "tests/e2e/terminal_harness.h"
#include "tests/picture/fixtures.h"
#include "tests/picture/xvfb.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSlowMs = 20000;  // sanitizer builds start slowly
constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";

enum class Drawn { kSixels, kKitty, kCells };

// How the picture was drawn, from the bytes after the queries.
Drawn DrawnWith(std::string_view after) {
  if (after.find("\x1bP0;1;0q") != std::string_view::npos) return Drawn::kSixels;
  if (after.find("\x1b_G") != std::string_view::npos) return Drawn::kKitty;
  return Drawn::kCells;
}

class PicshowTerminalQuery : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = picture_test::MakeTempDir("picshow-query");
    picture_ = picture_test::NetpbmPcx(
        dir_, "scene", picture_test::PatternImage(320, 200, picture_test::DistinctColours(16)), "");
    ASSERT_FALSE(picture_.empty());
  }

  // Starts picshow, waits for its queries and sends `answer`; returns the
  // bytes picshow wrote after them once it is quiet, waiting for the key.
  std::string ShowWithAnswer(e2e::Terminal& t, const std::string& answer,
                             const std::string& term = "xterm-256color",
                             const std::vector<std::string>& env = {}) {
    EXPECT_TRUE(t.Start(FB_PICSHOW_BINARY, Options(term, env)));
    EXPECT_TRUE(t.WaitFor(
        [&] { return t.Output().find(kDeviceAttributesQuery) != std::string::npos; }, kSlowMs));
    const size_t asked = t.Output().find(kDeviceAttributesQuery) + kDeviceAttributesQuery.size();
    t.Send(answer);
    t.WaitQuiet(500, kSlowMs);
    return t.Output().substr(asked);
  }

  e2e::StartOptions Options(const std::string& term, const std::vector<std::string>& env) {
    e2e::StartOptions o;
    o.args = {picture_.string(), "D"};
    o.env = {"DISPLAY",
             "WAYLAND_DISPLAY",
             "FB_PICTURE_OUTPUT",
             "FB_PICTURE_CAPTURE",
             "COLORTERM",
             "TMUX",
             "STY",
             "KITTY_WINDOW_ID",
             "TERM_PROGRAM"};
    o.env.insert(o.env.end(), env.begin(), env.end());
    o.cwd = dir_.string();
    o.term = term;
    o.emulator_answers = false;
    return o;
  }

  // A copy of chafa too old to be used: picshow is then without it.
  std::string WithoutChafa() {
    const fs::path libraries = dir_ / "libraries";
    fs::create_directories(libraries);
    std::string error;
    EXPECT_TRUE(
        e2e::WriteLibraryLacking("libchafa.so.0", "chafa_term_info_have_seq", libraries, &error))
        << error;
    return "LD_LIBRARY_PATH=" + libraries.string();
  }

  // The answers were not keys: picshow still waits, and the next key ends it.
  static void EndsOnlyWithTheKey(e2e::Terminal& t, std::string_view key = "x") {
    EXPECT_FALSE(t.Exited()) << "an answer was taken as the key";
    t.Send(key);
    ASSERT_TRUE(t.WaitExit(kSlowMs));
    EXPECT_EQ(t.ExitCode(), 0);
  }

  fs::path dir_;
  fs::path picture_;
};

TEST_F(PicshowTerminalQuery, DrawsWithWhatTheTerminalAnswers) {
  struct Case {
    const char* what;
    std::string answer;
    Drawn drawn;
  };
  const Case cases[] = {
      {"sixels in the device attributes (as xterm -ti vt340)", "\x1b[?63;1;2;4;6;9;15;22c",
       Drawn::kSixels},
      {"kitty graphics answered OK", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", Drawn::kKitty},
      {"neither", "\x1b[?62;22c", Drawn::kCells},
      {"answers in pieces, a refusal of kitty graphics",
       "\x1b_Gi=31;EINVAL:no\x1b\\\x1bP0+r\x1b\\\x1b[?64;4c", Drawn::kSixels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::Terminal t;
    const std::string after = ShowWithAnswer(t, c.answer);
    EXPECT_EQ(DrawnWith(after), c.drawn);
    EndsOnlyWithTheKey(t);
  }
}

// Sixels are drawn without the graphics library, so a terminal is asked
// what it shows also when the library is missing.
TEST_F(PicshowTerminalQuery, WithoutTheLibraryASixelTerminalStillGetsSixels) {
  const std::string without_chafa = WithoutChafa();
  struct Case {
    const char* what;
    std::string answer;
    Drawn drawn;
  };
  const Case cases[] = {
      {"sixels", "\x1b[?63;1;2;4;6;9;15;22c", Drawn::kSixels},
      {"kitty graphics, which need the library, and sixels", "\x1b_Gi=31;OK\x1b\\\x1b[?62;4c",
       Drawn::kSixels},
      {"neither", "\x1b[?62;22c", Drawn::kCells},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::Terminal t;
    const std::string after = ShowWithAnswer(t, c.answer, "xterm-256color", {without_chafa});
    EXPECT_EQ(DrawnWith(after), c.drawn);
    EndsOnlyWithTheKey(t);
  }
}

// Under a multiplexer only the queries it answers itself are sent: it would
// show the graphics query's string as the pane's title.
TEST_F(PicshowTerminalQuery, UnderAMultiplexerOnlyItsOwnQueries) {
  struct Case {
    const char* term;
    std::string env;
  };
  const Case cases[] = {{"xterm-256color", "TMUX=/tmp/tmux-0/default,1,0"},
                        {"xterm-256color", "STY=1.pts-0.host"},
                        {"screen-256color", ""},
                        {"tmux-256color", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + c.env);
    e2e::Terminal t;
    std::vector<std::string> env;
    if (!c.env.empty()) env.push_back(c.env);
    const std::string after = ShowWithAnswer(t, "\x1bP0+r\x1b\\\x1b[?62;4c", c.term, env);
    EXPECT_EQ(t.Output().find("\x1b_G"), std::string::npos);
    EXPECT_NE(t.Output().find("\x1bP+q524742\x1b\\"), std::string::npos);
    EXPECT_EQ(DrawnWith(after), Drawn::kSixels);
    EndsOnlyWithTheKey(t);
  }
}

// An output named in FB_PICTURE_OUTPUT is drawn as named, without asking the
// terminal anything.
TEST_F(PicshowTerminalQuery, NamedOutputAsksNothing) {
  struct Case {
    const char* output;
    Drawn drawn;
  };
  const Case cases[] = {
      {"sixels", Drawn::kSixels}, {"kitty", Drawn::kKitty}, {"symbols", Drawn::kCells}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(FB_PICSHOW_BINARY,
                        Options("xterm-256color", {std::string("FB_PICTURE_OUTPUT=") + c.output})));
    ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen(); }, kSlowMs));
    t.WaitQuiet(500, kSlowMs);
    EXPECT_EQ(t.Output().find(kDeviceAttributesQuery), std::string::npos);
    EXPECT_EQ(t.Output().find("\x1bP+q"), std::string::npos);
    EXPECT_EQ(t.Output().find("a=q"), std::string::npos);
    EXPECT_EQ(DrawnWith(t.Output()), c.drawn);
    EndsOnlyWithTheKey(t);
  }
}

// In a real tmux the pane keeps its title when picshow has ended: the
// graphics query never reaches tmux, which would take it for a new title.
TEST_F(PicshowTerminalQuery, TmuxPaneKeepsItsTitle) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const std::string tmux = "tmux -S " + (dir_ / "tmux.socket").string() + " -f /dev/null ";
  const auto run = [&](const std::string& args) {
    std::string out;
    if (FILE* p = popen((tmux + args + " 2>&1").c_str(), "r")) {
      char buf[512];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  const auto wait_until = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlowMs);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
  };
  run("new-session -d -x 80 -y 25 'env -u DISPLAY -u WAYLAND_DISPLAY -u FB_PICTURE_OUTPUT " +
      std::string(FB_PICSHOW_BINARY) + " " + picture_.string() + " D' \\; set-option -g " +
      "remain-on-exit on \\; select-pane -T before");
  EXPECT_EQ(run("display-message -p '#{pane_title}'"), "before");
  // The picture is drawn in cells: most of the pane is covered.
  EXPECT_TRUE(wait_until([&] { return run("capture-pane -p").size() > 1000; }))
      << run("capture-pane -p");
  run("send-keys x");
  EXPECT_TRUE(wait_until([&] { return run("display-message -p '#{pane_dead}'") == "1"; }));
  EXPECT_EQ(run("display-message -p '#{pane_title}'"), "before");
  run("kill-server");
}

// A terminal that answers nothing: after the short wait picshow goes by the
// environment's description of the terminal, as before it asked.
TEST_F(PicshowTerminalQuery, NoAnswerFallsBackToTheEnvironment) {
  e2e::Terminal t;
  const std::string after = ShowWithAnswer(t, "", "xterm-kitty");
  EXPECT_EQ(DrawnWith(after), Drawn::kKitty);
  // While answers may still come late, Esc alone is a key all the same.
  EndsOnlyWithTheKey(t, "\x1b");
}

// Character cells take 24-bit colours where the terminal says it shows them,
// else the 256 of the palette.
TEST_F(PicshowTerminalQuery, ColoursAsTheTerminalSays) {
  {
    e2e::Terminal t;
    const std::string after = ShowWithAnswer(t, "\x1bP1+r524742\x1b\\\x1b[?62c");
    EXPECT_NE(after.find("\x1b[38;2;"), std::string::npos);
    EndsOnlyWithTheKey(t);
  }
  {
    e2e::Terminal t;
    const std::string after = ShowWithAnswer(t, "\x1bP0+r\x1b\\\x1b[?62c");
    EXPECT_EQ(after.find("\x1b[38;2;"), std::string::npos);
    EXPECT_NE(after.find("\x1b[38;5;"), std::string::npos);
    EndsOnlyWithTheKey(t);
  }
}

// A real xterm on a private X server: as a VT340 it answers that it shows
// sixels, and the picture appears in it in its own colours; as a VT100 it
// does not, and character cells in the 256 palette colours show it.
TEST_F(PicshowTerminalQuery, XtermAsAVt340GetsSixels) {
  if (!picture_test::Xvfb::Installed() || std::system("command -v xterm >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "Xvfb or xterm is not installed";
  }
  // The CGA's red, green, blue and brown: no colour of the 256-colour palette
  // comes within 2 levels of them.
  const std::vector<picture_test::Rgb> colours = {
      {170, 0, 0}, {0, 170, 0}, {0, 0, 170}, {170, 85, 0}};
  const fs::path picture =
      picture_test::NetpbmPcx(dir_, "cga", picture_test::PatternImage(320, 200, colours), "");
  ASSERT_FALSE(picture.empty());
  picture_test::Xvfb x;
  ASSERT_TRUE(x.Running());

  // The shares of the screen's pixels that are coloured at all, and that are
  // within 2 levels of one of the picture's colours.
  struct Shares {
    double coloured = 0, own = 0;
  };
  auto shares = [&](const picture_test::Frame& screen) {
    size_t coloured = 0, own = 0;
    for (size_t i = 0; i < screen.rgb.size(); i += 3) {
      const int r = screen.rgb[i], g = screen.rgb[i + 1], b = screen.rgb[i + 2];
      coloured += std::max({r, g, b}) - std::min({r, g, b}) > 60;
      for (const auto& c : colours) {
        if (std::abs(r - c.r) <= 2 && std::abs(g - c.g) <= 2 && std::abs(b - c.b) <= 2) {
          ++own;
          break;
        }
      }
    }
    const double pixels = double(screen.rgb.size() / 3);
    return Shares{double(coloured) / pixels, double(own) / pixels};
  };
  for (const char* id : {"vt340", "vt100"}) {
    SCOPED_TRACE(id);
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("DISPLAY", x.Display().c_str(), 1);
      unsetenv("COLORTERM");
      execlp("xterm", "xterm", "-ti", id, "-geometry", "80x25+0+0", "-e", "env",
             "DISPLAY=", "WAYLAND_DISPLAY=", "FB_PICTURE_OUTPUT=", FB_PICSHOW_BINARY,
             picture.c_str(), "D", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    // The picture covers about a sixth of the 1024 x 768 screen once drawn.
    Shares seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlowMs);
    picture_test::Frame screen;
    while (seen.coloured < 0.1 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (x.Screenshot(screen)) seen = shares(screen);
    }
    EXPECT_GT(seen.coloured, 0.1) << "nothing drawn";
    if (std::string(id) == "vt340") {
      EXPECT_GT(seen.own, 0.1) << "no sixel picture in the picture's own colours";
    } else {
      EXPECT_LT(seen.own, 0.01) << "the picture's own colours, from a terminal without sixels";
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

}  // namespace
