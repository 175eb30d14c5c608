#pragma once
// The driver in this process, its clock moved by the test alone: after a
// call that makes the caller wait (a refused call, or "still playing"), one
// step of a few chip samples, after which every voice is looked at. Notes
// where the driver's sequencer starts each note, so that other programs'
// tests can hold their timing against the driver's.

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/sound/driver.h"
#include "sounddrv/driver_terms.h"

namespace sounddrv {
struct Driver;
class InProcessDriver;
}  // namespace sounddrv

namespace sounddrv_test {

// Milliseconds of song time at which each note starts, by voice.
using Onsets = std::map<int, std::vector<double>>;

class SteppedDriver final : public platform::sound::DriverTransport {
 public:
  // A note is seen at most `step` chip samples after its start.
  explicit SteppedDriver(int step);
  ~SteppedDriver() override;
  SteppedDriver(const SteppedDriver&) = delete;
  SteppedDriver& operator=(const SteppedDriver&) = delete;

  platform::sound::IdentityReply FetchIdentity(
      uint8_t (&bytes)[platform::sound::kIdentityBytes]) override;
  std::optional<int16_t> Call(uint16_t function,
                              std::span<const platform::sound::DriverArg> args) override;

  // Steps until everything sent has played.
  void PlayOut();
  const Onsets& onsets() const { return onsets_; }

 private:
  void Step();

  int step_;
  std::unique_ptr<sounddrv::Driver> driver_;
  std::unique_ptr<sounddrv::InProcessDriver> calls_;
  std::vector<sounddrv::Beats> seen_;
  Onsets onsets_;
};

}  // namespace sounddrv_test
