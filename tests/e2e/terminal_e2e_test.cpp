// The terminal backend end to end: a small program on it runs in a pseudo-
// terminal read by libvterm.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/cp437.h"
#include "tests/e2e/terminal_harness.h"

namespace {

using e2e::Terminal;

// Starts the probe and waits for its first screen.
void StartProbe(Terminal& t, const e2e::StartOptions& options = {}) {
  // The tests begin only after the probe's own text has appeared, so the screen is already drawn.
  ASSERT_TRUE(t.Start(FB_TERM_PROBE, options));
  ASSERT_TRUE(t.WaitForText("probe ready")) << t.ScreenText();
}

// The key the probe read last, as "CH SC" in hex.
std::string LastKey(Terminal& t, int count) {
  // The probe numbers each key it reads, so matching "key N: " tells this key's line from the
  // previous one: count 2 looks for "key 2: ".
  const std::string prefix = "key " + std::to_string(count) + ": ";
  // The wait's result is ignored here; a timeout shows up as the "(none: ...)" text in the
  // caller's comparison.
  t.WaitFor([&] { return t.RowText(20).starts_with(prefix); }, 3000);
  const std::string row = t.RowText(20);
  return row.starts_with(prefix) ? row.substr(prefix.size()) : "(none: " + row + ")";
}

void ExpectRestored(const Terminal& t) {
  EXPECT_EQ(t.RestoreProblems(), "");
}

TEST(TerminalBackend, DrawsEveryCodePage437ByteAsItsGlyph) {
  Terminal t;
  StartProbe(t);
  EXPECT_TRUE(t.AltScreen());
  for (int i = 0; i < 256; ++i) {
    char32_t want = platform::Cp437ToUnicode(static_cast<uint8_t>(i));
    if (want < 0x20) want = U' ';
    // Byte i is expected at column 1 + i % 32, row 1 + i / 32: the probe's 0-based cells shifted
    // to the harness's 1-based ones.
    EXPECT_EQ(t.CellAt(1 + i % 32, 1 + i / 32).ch, want) << "byte " << i;
  }
  // Control bytes never reach the terminal raw: only ESC starts sequences.
  for (unsigned char c : t.Output()) {
    // Any byte below 0x20 in the raw output must be ESC.
    if (c < 0x20) {
      ASSERT_EQ(c, 0x1B);
    }
  }
}

TEST(TerminalBackend, ColoursAndBlinkAsThePcNumbersThem) {
  Terminal t;
  StartProbe(t);
  // Row 9 holds "F" in each of the 16 foregrounds on black, then, from column 21, "B" in white on
  // each of the 8 backgrounds.
  for (int fg = 0; fg < 16; ++fg) {
    const e2e::Cell c = t.CellAt(1 + fg, 9);
    EXPECT_EQ(c.fg, fg);
    EXPECT_EQ(c.bg, 0);
  }
  for (int bg = 0; bg < 8; ++bg) {
    const e2e::Cell c = t.CellAt(21 + bg, 9);
    EXPECT_EQ(c.fg, 15);
    EXPECT_EQ(c.bg, bg);
  }
  // Attribute 0x8E gives blink with foreground 14; the cell below checks that blink does not leak
  // onto row 9.
  const e2e::Cell blink = t.CellAt(1, 10);
  EXPECT_TRUE(blink.blink);
  EXPECT_EQ(blink.fg, 14);
  EXPECT_FALSE(t.CellAt(1, 9).blink);
}

TEST(TerminalBackend, KeysArriveAsBiosPairs) {
  Terminal t;
  StartProbe(t);
  const struct {
    std::string bytes;
    std::string pair;
  } cases[] = {
      {"\x1bOP", "00 3B"},     // F1
      {"\x1b[1;2P", "00 54"},  // Shift-F1
      {"\x1b[B", "00 50"},     // Down
      {"\x1bx", "00 2D"},      // Alt-X
      {"\x1b", "1B 01"},       // Esc alone, after the timeout
      {"\x7f", "08 0E"},       // Backspace
      {"\xc3\xa9", "82 00"},   // é typed as UTF-8
      {"\x1b[6;5~", "00 76"},  // Ctrl-PgDn
  };
  int count = 0;
  for (const auto& c : cases) {
    t.Send(c.bytes);
    // count advances with each case, so LastKey waits for this key's own line.
    EXPECT_EQ(LastKey(t, ++count), c.pair) << "sequence " << count;
  }
}

TEST(TerminalBackend, MouseMovesTheVirtualPointerByTheMotionSeen) {
  Terminal t;
  StartProbe(t);
  EXPECT_TRUE(t.ScreenContains("reset ax=65535 bx=3"));
  EXPECT_NE(t.MouseMode(), 0);  // reports were asked for
  // The first report only tells where the real pointer is.
  t.Send(e2e::MouseReport(35, 10, 10));
  t.Send(e2e::MouseReport(35, 12, 13));
  // The second report is 2 columns and 3 rows from the first, and the probe shows 336,124 from its
  // 320,100, so each column and each row counts 8: 320 + 2*8 and 100 + 3*8.
  EXPECT_TRUE(t.WaitForText("mouse b=0 x=336 y=124")) << t.ScreenText();
  // A click that is over before the program looks is still seen once.
  t.Send(e2e::MouseReport(0, 12, 13, true) + e2e::MouseReport(0, 12, 13, false));
  EXPECT_TRUE(t.WaitForText("mouse b=1 x=320 y=100")) << t.ScreenText();
}

TEST(TerminalBackend, CursorShapesAndVisibility) {
  Terminal t;
  StartProbe(t);
  // Waits for output to stop, so the cursor checks see its final state; row 13, column 1 is the
  // probe's 0-based 12,0.
  t.WaitQuiet();
  EXPECT_TRUE(t.CursorVisible());
  EXPECT_EQ(t.Shape(), e2e::CursorShape::kUnderline);
  EXPECT_EQ(t.CursorRow(), 13);
  EXPECT_EQ(t.CursorCol(), 1);
  t.Send("i");
  EXPECT_TRUE(t.WaitFor([&] { return t.Shape() == e2e::CursorShape::kBlock; }));
  t.Send("h");
  EXPECT_TRUE(t.WaitFor([&] { return !t.CursorVisible(); }));
  t.Send("n");
  EXPECT_TRUE(
      t.WaitFor([&] { return t.CursorVisible() && t.Shape() == e2e::CursorShape::kUnderline; }));
}

TEST(TerminalBackend, EveryWayOutRestoresTheTerminal) {
  const struct {
    const char* name;
    const char* key;  // nullptr: a signal ends it
    int signal;
    int code;
  } ways[] = {
      {"Session::Exit", "q", 0, 3},     {"exit()", "x", 0, 4},
      {"SIGTERM", nullptr, SIGTERM, 0}, {"SIGINT", nullptr, SIGINT, 0},
      {"SIGHUP", nullptr, SIGHUP, 0},   {"SIGQUIT", nullptr, SIGQUIT, 0},
      {"SIGABRT", nullptr, SIGABRT, 0}, {"SIGSEGV", nullptr, SIGSEGV, 0},
      {"SIGBUS", nullptr, SIGBUS, 0},   {"SIGFPE", nullptr, SIGFPE, 0},
      {"SIGILL", nullptr, SIGILL, 0},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    Terminal t;
    StartProbe(t, {.env = {e2e::FaultsEndTheProgram()}});
    if (way.key != nullptr) {
      t.Send(way.key);
    } else {
      t.Signal(way.signal);
    }
    ASSERT_TRUE(t.WaitExit());
    // A key ends the probe with its code and no signal (0); a signal ends it with ExitCode -1 and
    // ExitSignal equal to that signal.
    EXPECT_EQ(t.ExitCode(), way.key != nullptr ? way.code : -1);
    EXPECT_EQ(t.ExitSignal(), way.signal);
    ExpectRestored(t);
  }
}

TEST(TerminalBackend, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  Terminal t;
  // job_control lets the stop take effect; compare the next test, where SIGTSTP is dropped.
  StartProbe(t, {.job_control = true});
  t.Signal(SIGTSTP);
  // While the probe is stopped, the terminal must already be back to normal.
  ASSERT_TRUE(t.WaitFor([&] { return t.Stopped() && !t.AltScreen(); })) << t.ScreenText();
  ExpectRestored(t);
  t.Signal(SIGCONT);
  ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen() && t.ScreenContains("probe ready"); }));
  // After SIGCONT the probe is back in raw input, with neither canonical mode nor echo.
  EXPECT_EQ(t.Modes().c_lflag & (ICANON | ECHO), 0u);
  t.Send("\x1bOP");
  EXPECT_EQ(LastKey(t, 1), "00 3B");

  // SIGSTOP cannot be caught; the shell resets the modes meanwhile.
  t.Signal(SIGSTOP);
  ASSERT_TRUE(t.WaitFor([&] { return t.Stopped(); }));
  // Puts the starting modes back while the probe is stopped; on SIGCONT the probe has to put raw
  // input back itself, without having caught the stop.
  t.SetModes(t.ModesAtStart());
  t.Signal(SIGCONT);
  ASSERT_TRUE(t.WaitFor([&] { return (t.Modes().c_lflag & ICANON) == 0; }));
  t.Send("\x1bOQ");
  // This is the second key read, so count is 2; F2's sequence gives 00 3C.
  EXPECT_EQ(LastKey(t, 2), "00 3C");
  t.Send("q");
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.ExitCode(), 3);
  ExpectRestored(t);
}

