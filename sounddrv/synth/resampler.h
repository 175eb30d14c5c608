#pragma once
// Converts the chip's 49716 Hz stream to the rate of the device or file with a
// windowed-sinc low-pass filter (polyphase, interpolated between phases), so
// that nothing above the new Nyquist frequency folds back as aliasing.

#include <cstdint>
#include <memory>
#include <vector>

#include "sounddrv/driver_terms.h"

namespace sounddrv {

constexpr int kResamplerPhases = 256;

struct Resampler {
  int in_rate = 0;
  int out_rate = 0;
  bool passthrough = false;
  // (kResamplerPhases + 1) rows of kResamplerTaps coefficients, shared by
  // every resampler with the same pair of rates.
  std::shared_ptr<const std::vector<float>> coefficients;
  std::vector<float> input;  // history and samples not yet used
  int64_t position = 0;      // index in input of the next output's base sample
  int64_t fraction = 0;      // next output lies fraction / out_rate past it
};

void ResamplerInit(Resampler& r, int in_rate, int out_rate);
void ResamplerPush(Resampler& r, const int16_t* in, int64_t count);
// Writes up to max outputs that the pushed input allows; returns how many.
int64_t ResamplerPull(Resampler& r, int16_t* out, int64_t max);
// Input samples still needed before the next output can be made.
int64_t ResamplerInputNeeded(const Resampler& r);

}  // namespace sounddrv
