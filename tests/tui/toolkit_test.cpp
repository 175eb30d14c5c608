/*
 * These tests cover the toolkit's text writing, panels, cursor shapes, display detection, tones,
 * sound cues, program directory and start-up. Each test installs a fresh simulator and starts the
 * toolkit. It then sets toolkit fields such as DisplayKind or SoundOn directly, and checks screen
 * cells, cursor scan lines, recorded tones, simulated time or toolkit fields.
 */
#include "tui/toolkit.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "platform/sim/sim.h"
#include "tui/clockline.h"
#include "tui/keyreader.h"
#include "tui/startup.h"

namespace tui {
namespace {

using platform::sim::SimMachine;

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim = &SimMachine::Install();
    InitToolkit();
  }
  SimMachine* sim = nullptr;
};

// WriteAt takes three colour pairs. Kinds 1, 2 and 3 pick the first, second and third pair, and
// any other kind (0, 7) falls back to the first pair.
TEST_F(ToolkitTest, WriteAtPicksThePairOfTheDisplayKind) {
  struct Case {
    int16_t kind;
    int fg, bg;
  } cases[] = {{1, 15, 4}, {2, 15, 3}, {3, 15, 0}, {0, 15, 4}, {7, 15, 4}};
  for (const Case& c : cases) {
    toolkit.DisplayKind = c.kind;
    WriteAt(3, 2, 15, 4, 15, 3, 15, 0, "Hi");
    // RowBytes(row, from, to) reads columns 3 to 4 of row 2.
    EXPECT_EQ(sim->RowBytes(2, 3, 4), "Hi");
    EXPECT_EQ(sim->FgAt(3, 2), c.fg) << "kind " << c.kind;
    EXPECT_EQ(sim->BgAt(4, 2), c.bg) << "kind " << c.kind;
  }
  // After writing two characters from column 3, the console cursor is left at column 5.
  EXPECT_EQ(platform::console().WhereX(), 5);  // the cursor stays behind the text
}

TEST_F(ToolkitTest, ColourNumbersOutOfRangeBlinkOrLoseHighBits) {
  WriteAt(1, 1, 20, 12, 0, 0, 0, 0, "x");
  // Foreground 20 is 16 + 4, giving the blink bit with colour 4. Background 12 keeps only its low
  // three bits, 4, so the attribute is 0xC4.
  EXPECT_EQ(sim->AttrAt(1, 1), 0x80 | (4 << 4) | 4);  // red on red, blinking
  // 0x10F becomes 0x0F and 0x101 becomes 1, so the attribute is 0x1F.
  WriteAt(1, 1, 0x10F, 0x101, 0, 0, 0, 0, "y");       // only the low byte counts
  EXPECT_EQ(sim->AttrAt(1, 1), 0x1F);
}

TEST_F(ToolkitTest, WriteAtDropsTextBeyondEightyCharacters) {
  WriteAt(1, 3, 7, 0, 7, 0, 7, 0, std::string(80, 'a') + "OVERFLOW");
  EXPECT_EQ(sim->RowBytes(3), std::string(80, 'a'));
  // The eight extra characters do not wrap onto row 4, which stays blank.
  EXPECT_EQ(sim->RowBytes(4, 1, 8), std::string(8, ' '));
}

TEST_F(ToolkitTest, WriteNumberAtClearsItsFieldFirst) {
  WriteAt(10, 5, 7, 0, 7, 0, 7, 0, "#####");
  // With width 3, "-5" is written into a cleared field of three cells, which wipes one '#'. With
  // width 0 nothing beyond the digits is cleared.
  WriteNumberAt(10, 5, 7, 0, 7, 0, 7, 0, -5, 3);
  EXPECT_EQ(sim->RowBytes(5, 10, 14), "-5 ##");
  WriteAt(10, 6, 7, 0, 7, 0, 7, 0, "#####");
  WriteNumberAt(10, 6, 7, 0, 7, 0, 7, 0, -5, 0);
  EXPECT_EQ(sim->RowBytes(6, 10, 14), "-5###");
  // A width narrower than the number still writes all five digits.
  WriteNumberAt(10, 7, 7, 0, 7, 0, 7, 0, 32767, 2);
  EXPECT_EQ(sim->RowBytes(7, 10, 14), "32767");
}

