/*
 * Checks that the clock line writes the time and date at the configured cells in the display
 * kind's colours, and that a blocking key read redraws the clock while it waits.
 */
#include "tui/clockline.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "tests/tui/sim_keys.h"
#include "tui/toolkit.h"

namespace tui {
namespace {

class ClockLineTest : public SimKeysTest {};

TEST_F(ClockLineTest, ClockLineShowsTimeWeekdayAndDate) {
  clockLine.ClockCol = 60;
  clockLine.ClockRow = 1;
  clockLine.DateCol = 60;
  clockLine.DateRow = 2;
  struct Case {
    int h, m;
    const char* text;
  } times[] = {{9, 5, " 9:05"}, {13, 45, "13:45"}, {0, 0, " 0:00"}};
  for (const Case& c : times) {
    sim->SetTimeOfDay(c.h, c.m);
    ShowTime();
    EXPECT_EQ(sim->RowBytes(1, 60, 64), c.text);
  }
  EXPECT_EQ(sim->FgAt(60, 1), 2);
  EXPECT_EQ(sim->BgAt(60, 1), 1);
  sim->SetDate(1991, 1, 2, 3);
  ShowDate();
  EXPECT_EQ(sim->RowBytes(2, 60, 77), "Wednesday  1/02/91");
  // Display kind 3 draws the date white on grey, MakeAttr(15, 7).
  toolkit.DisplayKind = 3;
  sim->SetDate(2026, 12, 12, 6);
  ShowDate();
  EXPECT_EQ(sim->RowBytes(2, 60, 77), "Saturday  12/12/26");
  EXPECT_EQ(sim->AttrAt(60, 2), MakeAttr(15, 7));
}

TEST_F(ClockLineTest, ClockIsRedrawnWhileTheReaderWaits) {
  clockLine.ClockOn = 'y';
  clockLine.ClockCol = 1;
  clockLine.ClockRow = 25;
  clockLine.DateCol = 10;
  clockLine.DateRow = 25;
  // The time starts at 10:59:30 and the key arrives a minute later, so the row shows 11:00 only if
  // the reader redrew the clock during the wait.
  sim->SetTimeOfDay(10, 59, 30);
  sim->Pause(60 * 1000);
  sim->TypeText("z");
  EXPECT_EQ(Read(), KeyChar);
  EXPECT_EQ(sim->RowBytes(25, 1, 5), "11:00");
}

}  // namespace
}  // namespace tui
