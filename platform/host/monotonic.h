#pragma once
// Microseconds on the clock that never goes back, shared by the backend's
// clock and the speaker's time stamps.

#include <cstdint>
#include <ctime>

namespace platform::terminal {

inline int64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

}  // namespace platform::terminal
