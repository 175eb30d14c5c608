#pragma once
// The clock line: the time, the weekday and the date, which the key reader
// redraws while it waits.

#include <cstdint>

namespace tui {

struct ClockLineState {
  char ClockOn = 'n';
  int16_t ClockCol = 0, ClockRow = 0;
  int16_t DateCol = 0, DateRow = 0;  // the date follows the weekday 10 columns on
};

extern ClockLineState clockLine;

// The clock line starts switched off.
void StartClockLine();
void ShowTime();
void ShowDate();

}  // namespace tui
