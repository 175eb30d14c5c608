/*
 * Scripts key presses and mouse states on the simulated machine, then checks the code Read returns
 * and what it leaves in keys.LastKeyChar. The table test presses every named key, a few extended
 * codes that count as characters, and keys the table ignores. The other tests cover Esc followed
 * by another key, blocking and polling reads, and an empty script. They also cover the pointer
 * acting as arrows, buttons mapped by button count, a missing driver, and FlushKeys.
 */
#include "tui/keyreader.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "tests/tui/sim_keys.h"
#include "tui/toolkit.h"

namespace tui {
namespace {

using platform::sim::SimMachine;

class KeyReaderTest : public SimKeysTest {};

// One row of the key table: the BIOS character and scan code pressed, and the code Read must
// return.
struct KeyCase {
  uint8_t ch, scan;
  KeyCode code;
  char last_char;  // 0: LastKeyChar must stay as it was
};

TEST_F(KeyReaderTest, EveryKeyboardRowOfTheTable) {
  const KeyCase cases[] = {
      {8, 0x0E, KeyBackspace, 0},
      {9, 0x0F, KeyTab, 0},
      {25, 0x15, KeyCtrlY, 0},
      {27, 0x01, KeyEsc, 0},
      {0, 0x50, KeyDown, 0},
      {0, 0x48, KeyUp, 0},
      {0, 0x4B, KeyLeft, 0},
      {0, 0x4D, KeyRight, 0},
      {0, 0x51, KeyPgDn, 0},
      {0, 0x49, KeyPgUp, 0},
      {0, 0x4F, KeyEnd, 0},
      {0, 0x47, KeyHome, 0},
      {0, 0x52, KeyIns, 0},
      {0, 0x53, KeyDel, 0},
      {0, 0x3B, KeyF1, 0},
      {0, 0x3C, KeyF2, 0},
      {0, 0x44, KeyF10, 0},
      {0, 0x73, KeyCtrlLeft, 0},
      {0, 0x74, KeyCtrlRight, 0},
      {'a', 0x1E, KeyChar, 'a'},
      {' ', 0x39, KeyChar, ' '},
      {'}', 0x1B, KeyChar, '}'},
      {13, 0x1C, KeyEnter, 0},
      {0, 0x84, KeyCtrlPgUp, 0},
      {0, 0x76, KeyCtrlPgDn, 0},
      {3, 0x2E, KeyCtrlC, 0},
      {0, 0x2D, KeyAltX, 0},
      {0, 0x75, KeyCtrlEnd, 0},
      {0, 0x77, KeyCtrlHome, 0},
      {0, 0x20, KeyAltD, 0},
      {0, 0x12, KeyAltE, 0},
      // Extended codes without a row of their own are characters: Alt-F, Shift-F2, Alt-7.
      {0, 0x21, KeyChar, '!'},
      {0, 0x55, KeyChar, 'U'},
      {0, 0x7E, KeyChar, '~'},
      // A code page 437 letter from the terminal (é is 82h) is a character;
      // one the code page lacks is untypable.
      {0x82, 0, KeyChar, '\x82'},
      {0xE1, 0, KeyChar, '\xE1'},
      {0, platform::kScanUntypable, KeyUntypable, 0},
      // Keys the table does not name.
      {'~', 0x29, KeyNone, 0},
      {127, 0x0E, KeyNone, 0},
      {10, 0x1C, KeyNone, 0},
      {1, 0x1E, KeyNone, 0},
      {0, 0x0F, KeyNone, 0},
      {0, 0x10, KeyNone, 0},
      {0, 0x85, KeyNone, 0},
      {0, 0x86, KeyNone, 0},
  };
  for (const KeyCase& c : cases) {
    // '#' is a sentinel, so rows with last_char 0 can prove that LastKeyChar was left untouched.
    keys.LastKeyChar = '#';
    sim->PressKey(c.ch, c.scan);
    EXPECT_EQ(Read(), c.code) << "ch " << int(c.ch) << " scan " << int(c.scan);
    EXPECT_EQ(keys.LastKeyChar, c.last_char ? c.last_char : '#')
        << "ch " << int(c.ch) << " scan " << int(c.scan);
  }
  // Every scripted press was consumed, and nothing is left waiting on the keyboard.
  EXPECT_TRUE(sim->ScriptEmpty());
  EXPECT_FALSE(platform::keyboard().CharWaiting());
}

TEST_F(KeyReaderTest, EscWithAnotherKeyWaitingGivesNoneThenThatKey) {
  sim->PressKey(27);
  sim->TypeText("q");
  // An Esc with another key already waiting is not reported as Esc. That key stays for the next
  // Read.
  EXPECT_EQ(Read(), KeyNone);
  EXPECT_EQ(Read(), KeyChar);
  EXPECT_EQ(keys.LastKeyChar, 'q');
}

TEST_F(KeyReaderTest, BlockingReadWaitsForALaterKey) {
  sim->Pause(5000);
  sim->TypeText("x");
  EXPECT_EQ(Read(), KeyChar);
  // Read blocked through the 5000 ms pause in virtual time until 'x' arrived.
  EXPECT_GE(sim->NowMs(), 5000u);
}

TEST_F(KeyReaderTest, AnEmptyScriptFailsInsteadOfWaitingForEver) {
  // With nothing scripted, a blocking Read throws rather than hanging the test.
  EXPECT_THROW(Read(), platform::sim::ScriptExhausted);
}

TEST_F(KeyReaderTest, PollModeReturnsAtOnceWhenNothingIsWaiting) {
  sim->SetMouseDriver(true, 0xFFFF, 2);
  InitToolkit();
  // In poll mode, an empty keyboard gives KeyNone without advancing the virtual clock.
  keys.WaitForKey = false;
  EXPECT_EQ(Read(), KeyNone);
  EXPECT_EQ(sim->NowMs(), 0u);
  sim->PressExtended(0x3B);
  EXPECT_EQ(Read(), KeyF1);
}

// Each case moves the pointer away from the centre. Read turns the move into an arrow, sets
// LastKeyChar to the arrow's scan code as a character ('H' is 0x48, Up in the table above), and
// puts the pointer back at x 319, y 103.
TEST_F(KeyReaderTest, PointerOutsideTheDeadZoneActsAsArrowAndIsCentredAgain) {
  sim->SetMouseDriver(true, 0xFFFF, 2);
  InitToolkit();
  struct Case {
    int col, row;
    KeyCode code;
    char last_char;
  } cases[] = {{20, 4, KeyUp, 'H'},
               {40, 19, KeyDown, 'P'},
               {27, 13, KeyLeft, 'K'},
               {53, 13, KeyRight, 'M'},
               {70, 20, KeyDown, 'P'}};
  for (const Case& c : cases) {
    // Converts a text cell to mouse pixels at 8 per cell: column 20, row 4 gives x 152, y 24.
    sim->MoveMouse(static_cast<uint16_t>((c.col - 1) * 8), static_cast<uint16_t>((c.row - 1) * 8),
                   0);
    EXPECT_EQ(Read(), c.code) << c.col << "," << c.row;
    EXPECT_EQ(keys.LastKeyChar, c.last_char);
    EXPECT_EQ(sim->MouseNow().x, 319);
    EXPECT_EQ(sim->MouseNow().y, 103);
  }
}

// Read takes the button mask twice. On two buttons, masks 1, 2 and 3 give Enter, Esc and PgUp. On
// three buttons, 1 then 5 gives PgDn, so the second reading decides. When the second reading is 0
// after a release, the first mask is kept.
TEST_F(KeyReaderTest, ButtonsMapByButtonCountAfterTheSecondReading) {
  struct Case {
    uint16_t buttons_on_mouse;
    uint16_t first_mask, second_mask;
    KeyCode code;
  } cases[] = {
      {2, 1, 1, KeyEnter}, {2, 2, 2, KeyEsc}, {2, 3, 3, KeyPgUp},  {3, 1, 5, KeyPgDn},
      {3, 6, 6, KeyPgUp},  {3, 7, 7, KeyF1},  {3, 1, 0, KeyEnter},  // released: first mask kept
      {3, 2, 2, KeyEsc},
  };
  for (const Case& c : cases) {
    // Each case reinstalls the machine, so the driver, the clock and the pointer start fresh.
    sim = &SimMachine::Install();
    sim->SetMouseDriver(true, 0xFFFF, c.buttons_on_mouse);
    InitToolkit();
    sim->MoveMouse(319, 103, c.first_mask);
    sim->Pause(150);  // the second reading comes 83 + 120 ms after the first
    sim->MoveMouse(319, 103, c.second_mask);
    EXPECT_EQ(Read(), c.code) << c.buttons_on_mouse << " buttons, masks " << c.first_mask << "/"
                              << c.second_mask;
    // Read takes at least the 203 ms of virtual time that span the two readings.
    EXPECT_GE(sim->NowMs(), 203u);
  }
}

TEST_F(KeyReaderTest, MouseIsLeftOutWithoutAUsableDriver) {
  struct Case {
    bool vector;
    uint16_t ax, buttons;
  } cases[] = {{false, 0xFFFF, 2}, {true, 0, 2}, {true, 0xFFFF, 0xFFFF}};
  for (const Case& c : cases) {
    sim = &SimMachine::Install();
    sim->SetMouseDriver(c.vector, c.ax, c.buttons);
    InitToolkit();
    EXPECT_LE(keys.MouseButtons, 0);
    sim->MoveMouse(0, 0, 1);
    sim->Pause(10);
    sim->TypeText("k");
    EXPECT_EQ(Read(), KeyChar);
    EXPECT_EQ(keys.LastKeyChar, 'k');
  }
  keys.MouseButtons = 2;
  // Even with a working driver present, MouseOn 'n' keeps the mouse out of the read.
  keys.MouseOn = 'n';
  sim->SetMouseDriver(true, 0xFFFF, 2);
  sim->TypeText("m");
  EXPECT_EQ(Read(), KeyChar);
}

TEST_F(KeyReaderTest, FlushKeysDiscardsOnlyWhatIsAlreadyTyped) {
  sim->TypeText("abc");
  sim->Pause(100);
  sim->TypeText("d");
  // KeyWaiting at time 0 brings in only "abc". 'd' is due after the 100 ms pause, so FlushKeys
  // discards "abc" and leaves 'd'.
  platform::keyboard().KeyWaiting();
  FlushKeys();
  EXPECT_EQ(Read(), KeyChar);
  EXPECT_EQ(keys.LastKeyChar, 'd');
}

}  // namespace
}  // namespace tui
