#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/sim/sim.h"
#include "setup/screens/config_menu.h"
#include "setup/screens/program.h"
#include "tests/setup/setup_fixture.h"
#include "tui/startup.h"
#include "tui/toolkit.h"

namespace setup::testing {
namespace {

using testing::SetupTest;

struct Text {
  int col, row;
  std::string text;
  int fg, bg;  // colour display
  int mono_fg, mono_bg;
};

const std::string kBar31(31, '\xDF');
const std::string kBar21(21, '\xDF');

const std::vector<Text> kScreen = {
    {10, 3, " P r i n t e r   S e t u p", 11, 4, 0, 7},
    {8, 4, kBar31, 1, 4, 15, 7},
    {4, 12, "Use <", 7, 4, 0, 7},
    {9, 12, "\x18\x19", 7, 4, 0, 7},
    {11, 12, "> arrow keys to choose option.", 7, 4, 0, 7},
    {3, 13, "Press <Enter> to execute selected option.", 7, 4, 0, 7},
    {9, 15, "V O R K A  S O F T W A R E", 11, 4, 0, 7},
    {25, 7, std::string(20, ' '), 15, 4, 0, 7},
    {5, 5, "Printer Information", 11, 4, 0, 7},
    {4, 6, kBar21, 1, 4, 15, 7},
    {5, 7, " Select Printer    ", 14, 1, 15, 0},  // the current item, highlighted
    {5, 8, " Add New Printer   ", 14, 4, 0, 7},
    {5, 9, " Edit Printer Codes", 14, 4, 0, 7},
    {5, 10, " Exit Config       ", 14, 4, 0, 7},
};

// The menu runs on a catalogue that holds one printer.
class MenuTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    WriteCatalogue({MakePrinter("Default Printer", 66, kLpt1)});
  }
  // Each key comes a moment after the previous, as typed by a person, so that
  // the menu's flush before reading does not swallow it.
  void Keys(std::initializer_list<std::pair<uint8_t, uint8_t>> keys) {
    for (auto [ch, scan] : keys) {
      sim->Pause(50);
      sim->PressKey(ch, scan);
    }
  }
  void ExpectTexts(const std::vector<Text>& texts, bool mono, int row_shift = 0) {
    for (const Text& t : texts) {
      const int row = t.row - row_shift;
      for (size_t i = 0; i < t.text.size(); ++i) {
        const int col = t.col + static_cast<int>(i);
        ASSERT_EQ(sim->CharAt(col, row), static_cast<uint8_t>(t.text[i]))
            << "at " << col << "," << row << " in \"" << t.text << "\"";
        EXPECT_EQ(sim->FgAt(col, row), mono ? t.mono_fg : t.fg) << col << "," << row;
        EXPECT_EQ(sim->BgAt(col, row), mono ? t.mono_bg : t.bg) << col << "," << row;
      }
    }
  }
  int HighlightedRow(int row_shift = 0) {
    int found = 0;
    for (int row = 7; row <= 10; ++row) {
      if (sim->BgAt(5, row - row_shift) == 1) found = found ? -1 : row;
    }
    return found;
  }
};

static constexpr std::pair<uint8_t, uint8_t> kUp{0, 0x48};
static constexpr std::pair<uint8_t, uint8_t> kDown{0, 0x50};
static constexpr std::pair<uint8_t, uint8_t> kTab{9, 0x0F};
static constexpr std::pair<uint8_t, uint8_t> kEnter{13, 0x1C};
static constexpr std::pair<uint8_t, uint8_t> kEsc{27, 0x01};

TEST_F(MenuTest, SetUpScreenInColourAndMonochrome) {
  ChooseDisplayKind({});
  DrawSetupScreen();
  ExpectTexts(kScreen, false);
  EXPECT_EQ(sim->AttrAt(1, 2), 0x4F);   // red panel area
  EXPECT_EQ(sim->AttrAt(46, 2), 0x0C);  // light red edge
  EXPECT_EQ(sim->AttrAt(47, 2), 0x0F);  // white on black around it
  EXPECT_EQ(sim->CharAt(46, 15), 0xDF);

  ChooseDisplayKind({"/bw"});
  DrawSetupScreen();
  ExpectTexts(kScreen, true);
  EXPECT_EQ(sim->BgAt(1, 2), 7);
  EXPECT_EQ(sim->AttrAt(46, 2), 0x0F);
}