TEST(TerminalBackend, StopThatTheKernelDropsKeepsTheTerminal) {
  Terminal t;
  StartProbe(t);  // a session of its own: no job control above it
  t.Signal(SIGTSTP);
  // A short pause gives any stop time to happen before checking that none did.
  t.WaitQuiet(100);
  EXPECT_FALSE(t.Stopped());
  EXPECT_TRUE(t.AltScreen());
  EXPECT_EQ(t.Modes().c_lflag & ICANON, 0u);
  t.Send("\x1bOP");
  EXPECT_EQ(LastKey(t, 1), "00 3B");
}

TEST(TerminalBackend, WithoutATerminalItSaysSoAndFails) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal, so no /dev/tty
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    // Only standard error is kept, on the pipe, so the probe's message can be read.
    dup2(err[1], 2);
    execl(FB_TERM_PROBE, FB_TERM_PROBE, nullptr);
    // Reached only if exec fails; the exit-status check below then sees 127, not 1.
    _exit(127);
  }
  // The parent closes its write end, so read returns 0 once the child's end is closed.
  close(err[1]);
  std::string message;
  char buf[256];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) message.append(buf, n);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  // Without a controlling terminal OpenTerminal fails, and main prints its reason and returns 1.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(message.find("fb_term_probe: no terminal"), std::string::npos) << message;
}

