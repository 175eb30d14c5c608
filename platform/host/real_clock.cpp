/*
 * Reads the local time and date from the wall clock and sleeps on the monotonic clock, showing the
 * session's screen before each delay.
 */
#include "platform/host/real_clock.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/host/monotonic.h"
#include "platform/machine.h"

namespace platform::host {

TimeOfDay RealClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // The last field is hundredths of a second: 123,456,789 ns gives 12.
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 10'000'000)};
}

CalendarDate RealClock::Today() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

void RealClock::Delay(int ms) {
  // The time is counted from the call, so drawing the screen first does not
  // lengthen a speaker tone.
  const int64_t until_us = MonotonicUs() + std::max(ms, 0) * int64_t{1000};
  session().Present();
  const timespec until{static_cast<time_t>(until_us / 1'000'000),
                       static_cast<long>((until_us % 1'000'000) * 1000)};
  // Sleeping to an absolute deadline lets a signal's interruption be retried without lengthening
  // the delay.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

uint64_t RealClock::MonotonicMs() {
  return static_cast<uint64_t>(MonotonicUs() / 1000);
}

}  // namespace platform::host