TEST_F(ToolkitTest, WriteArrowAtUsesTheColourPairForTheSecondScheme) {
  toolkit.DisplayKind = 2;
  // For kind 2 the cell takes the 7-on-4 pair. For kind 3 it takes 0-on-7, with a different arrow
  // character for the different last argument.
  WriteArrowAt(4, 4, 7, 4, 0, 7, 3);
  EXPECT_EQ(sim->CharAt(4, 4), 0x1A);
  EXPECT_EQ(sim->AttrAt(4, 4), MakeAttr(7, 4));
  toolkit.DisplayKind = 3;
  WriteArrowAt(5, 4, 7, 4, 0, 7, 4);
  EXPECT_EQ(sim->CharAt(5, 4), 0x1B);
  EXPECT_EQ(sim->AttrAt(5, 4), MakeAttr(0, 7));
}

TEST_F(ToolkitTest, DrawPanelFillsAndEdgesAsTheSetUpScreenNeedsIt) {
  // The expected picture: columns 1 to 45 of rows 2 to 15 get background 4 and keep foreground 7.
  // Row 1, columns 2 to 46, gets the top edge. Column 46 gets the side and corner in colour 12.
  // Every other cell stays a blank in 0x07.
  DrawPanel(1, 1, 46, 15, 4, 0, 12, 0);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      uint8_t ch = ' ';
      uint8_t attr = 0x07;
      if (col <= 45 && row >= 2 && row <= 15) attr = 0x47;  // red area, foreground untouched
      if (row == 1 && col >= 2 && col <= 46) ch = 0xDC, attr = 0x0C;
      if (col == 46 && row >= 2 && row <= 14) ch = 0xDB, attr = 0x0C;
      if (col == 46 && row == 15) ch = 0xDF, attr = 0x0C;
      ASSERT_EQ(sim->CharAt(col, row), ch) << col << "," << row;
      ASSERT_EQ(sim->AttrAt(col, row), attr) << col << "," << row;
    }
  }
  // Afterwards the console keeps the edge colour, and its window is back to the full 80 columns.
  EXPECT_EQ(platform::console().Attr(), 0x0C);
  EXPECT_EQ(platform::console().WindowRight(), 80);
}

TEST_F(ToolkitTest, CursorShapesFollowTheVideoModeNotTheDisplayKind) {
  // Kind 3 is set while the mode is still colour, so the colour shapes (6 to 7, and 2 to 8 for
  // insert) are expected. Only the mono mode switches to 12 to 13 and 8 to 12.
  toolkit.DisplayKind = 3;
  CursorShow();
  EXPECT_EQ(platform::video().cursor_start, 6);
  EXPECT_EQ(platform::video().cursor_end, 7);
  EXPECT_EQ(toolkit.CursorShown, 'y');
  CursorInsertShape();
  EXPECT_EQ(platform::video().cursor_start, 2);
  EXPECT_EQ(platform::video().cursor_end, 8);
  EXPECT_EQ(toolkit.CursorShown, 'y');
  CursorHide();
  EXPECT_TRUE(platform::video().CursorHidden());
  EXPECT_EQ(toolkit.CursorShown, 'n');
  sim->SetVideoMode(platform::kModeMonoText);
  SetEditCursor(0);
  EXPECT_EQ(platform::video().cursor_start, 12);
  EXPECT_EQ(platform::video().cursor_end, 13);
  SetEditCursor(1);
  EXPECT_EQ(platform::video().cursor_start, 8);
  EXPECT_EQ(platform::video().cursor_end, 12);
}

TEST_F(ToolkitTest, DetectDisplayFollowsTheVideoMode) {
  struct Case {
    uint8_t mode;
    int16_t kind_before, kind;
    bool colour;
    uint16_t offset;
  } cases[] = {{3, 2, 1, true, 0x8000},
               {7, 1, 3, false, 0},
               {0, 2, 2, true, 0x1234},
               {0x12, 2, 2, true, 0x1234},
               {1, 3, 1, true, 0x8000}};
  // Mode 3 gives kind 1 with offset 0x8000, and mode 7 gives kind 3 with no colour and offset 0.
  // Modes 0 and 0x12 keep the preset kind and offset but set colour. The offset is preset to
  // 0x1234 to show when it is left untouched.
  for (const Case& c : cases) {
    platform::video().mode = c.mode;
    toolkit.DisplayKind = c.kind_before;
    toolkit.VideoOffset = 0x1234;
    toolkit.ColourAdapter = false;
    DetectDisplay();
    EXPECT_EQ(toolkit.DisplayKind, c.kind) << "mode " << int(c.mode);
    EXPECT_EQ(toolkit.ColourAdapter, c.colour) << "mode " << int(c.mode);
    EXPECT_EQ(toolkit.VideoOffset, c.offset) << "mode " << int(c.mode);
  }
}