TEST_F(MenuTest, DisplayKindFromAdapterAndFirstParameter) {
  struct Case {
    uint8_t mode;
    std::vector<std::string> args;
    int16_t kind;
  } cases[] = {
      {3, {}, 1},         {7, {}, 3},           {7, {"/COLOR"}, 1},
      {7, {"/Color"}, 1}, {3, {"/bW"}, 3},      {3, {"/BWX"}, 1},
      {7, {"/mono"}, 3},  {3, {"x", "/BW"}, 1}, {3, {"/BW", "/COLOR"}, 3},
  };
  for (const Case& c : cases) {
    sim->SetVideoMode(c.mode);
    tui::InitToolkit();
    ChooseDisplayKind(c.args);
    EXPECT_EQ(tui::toolkit.DisplayKind, c.kind) << "mode " << int(c.mode);
  }
}

TEST_F(MenuTest, ArrowsAndTabMoveTheHighlightAndWrap) {
  struct Case {
    std::vector<std::pair<uint8_t, uint8_t>> keys;
    int item;
  } cases[] = {
      {{kUp}, 4},
      {{kDown}, 2},
      {{kTab, kTab}, 3},
      {{kUp, kDown}, 1},
      {{kDown, kDown, kDown, kDown}, 1},
      {{kUp, kUp}, 3},
      {{{'x', 0x2D}, {0, 0x3B}}, 1},
  };
  for (const Case& c : cases) {
    Restart();
    for (auto k : c.keys) Keys({k});
    Keys({kEsc});
    EXPECT_EQ(RunSetupProgram({}), 0);
    EXPECT_EQ(menu.CurrentItem, c.item);
    EXPECT_EQ(HighlightedRow(1), 6 + c.item);  // the end scrolled the screen by one line
  }
}

TEST_F(MenuTest, ExitConfigAndEscEndTheRunTheSameWay) {
  for (auto keys : {std::vector<std::pair<uint8_t, uint8_t>>{kEsc},
                    std::vector<std::pair<uint8_t, uint8_t>>{kUp, kEnter}}) {
    Restart();
    for (auto k : keys) Keys({k});
    EXPECT_EQ(RunSetupProgram({}), 0);
    EXPECT_EQ(menu.Key, tui::KeyEsc);
    EXPECT_TRUE(sim->ScriptEmpty());
    // The screen scrolled up by one line; the cursor is visible at column 1, row 25.
    std::vector<Text> title = {kScreen[0]};
    ExpectTexts(title, false, 1);
    EXPECT_EQ(sim->RowBytes(25), std::string(80, ' '));
    EXPECT_EQ(platform::console().WhereX(), 1);
    EXPECT_EQ(platform::console().WhereY(), 25);
    EXPECT_EQ(tui::toolkit.CursorShown, 'y');
    EXPECT_FALSE(platform::video().CursorHidden());
  }
}

TEST_F(MenuTest, ActionsReturnToTheMenuWithoutEndingIt) {
  // The Esc that ends the list or the editor does not end the menu.
  Keys({kEnter, kEsc, kDown, kEnter, kEsc, kDown, kEnter, kEsc, kDown, kEnter});
  EXPECT_EQ(RunSetupProgram({}), 0);
  EXPECT_EQ(menu.CurrentItem, 4);
  EXPECT_TRUE(sim->ScriptEmpty());
}

TEST_F(MenuTest, KeysTypedAheadAreThrownAwayBeforeTheMenuReads) {
  // Down and Esc are already waiting when the menu first reads: both are
  // discarded; only the Up typed later counts.
  sim->PressKey(kDown.first, kDown.second);
  sim->PressKey(kEsc.first, kEsc.second);
  Keys({kUp, kEsc});
  EXPECT_EQ(RunSetupProgram({}), 0);
  EXPECT_EQ(menu.CurrentItem, 4);
}

TEST_F(MenuTest, MouseMovesTheHighlightAndItsButtonsAnswer) {
  sim->SetMouseDriver(true, 0xFFFF, 2);
  tui::InitToolkit();
  sim->Pause(50);
  sim->MoveMouse(319, 103 + 8 * 7, 0);  // seven rows down
  sim->Pause(50);
  sim->MoveMouse(319, 103, 2);  // right button: Esc
  sim->Pause(300);
  sim->MoveMouse(319, 103, 0);
  EXPECT_EQ(RunSetupProgram({}), 0);
  EXPECT_EQ(menu.CurrentItem, 2);
  EXPECT_EQ(menu.Key, tui::KeyEsc);
}

}  // namespace
}  // namespace setup::testing
