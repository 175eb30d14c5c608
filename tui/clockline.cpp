/*
 * Draws the clock line from the platform clock: the time at ClockCol/ClockRow, and the weekday
 * followed by the date at DateCol/DateRow, all read from the shared clockLine state.
 */
#include "tui/clockline.h"

#include <array>
#include <string>

#include "platform/machine.h"
#include "tui/toolkit.h"

namespace tui {

ClockLineState clockLine;

namespace {

// Two digits, or a pad character followed by the one digit.
std::string TwoDigits(int value, char pad) {
  std::string digits = std::to_string(value);
  // Pads only single digits, so 7 with '0' gives "07"; longer values come back unchanged.
  if (digits.size() == 1) digits.insert(digits.begin(), pad);
  return digits;
}

}  // namespace

void StartClockLine() {
  clockLine.ClockOn = 'n';
}

void ShowTime() {
  const platform::TimeOfDay t = platform::clock().Now();
  // At 9:05 this gives " 9:05", because the hour is blank-padded and the minute zero-padded.
  const std::string text = TwoDigits(t.hour, ' ') + ":" + TwoDigits(t.minute, '0');
  WriteAt(clockLine.ClockCol, clockLine.ClockRow, 2, 1, 15, 7, 15, 7, text);
}

void ShowDate() {
  static constexpr std::array<const char*, 7> kWeekdays = {
      "Sunday   ", "Monday   ", "Tuesday  ", "Wednesday", "Thursday ", "Friday   ", "Saturday "};
  const platform::CalendarDate d = platform::clock().Today();
  const std::string year = std::to_string(d.year);
  // Keeps the third and fourth characters, so 1994 gives "94"; a year shorter than four digits
  // shows "00".
  const std::string year_digits = year.size() >= 4 ? year.substr(2, 2) : "00";
  const std::string date =
      TwoDigits(d.month, ' ') + "/" + TwoDigits(d.day, '0') + "/" + year_digits;
  const std::string weekday = d.weekday >= 0 && d.weekday <= 6 ? kWeekdays[d.weekday] : "         ";
  WriteAt(clockLine.DateCol, clockLine.DateRow, 2, 1, 15, 7, 15, 7, weekday);
  WriteAt(clockLine.DateCol + 10, clockLine.DateRow, 2, 1, 15, 7, 15, 7, date);
}

}  // namespace tui
