/*
 * Runs the driver in this process and moves its sequencer only when a call would leave the caller
 * waiting. Each such call gets one step of step_ samples, after which every voice's note starts
 * are recorded in milliseconds.
 */
#include "stepped_driver.h"

#include "sounddrv/in_process.h"
#include "sounddrv/synth/driver.h"

namespace sounddrv_test {

SteppedDriver::SteppedDriver(int step)
    : step_(step), driver_(std::make_unique<sounddrv::Driver>()), seen_(sounddrv::kVoiceCount, -1) {
  sounddrv::DriverConfig config;
  config.refusal_wait_ms = 0;
  sounddrv::DriverInit(*driver_, config);
  calls_ = std::make_unique<sounddrv::InProcessDriver>(*driver_);
}

SteppedDriver::~SteppedDriver() = default;

platform::sound::IdentityReply SteppedDriver::FetchIdentity(
    uint8_t (&bytes)[platform::sound::kIdentityBytes]) {
  return calls_->FetchIdentity(bytes);
}

std::optional<int16_t> SteppedDriver::Call(uint16_t function,
                                           std::span<const platform::sound::DriverArg> args) {
  const std::optional<int16_t> ax = calls_->Call(function, args);
  // Function 4 answering non-zero is taken as still playing. Any other function answering 0 is
  // taken as refused. Either way one step lets the clock run, so a retry can go through.
  const bool busy = function == 4 && ax.value_or(0) != 0;
  const bool refused = function != 4 && ax.has_value() && *ax == 0;
  if (busy || refused) Step();
  return ax;
}

void SteppedDriver::PlayOut() {
  while (sounddrv::SeqPending(driver_->seq)) Step();
}

void SteppedDriver::Step() {
  std::vector<int16_t> samples(step_);
  sounddrv::SeqRender(driver_->seq, samples.data(), step_);
  for (int v = 0; v < sounddrv::kVoiceCount; ++v) {
    const sounddrv::VoiceQueue& q = driver_->seq.queues[v];
    // A new note shows as a changed note_end while the voice sounds. seen_ starts at -1, so the
    // first note counts.
    if (!q.sounding || q.note_end == seen_[v]) continue;
    seen_[v] = q.note_end;
    // The time is the clock after the step, so it can trail the true start by up to step_ samples.
    onsets_[v].push_back(1000.0 * static_cast<double>(driver_->seq.clock_samples) /
                         sounddrv::kChipRate);
  }
}

}  // namespace sounddrv_test