TEST(TerminalBackend, KeptScreenStaysReadableAfterTheEnd) {
  Terminal t;
  StartProbe(t);
  t.Send("k");
  ASSERT_TRUE(t.WaitExit());
  // After the restore, the main screen still shows both the notice and the earlier pattern.
  EXPECT_EQ(t.ExitCode(), 5);
  ExpectRestored(t);
  EXPECT_TRUE(t.ScreenContains("Halt notice: kept after the end")) << t.ScreenText();
  EXPECT_TRUE(t.ScreenContains("probe ready"));
}

TEST(TerminalBackend, ChildGetsTheNormalTerminalAndTheScreenComesBack) {
  Terminal t;
  // COMSPEC picks the shell that 'c' runs; the prompt is fixed so it can be waited for, and ENV is
  // emptied so a POSIX sh reads no startup file.
  StartProbe(t, {.env = {"COMSPEC=/bin/sh", "PS1=child$ ", "ENV="}});
  t.Send("c");
  ASSERT_TRUE(t.WaitForText("child$")) << t.ScreenText();
  EXPECT_FALSE(t.AltScreen());
  EXPECT_TRUE(t.ScreenContains("Type EXIT to return"));
  EXPECT_NE(t.Modes().c_lflag & ICANON, 0u);
  t.Send("echo child-$((6*7))\r");
  ASSERT_TRUE(t.WaitForText("child-42"));
  t.Send("exit\r");
  // RunChild returned 0 after the shell exited, and the probe is back on the alternate screen with
  // raw input.
  ASSERT_TRUE(t.WaitForText("child done 0")) << t.ScreenText();
  EXPECT_TRUE(t.AltScreen());
  EXPECT_TRUE(t.ScreenContains("probe ready"));
  EXPECT_EQ(t.Modes().c_lflag & ICANON, 0u);
  t.Send("q");
  ASSERT_TRUE(t.WaitExit());
  ExpectRestored(t);
}

