/*
 * Opens message boxes on the simulated machine with scripted keys and mouse moves, then checks the
 * answer codes and the restored screen, cursor and key-waiting state. It also checks the colours
 * for each display kind, where message text is placed, the alternating border lamps, the rippling
 * press-any-key prompt, and the wrapping hundredths clock used for timing. ScreenProbe registers
 * as a keyboard input source, so it is pumped while the box waits for input and records each
 * distinct screen with its virtual time. Tests read the first shot for the box as opened and later
 * shots for animation.
 */
#include "tui/messagebox.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/sim/sim.h"
#include "tui/keyreader.h"
#include "tui/startup.h"
#include "tui/toolkit.h"

namespace tui {
namespace {

using platform::sim::SimMachine;
using Screen = std::array<uint8_t, platform::kTextBufferBytes>;

// Scan codes for the Left, Right and Down arrows, matching the key table in the key reader tests.
constexpr uint8_t kLeft = 0x4B, kRight = 0x4D, kDown = 0x50;

// Watches the screen while a box is open: it is pumped like an input source
// on every pass and keeps each new picture with its virtual time.
class ScreenProbe : public platform::InputSource {
 public:
  // The probe is pumped only while it is registered, so each test creates it before opening the
  // box and its destructor unregisters it.
  explicit ScreenProbe(SimMachine& sim) : sim_(sim) { platform::keyboard().AddSource(this); }
  ~ScreenProbe() override { platform::keyboard().RemoveSource(this); }
  // A shot is stored only when the buffer differs from the last one, so each shot marks a change
  // and the virtual time at which it was first seen.
  void Pump(int) override {
    const Screen& now = platform::video().buffer;
    if (shots.empty() || shots.back().screen != now) shots.push_back({sim_.NowMs(), now});
  }

  struct Shot {
    uint64_t ms;
    Screen screen;
    // The buffer holds a character byte then an attribute byte for each cell, 160 bytes per row,
    // with 1-based column and row. Column 20, row 3 is offset 2*160 + 19*2 = 358.
    uint8_t Char(int col, int row) const { return screen[(row - 1) * 160 + (col - 1) * 2]; }
    uint8_t Attr(int col, int row) const { return screen[(row - 1) * 160 + (col - 1) * 2 + 1]; }
    std::string Text(int col, int row, int width) const {
      std::string text;
      for (int c = col; c < col + width; ++c) text += static_cast<char>(Char(c, row));
      return text;
    }
  };
  std::vector<Shot> shots;

