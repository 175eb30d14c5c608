#include "platform/terminal/emulated_mouse.h"

#include <gtest/gtest.h>

namespace {

using platform::terminal::EmulatedMouse;
using platform::terminal::MouseReport;
using Kind = MouseReport::Kind;

MouseReport At(Kind kind, int col, int row, uint16_t button = 0) {
  MouseReport r;
  r.kind = kind;
  r.col = col;
  r.row = row;
  r.button = button;
  return r;
}

TEST(EmulatedMouse, ResetAnswersADriverWithThreeButtons) {
  EmulatedMouse m;
  const platform::MouseReset r = m.Reset();
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 3);
  EXPECT_TRUE(m.VectorSet());
  const platform::MouseStatus s = m.Status();
  EXPECT_EQ(s.x, 320);
  EXPECT_EQ(s.y, 100);
  EXPECT_EQ(s.buttons, 0);
}

TEST(EmulatedMouse, PointerMovesByTheRelativeMotionInCellsOfEight) {
  EmulatedMouse m;
  m.SetPosition(319, 103);
  m.Apply(At(Kind::kMotion, 70, 2));  // where the real pointer is: no motion yet
  EXPECT_EQ(m.Status().x, 319);
  m.Apply(At(Kind::kMotion, 67, 4));
  platform::MouseStatus s = m.Status();
  EXPECT_EQ(s.x, 319 - 3 * 8);
  EXPECT_EQ(s.y, 103 + 2 * 8);
  // Recentred, the next motion counts from the centre again.
  m.SetPosition(319, 103);
  m.Apply(At(Kind::kMotion, 67, 3));
  s = m.Status();
  EXPECT_EQ(s.x, 319);
  EXPECT_EQ(s.y, 95);
  // Far motion stops at the edges of 640 x 200.
  m.Apply(At(Kind::kMotion, 1, 1));
  m.Apply(At(Kind::kMotion, 200, 100));
  s = m.Status();
  EXPECT_EQ(s.x, 639);
  EXPECT_EQ(s.y, 199);
}

TEST(EmulatedMouse, QuickClickIsSeenByOneStatus) {
  EmulatedMouse m;
  m.Apply(At(Kind::kPress, 5, 5, 1));
  m.Apply(At(Kind::kRelease, 5, 5, 1));
  EXPECT_EQ(m.Status().buttons, 1);
  EXPECT_EQ(m.Status().buttons, 0);
  // Held buttons show until let go; two held together make a mask.
  m.Apply(At(Kind::kPress, 5, 5, 1));
  m.Apply(At(Kind::kPress, 5, 5, 4));
  EXPECT_EQ(m.Status().buttons, 5);
  EXPECT_EQ(m.Status().buttons, 5);
  m.Apply(At(Kind::kRelease, 5, 5, 7));
  EXPECT_EQ(m.Status().buttons, 0);
}

TEST(EmulatedMouse, WheelLeavesTheDeadZoneUpOrDown) {
  EmulatedMouse m;
  m.SetPosition(319, 103);
  m.Apply(At(Kind::kWheelUp, 40, 13));
  EXPECT_LT(m.Status().y / 8 + 1, 8);  // above rows 8..18
  m.SetPosition(319, 120);             // even from inside the zone, below the centre
  m.Apply(At(Kind::kWheelUp, 40, 13));
  EXPECT_LT(m.Status().y / 8 + 1, 8);
  m.SetPosition(319, 103);
  m.Apply(At(Kind::kWheelDown, 40, 13));
  EXPECT_GT(m.Status().y / 8 + 1, 18);
  EXPECT_EQ(m.Status().x, 319);
}

TEST(EmulatedMouse, StatusReadsTheTerminalFirst) {
  int reads = 0;
  EmulatedMouse m([&reads] { ++reads; });
  m.Status();
  m.Status();
  EXPECT_EQ(reads, 2);
}

}  // namespace
