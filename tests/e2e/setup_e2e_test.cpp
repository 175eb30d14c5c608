// The real setup binary in a terminal emulator: the set-up screen, the menu's
// keys and mouse, the ways out and the DOS shell.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/cp437.h"
#include "tests/e2e/setup_session.h"

namespace {

using e2e::CatalogueFolder;
using e2e::Terminal;

struct Pair {
  int fg, bg;
};

struct ScreenText {
  int col, row;
  std::string text;  // code page 437
  Pair colour, mono;
  bool check_text = true;  // false: only the colours of its cells
};

// The set-up screen's texts and colours.
const ScreenText kTexts[] = {
    {10, 3, " P r i n t e r   S e t u p", {11, 4}, {0, 7}},
    {8, 4, std::string(31, '\xDF'), {1, 4}, {15, 7}},
    {4, 12, "Use <", {7, 4}, {0, 7}},
    {9, 12, "\x18\x19", {7, 4}, {0, 7}},
    {11, 12, "> arrow keys to choose option.", {7, 4}, {0, 7}},
    {3, 13, "Press <Enter> to execute selected option.", {7, 4}, {0, 7}},
    {9, 15, "V O R K A  S O F T W A R E", {11, 4}, {0, 7}},
    // The default printer's name: its 20 cells (the name comes from movie.cfg).
    {25, 7, std::string(20, ' '), {15, 4}, {0, 7}, false},
    {5, 5, "Printer Information", {11, 4}, {0, 7}},
    {4, 6, std::string(21, '\xDF'), {1, 4}, {15, 7}},
    {5, 8, " Add New Printer   ", {14, 4}, {0, 7}},
    {5, 9, " Edit Printer Codes", {14, 4}, {0, 7}},
    {5, 10, " Exit Config       ", {14, 4}, {0, 7}},
    {5, 7, " Select Printer    ", {14, 1}, {15, 0}},  // highlighted: the current item
};

void StartSetup(Terminal& t, const CatalogueFolder& folder, e2e::StartOptions options = {}) {
  std::string failure;
  ASSERT_TRUE(e2e::StartSetup(t, folder, std::move(options), &failure)) << failure;
}

void ExpectText(const Terminal& t, const ScreenText& s, bool mono) {
  const Pair want = mono ? s.mono : s.colour;
  for (size_t i = 0; i < s.text.size(); ++i) {
    const int col = s.col + static_cast<int>(i);
    const e2e::Cell c = t.CellAt(col, s.row);
    if (s.check_text) {
      EXPECT_EQ(c.ch, platform::Cp437ToUnicode(static_cast<uint8_t>(s.text[i])))
          << "at " << col << "," << s.row;
    }
    EXPECT_EQ(c.fg, want.fg) << "at " << col << "," << s.row;
    EXPECT_EQ(c.bg, want.bg) << "at " << col << "," << s.row;
  }
}

// The menu item (1-4) shown in the highlight colours.
int HighlightedItem(const Terminal& t) {
  int found = 0;
  for (int item = 1; item <= 4; ++item) {
    if (t.CellAt(5, 6 + item).bg == 1 && t.CellAt(23, 6 + item).bg == 1) {
      if (found != 0) return -1;
      found = item;
    }
  }
  return found;
}

void ExpectRestored(const Terminal& t) {
  EXPECT_EQ(t.RestoreProblems(), "");
}

TEST(SetupEndToEnd, ScreenTextsAndColoursInColourAndMonochrome) {
  for (const char* arg : {"", "/COLOR", "/bw", "/Bw"}) {
    SCOPED_TRACE(std::string("argument '") + arg + "'");
    const bool mono = std::string(arg) == "/bw" || std::string(arg) == "/Bw";
    CatalogueFolder folder(FB_SETUP_BINARY);
    Terminal t;
    e2e::StartOptions options;
    if (*arg != '\0') options.args = {arg};
    StartSetup(t, folder, options);
    for (const ScreenText& s : kTexts) ExpectText(t, s, mono);
    // The panel: filled area, the light edge over its top and down its right.
    const Pair fill = mono ? Pair{15, 7} : Pair{15, 4};
    const Pair edge = mono ? Pair{15, 0} : Pair{12, 0};
    EXPECT_EQ(t.CellAt(1, 2).bg, fill.bg);
    EXPECT_EQ(t.CellAt(45, 15).bg, fill.bg);
    EXPECT_EQ(t.CellAt(1, 1).ch, U' ');
    for (int col = 2; col <= 46; ++col) {
      EXPECT_EQ(t.CellAt(col, 1).ch, U'\u2584') << col;
      EXPECT_EQ(t.CellAt(col, 1).fg, edge.fg) << col;
      EXPECT_EQ(t.CellAt(col, 1).bg, edge.bg) << col;
    }
    for (int row = 2; row <= 14; ++row) EXPECT_EQ(t.CellAt(46, row).ch, U'\u2588') << row;
    EXPECT_EQ(t.CellAt(46, 15).ch, U'\u2580');
    EXPECT_EQ(t.CellAt(47, 5).bg, 0);  // outside the panel: black
  }
}

TEST(SetupEndToEnd, TerminalWithoutColoursRunsMonochrome) {
  CatalogueFolder folder(FB_SETUP_BINARY);
  Terminal t;
  StartSetup(t, folder, {.term = "dumb"});
  // No colours reach the terminal; the monochrome pairs show as attributes:
  // the current item 15 on 0 bright, the other items 0 on 7 reversed.
  EXPECT_EQ(t.CellAt(6, 7).fg, -1);
  EXPECT_TRUE(t.CellAt(6, 7).bold);
  EXPECT_FALSE(t.CellAt(6, 7).reverse);
  EXPECT_TRUE(t.CellAt(6, 8).reverse);
  EXPECT_TRUE(t.ScreenContains("Printer Information"));
}

TEST(SetupEndToEnd, UpDownAndTabMoveTheHighlightWithWrapping) {
  CatalogueFolder folder(FB_SETUP_BINARY);
  Terminal t;
  StartSetup(t, folder);
  ASSERT_EQ(HighlightedItem(t), 1);
  const struct {
    std::string_view key;
    int item;
  } steps[] = {
      {e2e::keys::kUp, 4},  {e2e::keys::kDown, 1}, {e2e::keys::kDown, 2}, {e2e::keys::kTab, 3},
      {e2e::keys::kTab, 4}, {e2e::keys::kDown, 1}, {e2e::keys::kTab, 2},  {e2e::keys::kUp, 1},
      {e2e::keys::kUp, 4},  {e2e::keys::kUp, 3},
  };
  int n = 0;
  for (const auto& step : steps) {
    t.Send(step.key);
    EXPECT_TRUE(t.WaitFor([&] { return HighlightedItem(t) == step.item; }, 3000))
        << "step " << n << ": item " << HighlightedItem(t);
    ++n;
  }
  // The item left behind is back in the normal colours.
  for (const ScreenText& s : kTexts) {
    if (s.row == 10) ExpectText(t, s, false);
  }
  ExpectText(t, {5, 9, " Edit Printer Codes", {14, 1}, {15, 0}}, false);
}

TEST(SetupEndToEnd, EscAndExitConfigEndWithCodeZeroAndTheTerminalRestored) {
  for (const bool exit_config : {false, true}) {
    SCOPED_TRACE(exit_config ? "Exit Config" : "Esc");
    CatalogueFolder folder(FB_SETUP_BINARY);
    Terminal t;
    StartSetup(t, folder);
    if (exit_config) {
      // The menu throws away keys typed ahead, so each waits for the last.
      t.Send(e2e::keys::kUp);
      ASSERT_TRUE(t.WaitFor([&] { return HighlightedItem(t) == 4; }));
      t.Send(e2e::keys::kEnter);
    } else {
      t.Send(e2e::keys::kEsc);
    }
    ASSERT_TRUE(t.WaitExit()) << t.ScreenText();
    EXPECT_EQ(t.ExitCode(), 0);
    ExpectRestored(t);
  }
}

// A crash or abort() still gives the terminal back (raw mode, alternate
// screen, mouse reports, bracketed paste) and dies of its signal.
TEST(SetupEndToEnd, FaultSignalsRestoreTheTerminalAndEndByTheSignal) {
  for (const int sig : {SIGABRT, SIGSEGV}) {
    SCOPED_TRACE(strsignal(sig));
    CatalogueFolder folder(FB_SETUP_BINARY);
    Terminal t;
    StartSetup(t, folder, {.env = {e2e::FaultsEndTheProgram()}});
    ASSERT_TRUE(t.AltScreen());
    t.Signal(sig);
    ASSERT_TRUE(t.WaitExit()) << t.ScreenText();
    EXPECT_EQ(t.ExitSignal(), sig);
    ExpectRestored(t);
  }
}

TEST(SetupEndToEnd, MouseMovesTheHighlightAndItsRightButtonIsEsc) {
  CatalogueFolder folder(FB_SETUP_BINARY);
  Terminal t;
  StartSetup(t, folder);
  // Seven rows down leaves the dead zone below: one KeyDown.
  t.Send(e2e::MouseReport(35, 40, 10));
  t.Send(e2e::MouseReport(35, 40, 17));
  EXPECT_TRUE(t.WaitFor([&] { return HighlightedItem(t) == 2; })) << HighlightedItem(t);
  t.Send(e2e::MouseReport(2, 40, 17, true) + e2e::MouseReport(2, 40, 17, false));
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.ExitCode(), 0);
  ExpectRestored(t);
}