TEST_F(ToolkitTest, PlayToneSoundsTheScaleFrequencyForItsTime) {
  PlayTone(4, 5, 30);
  PlayTone(2, 1, 0);  // no sound, no time
  PlayTone(0, 0, 5);  // counts below 1 repeat nothing
  // Only two tones are recorded, and the simulated clock advances 35 ms in all.
  ASSERT_EQ(sim->Tones().size(), 2u);
  EXPECT_EQ(sim->Tones()[0].hz, 658);
  EXPECT_EQ(sim->Tones()[0].ms, 30u);
  EXPECT_EQ(sim->Tones()[1].hz, 33);  // 32.625 rounds up
  EXPECT_EQ(sim->NowMs(), 35u);
}

TEST_F(ToolkitTest, SoundCuesPlayTheirTonesOnlyWhenSoundIsOn) {
  toolkit.SoundOn = 0;
  // With SoundOn 0, cue 5 still plays its two tones, the first at 78 Hz for 500 ms.
  SoundCue(5);  // the error cue always sounds
  ASSERT_EQ(sim->Tones().size(), 2u);
  EXPECT_EQ(sim->Tones()[0].hz, 78);
  EXPECT_EQ(sim->Tones()[0].ms, 500u);
  EXPECT_EQ(sim->Tones()[1].hz, 73);
  EXPECT_EQ(toolkit.SoundOn, 0);

  sim->ClearTones();
  toolkit.SoundOn = 2;
  // With SoundOn 2, cue 1 plays nothing and SoundOn drops to 0.
  SoundCue(1);
  EXPECT_TRUE(sim->Tones().empty());
  EXPECT_EQ(toolkit.SoundOn, 0);

  toolkit.SoundOn = 1;
  SoundCue(1);
  SoundCue(9);
  SoundCue(42);
  // Cue 1 plays one tone and cue 9 plays five; cue 42 adds none, giving six.
  ASSERT_EQ(sim->Tones().size(), 6u);
  EXPECT_EQ(sim->Tones()[0].hz, 9932);
  const int cue9[] = {78, 138, 155, 293, 621};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sim->Tones()[1 + i].hz, cue9[i]);

  sim->ClearTones();
  const uint64_t before = sim->NowMs();
  SoundCue(4);
  ASSERT_EQ(sim->Tones().size(), 10u);
  EXPECT_EQ(sim->Tones()[9].hz, 164);
  // Cue 4 takes ten steps of 110 ms each, 1100 ms in all.
  EXPECT_EQ(sim->NowMs() - before, 10u * (40 + 70));
  EXPECT_EQ(toolkit.SoundOn, 1);
}

TEST_F(ToolkitTest, ProgramDirIsTheWholeDirectoryOfTheExecutable) {
  sim->SetProgramPath("/opt/flick/setup");
  FindProgramDir();
  // The directory keeps its trailing separator.
  EXPECT_EQ(toolkit.ProgramDir, "/opt/flick/");
  const std::string deep = "/home/user/" + std::string(150, 'd') + "/catalogue/";
  sim->SetProgramPath(deep + "setup");
  FindProgramDir();
  // A path of over 150 characters is kept whole, not cut short.
  EXPECT_EQ(toolkit.ProgramDir, deep);
}

TEST_F(ToolkitTest, InitToolkitStartsEveryVariable) {
  // Every field is first set away from its start value, so the checks below show that InitToolkit
  // sets each one again. The mono mode leads to kind 3, and the mouse driver's three buttons are
  // taken over.
  sim->SetVideoMode(platform::kModeMonoText);
  sim->SetMouseDriver(true, 0xFFFF, 3);
  sim->SetProgramPath("/c/pkg/tool");
  toolkit.InsertMode = 1;
  clockLine.ClockOn = 'y';
  keys.WaitForKey = false;
  InitToolkit();
  EXPECT_EQ(toolkit.DisplayKind, 3);
  EXPECT_FALSE(toolkit.ColourAdapter);
  EXPECT_EQ(toolkit.VideoOffset, 0);
  EXPECT_EQ(toolkit.Blanks20.View(), std::string(20, ' '));
  EXPECT_EQ(toolkit.InsertMode, 0);
  EXPECT_EQ(clockLine.ClockOn, 'n');
  EXPECT_TRUE(keys.WaitForKey);
  EXPECT_EQ(keys.MouseButtons, 3);
  EXPECT_EQ(keys.MouseOn, 'y');
  EXPECT_EQ(sim->MouseNow().x, 319);
  EXPECT_EQ(sim->MouseNow().y, 103);
  EXPECT_EQ(toolkit.ProgramDir, "/c/pkg/");
}

}  // namespace
}  // namespace tui
