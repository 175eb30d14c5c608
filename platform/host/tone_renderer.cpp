#include "platform/host/tone_renderer.h"

#include <cmath>
#include <cstdlib>

namespace platform::host {

namespace {

// When the device's clock and ours drift this far apart, the sample clock is
// set again (after an underrun, or when the device starts late).
constexpr int64_t kResyncUs = 40'000;

}  // namespace

void ToneRenderer::Switch(int64_t at_us, int hz) {
  std::lock_guard lock(mutex_);
  changes_.push_back({at_us, hz < 0 ? 0 : hz});
}

bool ToneRenderer::Busy() {
  std::lock_guard lock(mutex_);
  return hz_ != 0 || !changes_.empty();
}

int64_t ToneRenderer::SampleAt(int64_t us) const {
  const int64_t d = us - base_us_;
  // Floor division, so that equal intervals always span equal sample counts.
  const int64_t num = d * rate_;
  return num >= 0 ? num / 1'000'000 : -((-num + 999'999) / 1'000'000);
}

void ToneRenderer::Render(int16_t* out, int frames, int64_t now_us) {
  std::lock_guard lock(mutex_);
  const int64_t window_us = now_us - latency_us_;
  const int64_t expected_us = base_us_ + next_sample_ * 1'000'000 / rate_;
  if (!started_ || std::llabs(expected_us - window_us) > kResyncUs) {
    base_us_ = window_us;
    next_sample_ = 0;
    started_ = true;
  }
  for (int i = 0; i < frames; ++i) {
    const int64_t sample = next_sample_ + i;
    while (!changes_.empty() && SampleAt(changes_.front().at_us) <= sample) {
      hz_ = changes_.front().hz;
      changes_.pop_front();
    }
    if (hz_ == 0) {
      out[i] = 0;
      continue;
    }
    out[i] = phase_ < 0.5 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
    phase_ += static_cast<double>(hz_) / rate_;
    phase_ -= std::floor(phase_);
  }
  next_sample_ += frames;
}

}  // namespace platform::host
