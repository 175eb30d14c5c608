#pragma once
// Microseconds on the clock that never goes back, shared by the host's
// clock, the speaker's time stamps and the terminal's key timing.

#include <cstdint>
#include <ctime>

namespace platform::host {

inline int64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

}  // namespace platform::host