TEST(TerminalBackend, SmallTerminalGetsANoticeUntilLargeEnough) {
  Terminal t;
  StartProbe(t);
  t.Resize(60, 20);
  // Below 80 x 25 the probe shows a notice instead of its screen.
  ASSERT_TRUE(t.WaitForText("needs 80 x 25")) << t.ScreenText();
  t.Send("\x1bOP");  // keys typed meanwhile are kept
  t.Resize(100, 30);
  ASSERT_TRUE(t.WaitForText("probe ready")) << t.ScreenText();
  EXPECT_FALSE(t.ScreenContains("needs 80 x 25"));
  // The F1 sent while the terminal was small is read once the size is back.
  EXPECT_EQ(LastKey(t, 1), "00 3B");
  // The screen stands at the top left of the larger terminal.
  EXPECT_EQ(t.CellAt(1, 12).ch, U'p');
  EXPECT_EQ(t.CellAt(2, 1).ch, platform::Cp437ToUnicode(1));
}

TEST(TerminalBackend, GraphicsModeLeavesTheTerminalToThePictureThenRepaints) {
  Terminal t;
  StartProbe(t);
  t.Send("g");
  // The raw text stays on screen, while the pattern is gone and the cursor hidden.
  ASSERT_TRUE(t.WaitForText("GRAPHICS"));
  EXPECT_FALSE(t.ScreenContains("probe ready"));
  EXPECT_FALSE(t.CursorVisible());
  t.Send("t");
  // Back in text mode the whole screen is drawn again, over the raw text.
  ASSERT_TRUE(t.WaitForText("probe ready"));
  EXPECT_FALSE(t.ScreenContains("GRAPHICS"));
}

TEST(TerminalBackend, TerminalWithoutColoursIsTheMonochromeAdapter) {
  const struct {
    const char* term;
    const char* no_color;
  } cases[] = {{"dumb", "NO_COLOR"}, {"xterm-256color", "NO_COLOR=1"}, {"", "NO_COLOR"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("TERM=") + c.term + " " + c.no_color);
    Terminal t;
    StartProbe(t, {.env = {c.no_color}, .term = c.term});
    t.Send("m");
    // The probe reports video mode 7 in each of these cases, and 3 for the colour terminal below.
    EXPECT_TRUE(t.WaitForText("mode 7"));
    // fg -1 means the harness saw no colour set at all; blink still reaches the terminal as an
    // attribute.
    EXPECT_EQ(t.CellAt(1, 9).fg, -1);  // no colour sequences at all
    EXPECT_EQ(t.CellAt(1, 10).blink, true);
  }
  Terminal colour;
  StartProbe(colour);
  colour.Send("m");
  EXPECT_TRUE(colour.WaitForText("mode 3"));
}

TEST(TerminalBackend, SpeakerWithOrWithoutAnAudioDevice) {
  // One dummy driver and one that does not exist: either way the beep must finish and the exit
  // code stay 3.
  for (const char* driver : {"SDL_AUDIODRIVER=dummy", "SDL_AUDIODRIVER=no-such-driver"}) {
    SCOPED_TRACE(driver);
    Terminal t;
    StartProbe(t, {.env = {driver}});
    t.Send("b");
    EXPECT_TRUE(t.WaitForText("beeped"));
    t.Send("q");
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 3);
  }
}

}  // namespace
