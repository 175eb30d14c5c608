// picshow asks the terminal what it can show: the test plays the terminal
// (libvterm draws, the test answers the queries) and looks at what picshow
// then draws with.
#include <gtest/gtest.h>

#include "tests/e2e/terminal_harness.h"
#include "tests/picture/fixtures.h"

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
                             const std::string& term = "xterm-256color") {
    e2e::StartOptions o;
    o.args = {picture_.string(), "D"};
    o.env = {"DISPLAY", "WAYLAND_DISPLAY", "FB_PICTURE_OUTPUT", "FB_PICTURE_CAPTURE", "COLORTERM",
             "TMUX",    "KITTY_WINDOW_ID", "TERM_PROGRAM"};
    o.cwd = dir_.string();
    o.term = term;
    o.emulator_answers = false;
    EXPECT_TRUE(t.Start(FB_PICSHOW_BINARY, o));
    EXPECT_TRUE(t.WaitFor(
        [&] { return t.Output().find(kDeviceAttributesQuery) != std::string::npos; }, kSlowMs));
    const size_t asked = t.Output().find(kDeviceAttributesQuery) + kDeviceAttributesQuery.size();
    t.Send(answer);
    t.WaitQuiet(500, kSlowMs);
    return t.Output().substr(asked);
  }

  // The answers were not keys: picshow still waits, and the next key ends it.
  static void EndsOnlyWithTheKey(e2e::Terminal& t) {
    EXPECT_FALSE(t.Exited()) << "an answer was taken as the key";
    t.Send("x");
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

// A terminal that answers nothing: after the short wait picshow goes by the
// environment's description of the terminal, as before it asked.
TEST_F(PicshowTerminalQuery, NoAnswerFallsBackToTheEnvironment) {
  e2e::Terminal t;
  const std::string after = ShowWithAnswer(t, "", "xterm-kitty");
  EXPECT_EQ(DrawnWith(after), Drawn::kKitty);
  EndsOnlyWithTheKey(t);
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

}  // namespace