TEST(SetupEndToEnd, ShiftF1RunsTheShellAndReturnsToTheSameScreen) {
  CatalogueFolder folder(FB_SETUP_BINARY);
  Terminal t;
  StartSetup(t, folder, {.env = {"COMSPEC=/bin/sh", "PS1=shell$ ", "ENV="}});
  t.Send(e2e::keys::kDown);
  ASSERT_TRUE(t.WaitFor([&] { return HighlightedItem(t) == 2; }));
  t.WaitQuiet(100);
  std::vector<e2e::Cell> before;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) before.push_back(t.CellAt(col, row));
  }

  t.Send(e2e::keys::kShiftF1);
  ASSERT_TRUE(t.WaitForText("shell$")) << t.ScreenText();
  EXPECT_FALSE(t.AltScreen());
  EXPECT_TRUE(t.ScreenContains("Type \"EXIT\" to return to  Flickbinder   . . .  Shell = /bin/sh"))
      << t.ScreenText();
  EXPECT_NE(t.Modes().c_lflag & ICANON, 0u);  // the shell has a normal terminal
  t.Send("echo in-the-shell-$((40+2))\r");
  ASSERT_TRUE(t.WaitForText("in-the-shell-42"));
  t.Send("exit\r");

  ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen() && HighlightedItem(t) == 2; }))
      << t.ScreenText();
  t.WaitQuiet(100);
  int differing = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const e2e::Cell& b = before[static_cast<size_t>((row - 1) * 80 + col - 1)];
      const e2e::Cell a = t.CellAt(col, row);
      differing += a.ch != b.ch || a.fg != b.fg || a.bg != b.bg || a.blink != b.blink;
    }
  }
  EXPECT_EQ(differing, 0) << t.ScreenText();
  // And the menu still works.
  t.Send(e2e::keys::kDown);
  EXPECT_TRUE(t.WaitFor([&] { return HighlightedItem(t) == 3; }));
  t.Send(e2e::keys::kEsc);
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.ExitCode(), 0);
  ExpectRestored(t);
}

