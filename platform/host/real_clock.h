#pragma once
// The host's clock: local time and date, and delays on the monotonic clock.

#include <cstdint>

#include "platform/clock.h"

namespace platform::host {

class RealClock final : public Clock {
 public:
  TimeOfDay Now() override;
  CalendarDate Today() override;
  // Shows the latest screen (Session::Present) before it sleeps.
  void Delay(int ms) override;
  uint64_t MonotonicMs() override;
};

}  // namespace platform::host