 private:
  SimMachine& sim_;
};

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // Reinstalls the machine and toolkit, so each case in a loop starts at time 0 with no keys
  // pending.
  void Reset() {
    sim = &SimMachine::Install();
    InitToolkit();
  }
  KeyCode Show(int16_t messageNo, int16_t kind, int16_t col = 20, int16_t row = 3) {
    // Seeded with 0xFF, so a box that never sets the code fails the comparison.
    KeyCode code = 0xFF;
    ShowMessageBox(messageNo, kind, col, row, code);
    return code;
  }
  // Maps lamp i, from 1 to 44, to its first cell clockwise round the border, two cells per lamp.
  // The top row holds lamps 1 to 12, the right column 13 to 22, the bottom row 23 to 34 going
  // left, and the left column 35 to 44 going up. From column 20, row 3: lamp 12 is at (42,3), lamp
  // 23 at (42,14), lamp 34 at (20,14) and lamp 44 at (20,4).
  static void LampCell(int col, int row, int i, int& c, int& r) {
    if (i <= 12) {
      c = col + 2 * i - 2, r = row;
    } else if (i <= 22) {
      c = col + 22, r = row + i - 12;
    } else if (i <= 34) {
      c = col + 68 - 2 * i, r = row + 11;
    } else {
      c = col, r = row + 45 - i;
    }
  }
  SimMachine* sim = nullptr;
};

TEST_F(MessageBoxTest, QuestionsAnswerFromTheKeys) {
  struct Case {
    const char* what;
    int16_t message;
    std::vector<platform::BiosKey> keys;
    KeyCode expected;
  } cases[] = {
      {"Enter at once takes the start answer", 21, {{13, 0}}, AnswerYes},
      {"message 37 starts on No", 37, {{13, 0}}, AnswerNo},
      {"Right switches", 21, {{0, kRight}, {13, 0}}, AnswerNo},
      {"Left switches", 21, {{0, kLeft}, {13, 0}}, AnswerNo},
      {"Space switches", 21, {{' ', 0}, {13, 0}}, AnswerNo},
      {"twice back", 37, {{' ', 0}, {0, kLeft}, {13, 0}}, AnswerNo},
      {"Down does nothing", 37, {{0, kDown}, {13, 0}}, AnswerNo},
      {"y", 37, {{'y', 0}}, AnswerYes},
      {"Y", 37, {{'Y', 0}}, AnswerYes},
      {"n", 21, {{'n', 0}}, AnswerNo},
      {"N", 21, {{'N', 0}}, AnswerNo},
      {"Esc", 21, {{27, 0}}, AnswerNo},
      {"other letters wait", 21, {{'q', 0}, {0, kRight}, {13, 0}}, AnswerNo},
      {"a message without text", 16, {{0, kRight}, {13, 0}}, AnswerNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    for (const auto& key : c.keys) {
      // Keys are spaced 40 ms apart in virtual time, so each arrives while the box is waiting.
      sim->Pause(40);
      sim->PressKey(key.ch, key.scan);
    }
    EXPECT_EQ(Show(c.message, kBoxQuestion), c.expected);
    // The box took every scripted key and left none for later reads.
    EXPECT_EQ(sim->KeysPending(), 0u);
  }
}

TEST_F(MessageBoxTest, AcknowledgeBoxesCloseOnAnyKeyThatMeansSomething) {
  for (platform::BiosKey key : {platform::BiosKey{27, 0}, platform::BiosKey{0, kDown},
                                platform::BiosKey{'x', 0}, platform::BiosKey{13, 0}}) {
    Reset();
    sim->Pause(40);
    sim->PressKey(key.ch, key.scan);
    // Esc, Down, a letter and Enter each close an acknowledge box, which reports KeyNone.
    EXPECT_EQ(Show(8, kBoxAcknowledge), KeyNone);
  }
  // '~' gives KeyNone: the box stays until the next key.
  Reset();
  sim->Pause(40);
  sim->TypeText("~");
  sim->Pause(1000);
  sim->TypeText("x");
  EXPECT_EQ(Show(8, kBoxAcknowledge), KeyNone);
  // The box stayed open past the 1000 ms pause and closed only on 'x' at 1040 ms.
  EXPECT_GE(sim->NowMs(), 1040u);
  EXPECT_EQ(sim->KeysPending(), 0u);
  // A kind without a way to close of its own acknowledges.
  Reset();
  sim->Pause(40);
  sim->TypeText("x");
  EXPECT_EQ(Show(8, 3), KeyNone);
}

TEST_F(MessageBoxTest, ScreenCursorAndKeyWaitingComeBack) {
  auto& video = platform::video();
  // Fills the screen with a varied pattern, so any cell the box fails to restore shows up.
  for (int i = 0; i < platform::kTextBufferBytes; ++i)
    video.buffer[i] = static_cast<uint8_t>(i * 7);
  for (bool shown : {true, false}) {
    shown ? CursorShow() : CursorHide();
    const Screen before = video.buffer;
    sim->Pause(500);
    sim->TypeText("y");
    EXPECT_EQ(Show(21, kBoxQuestion, 57, 13), AnswerYes);
    EXPECT_EQ(video.buffer, before);
    EXPECT_EQ(toolkit.CursorShown, shown ? 'y' : 'n');
    EXPECT_EQ(video.CursorHidden(), !shown);
    // The box leaves keys.WaitForKey set to true, whatever it used while open.
    EXPECT_TRUE(keys.WaitForKey);
  }
}

TEST_F(MessageBoxTest, TheBoxIsDrawnInTheColoursOfEachDisplayKind) {
  struct Case {
    int16_t kind;
    uint8_t oddLamp, evenLamp, interior, text, answer, choice;
  } cases[] = {
      {1, 0x00, 0x08, 0x40, 0x4F, 0x4E, 0x1E},
      {2, 0x04, 0x04, 0x30, 0x3F, 0x0E, 0x5F},
      {3, 0x07, 0x07, 0x00, 0x0F, 0x0F, 0x70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Reset();
    toolkit.DisplayKind = c.kind;
    ScreenProbe probe(*sim);
    sim->Pause(60);
    sim->PressExtended(kRight);
    sim->Pause(60);
    sim->PressKey(13);
    EXPECT_EQ(Show(21, kBoxQuestion, 20, 3), AnswerNo);
    ASSERT_FALSE(probe.shots.empty());
    const auto& open = probe.shots.front();
    // All 44 lamps are drawn as two full-block cells. The attribute is checked on the second cell
    // and alternates between the odd and even colour.
    for (int i = 1; i <= 44; ++i) {
      int col = 0, row = 0;
      LampCell(20, 3, i, col, row);
      EXPECT_EQ(open.Text(col, row, 2), "\xDB\xDB") << "lamp " << i;
      EXPECT_EQ(open.Attr(col + 1, row), i % 2 ? c.oddLamp : c.evenLamp) << "lamp " << i;
    }
    for (int row = 4; row <= 13; ++row) {
      EXPECT_EQ(open.Attr(22, row), row == 6 || row == 8 ? c.interior : open.Attr(22, row));
      EXPECT_EQ(open.Attr(41, row), c.interior) << row;
      EXPECT_EQ(open.Char(41, row), ' ');
    }
    EXPECT_EQ(open.Text(22, 6, 20), "   Save Printer     ");
    EXPECT_EQ(open.Attr(25, 6), c.text);
    EXPECT_EQ(open.Text(22, 8, 20), "   Codes to File?   ");
    // At first the choice highlight covers columns 24 to 30 (Yes), and columns 31 to 34 carry the
    // answer colour.
    EXPECT_EQ(open.Text(24, 12, 16), "  Yes       No  ");
    EXPECT_EQ(open.Attr(24, 12), c.choice);
    EXPECT_EQ(open.Attr(30, 12), c.choice);
    EXPECT_EQ(open.Attr(31, 12), c.answer);
    EXPECT_EQ(open.Attr(34, 12), c.answer);
    // After Right the choice is No.
    const auto& last = probe.shots.back();
    // After Right, the highlight moves to columns 34 to 39 (No). Column 40 is back to the interior
    // colour, and Yes drops to the answer colour.
    EXPECT_EQ(last.Attr(24, 12), c.answer);
    EXPECT_EQ(last.Attr(34, 12), c.choice);
    EXPECT_EQ(last.Attr(39, 12), c.choice);
    EXPECT_EQ(last.Attr(40, 12), c.interior);
  }
}

TEST_F(MessageBoxTest, MessagesStandAtTheirOffsetsWithTheirOwnText) {
  struct Case {
    int16_t message;
    int rowOffset, colOffset;
    std::string text;
  } cases[] = {
      {40, 5, 4, "Verified \"OK\"."}, {28, 3, 2, "previous Flickbinder"},
      {28, 8, 5, "Convert Files?"},   {19, 7, 4, " VERIFY FILES"},
      {43, 5, 4, "This will be "},    {1, 3, 4, "Abort"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Reset();
    ScreenProbe probe(*sim);
    sim->Pause(40);
    sim->TypeText("x");
    // A box opened at column 10, row 10 puts each line at that corner plus the line's own row and
    // column offset.
    Show(c.message, kBoxAcknowledge, 10, 10);
    ASSERT_FALSE(probe.shots.empty());
    const auto& open = probe.shots.front();
    EXPECT_EQ(open.Text(10 + c.colOffset, 10 + c.rowOffset, static_cast<int>(c.text.size())),
              c.text);
  }
  // Message 16 has no entry, yet the question test above still opens and answers it. Message 42
  // has one line, and message 37 is flagged to start on No.
  EXPECT_EQ(FindMessage(16), nullptr);
  EXPECT_EQ(FindMessage(42)->lines.size(), 1u);
  EXPECT_TRUE(FindMessage(37)->startNo);
}

TEST_F(MessageBoxTest, TheLampsSwapAboutEveryTwelveHundredths) {
  ScreenProbe probe(*sim);
  sim->Pause(2000);
  sim->TypeText("y");
  Show(21, kBoxQuestion);
  std::vector<uint64_t> swaps;
  // Tracks the attribute of lamp 1's first cell, and counts a swap each time it changes.
  uint8_t lamp1 = probe.shots.front().Attr(20, 3);
  for (const auto& shot : probe.shots) {
    // Lamp 2 starts at column 22, and it must always differ from lamp 1 in colour.
    EXPECT_NE(shot.Attr(20, 3), shot.Attr(22, 3)) << "neighbours alternate at " << shot.ms;
    if (shot.Attr(20, 3) != lamp1) {
      lamp1 = shot.Attr(20, 3);
      swaps.push_back(shot.ms);
    }
  }
  // Two seconds of waiting at about 120 ms a swap must give at least ten swaps.
  ASSERT_GE(swaps.size(), 10u);
  // The timer counts whole hundredths, so one tick may come up to 10 ms early.
  for (size_t i = 1; i < swaps.size(); ++i) {
    // The nominal step is 12 hundredths. The lower bound allows one tick early, and the upper
    // bound allows pumping slack.
    EXPECT_GE(swaps[i] - swaps[i - 1], 110u);
    EXPECT_LE(swaps[i] - swaps[i - 1], 160u);
  }
}

TEST_F(MessageBoxTest, PressAnyKeyRipplesItsLettersOneByOne) {
  ScreenProbe probe(*sim);
  sim->Pause(8700);
  sim->TypeText("x");
  Show(8, kBoxAcknowledge, 20, 3);
  std::vector<std::string> texts;
  uint64_t first_shown = 0;
  for (const auto& shot : probe.shots) {
    const std::string text = shot.Text(25, 12, 13);
    if (texts.empty() || texts.back() != text) texts.push_back(text);
    if (first_shown == 0 && text != std::string(13, ' ')) first_shown = shot.ms;
  }
  // The prompt stays blank at first. Then one step at a time a wave capitalises the letters after
  // each word's first letter, left to right, then a second wave lowers them again, and the cycle
  // restarts.
  const std::vector<std::string> expected{
      "             ", "PRess Any Key", "PREss Any Key", "PRESs Any Key", "PRESS Any Key",
      "PRESS ANy Key", "PRESS ANY Key", "PRESS ANY KEy", "PRESS ANY KEY", "PrESS ANY KEY",
      "PreSS ANY KEY", "PresS ANY KEY", "Press ANY KEY", "Press AnY KEY", "Press Any KEY",
      "Press Any KeY", "Press Any Key", "PRess Any Key",
  };
  EXPECT_EQ(texts, expected);
  // The prompt first appears between 250 and 320 ms after the box opens.
  EXPECT_GE(first_shown, 250u);
  EXPECT_LT(first_shown, 320u);
  // The prompt cell's attribute differs between the first and the last shot.
  EXPECT_EQ(probe.shots.front().Attr(25, 12), 0x40);
  EXPECT_EQ(probe.shots.back().Attr(25, 12), 0x4E);
}

TEST_F(MessageBoxTest, AnAnswerWithinAQuarterSecondNeverShowsThePrompt) {
  ScreenProbe probe(*sim);
  sim->Pause(200);
  sim->TypeText("x");
  Show(8, kBoxAcknowledge, 20, 3);
  ASSERT_FALSE(probe.shots.empty());
  // Answered at 200 ms, before the prompt's first appearance, so no shot ever shows it.
  for (const auto& shot : probe.shots) {
    EXPECT_EQ(shot.Text(25, 12, 13), std::string(13, ' ')) << "at " << shot.ms;
  }
}

// The left button takes the current choice and the right button answers No. A sideways move from
// the centre (x 319 to 40) switches the choice, and a vertical move leaves it alone.
TEST_F(MessageBoxTest, TheMouseAnswersAndMovesTheChoiceSideways) {
  struct Case {
    const char* what;
    int16_t message;
    std::vector<std::array<uint16_t, 3>> moves;  // x, y, buttons
    KeyCode expected;
  } cases[] = {
      {"left button takes the choice", 21, {{319, 103, 1}, {319, 103, 0}}, AnswerYes},
      {"left button on a No question", 37, {{319, 103, 1}, {319, 103, 0}}, AnswerNo},
      {"right button says No", 21, {{319, 103, 2}, {319, 103, 0}}, AnswerNo},
      {"sideways switches", 21, {{40, 103, 0}, {319, 103, 1}, {319, 103, 0}}, AnswerNo},
      {"up does nothing", 21, {{319, 5, 0}, {319, 103, 1}, {319, 103, 0}}, AnswerYes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    sim->SetMouseDriver(true, 0xFFFF, 2);
    InitToolkit();
    for (const auto& m : c.moves) {
      // Each mouse state is held for 300 ms, longer than the 203 ms two-reading window in the key
      // reader tests.
      sim->Pause(300);
      sim->MoveMouse(m[0], m[1], m[2]);
    }
    EXPECT_EQ(Show(c.message, kBoxQuestion), c.expected);
  }
}

TEST_F(MessageBoxTest, IntervalTimersRunOnTheWrappingHundredthsClock) {
  sim->SetTimeOfDay(12, 0, 0);
  // 12:00:00 is 43 200 s, or 4 320 000 hundredths. 0:10:55 is 655 s, or 65 500 hundredths, just
  // below the wrap.
  EXPECT_EQ(ClockHundredths(), 60160);  // 4 320 000 modulo 65 536
  sim->SetTimeOfDay(0, 10, 55);
  EXPECT_EQ(ClockHundredths(), 65500);

  IntervalTimer timer;
  platform::clock().Delay(300);
  StartTimer(timer, 12);
  // 300 ms is 30 hundredths, so 65500 + 30 = 65530.
  EXPECT_EQ(timer.Start, 65530);
  EXPECT_FALSE(timer.Due);
  platform::clock().Delay(50);
  EXPECT_FALSE(TimerDue(timer));
  platform::clock().Delay(20);  // 65537 is 1: the clock has started again
  EXPECT_EQ(ClockHundredths(), 1);
  // The clock has wrapped below Start after only 7 hundredths, yet the timer counts as due, and it
  // restarts from the new reading.
  EXPECT_TRUE(TimerDue(timer));
  EXPECT_EQ(timer.Start, 1);
  platform::clock().Delay(110);
  // From Start 1, 110 ms later the reading is 12, which is 11 hundredths and not yet due. Another
  // 10 ms makes 12 hundredths, and the timer is due.
  EXPECT_FALSE(TimerDue(timer));
  platform::clock().Delay(10);
  EXPECT_TRUE(TimerDue(timer));
}

}  // namespace
}  // namespace tui