// "Type EXIT to return": the word in capitals ends a real bash and a real dash
// started with an empty command line, the user's own startup file still read;
// the shell's startup file of ours is gone once it has ended. Another shell
// gets one line more: the word it knows.
TEST(SetupEndToEnd, ExitInCapitalsReturnsFromBashAndDash) {
  const std::string other = ::testing::TempDir() + "fb-other-shell";
  ASSERT_EQ(std::system(("cp /bin/dash '" + other + "'").c_str()), 0);
  struct Case {
    std::string shell;
    std::string word;
    bool note;
  };
  const Case cases[] = {{"/bin/bash", "EXIT", false},
                        {"/bin/dash", "EXIT", false},
                        {"/bin/sh", "EXIT", false},
                        {other, "exit", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shell);
    CatalogueFolder folder(FB_SETUP_BINARY);
    const std::string home = folder.Path() + "/home";
    const std::string tmp = folder.Path() + "/tmp";
    ASSERT_EQ(std::system(("mkdir '" + home + "' '" + tmp + "'").c_str()), 0);
    // The user's own startup files, for bash and for a POSIX sh.
    std::ofstream(home + "/.bashrc") << "echo users-bashrc-read; PS1='shell$ '\n";
    std::ofstream(home + "/.shrc") << "echo users-env-read\n";
    Terminal t;
    StartSetup(t, folder,
               {.env = {"COMSPEC=" + c.shell, "PS1=shell$ ", "HOME=" + home, "TMPDIR=" + tmp,
                        "ENV=" + home + "/.shrc", "BASH_ENV"}});
    t.Send(e2e::keys::kShiftF1);
    ASSERT_TRUE(t.WaitForText("shell$")) << t.ScreenText();
    EXPECT_EQ(t.ScreenContains("(type exit or Ctrl-D)"), c.note) << t.ScreenText();
    if (c.shell.ends_with("bash")) {
      EXPECT_TRUE(t.ScreenContains("users-bashrc-read")) << t.ScreenText();
    } else {
      EXPECT_TRUE(t.ScreenContains("users-env-read")) << t.ScreenText();
    }
    t.Send(c.word + "\r");
    ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen() && HighlightedItem(t) == 1; }, 10000))
        << t.ScreenText();
    EXPECT_EQ(std::system(("test -z \"$(ls -A '" + tmp + "')\"").c_str()), 0)
        << "a file of ours is left in TMPDIR";
    t.Send(e2e::keys::kEsc);
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 0);
  }
  std::remove(other.c_str());
}

}  // namespace
