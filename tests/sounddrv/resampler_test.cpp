// The resampler keeps pitch and level and keeps out what would alias.
#include "sounddrv/synth/resampler.h"

#include <gtest/gtest.h>

#include <cmath>

#include "measure.h"
#include "sounddrv/fm/chip.h"

namespace {

using namespace sounddrv;
using namespace sounddrv_test;

Samples Sine(double hz, double amplitude, size_t n) {
  Samples s(n);
  for (size_t i = 0; i < n; ++i) {
    s[i] =
        static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / fm::kChipRate)));
  }
  return s;
}

// Pushes the input in uneven pieces, as the device and the file writer do.
Samples Convert(const Samples& in, int out_rate) {
  Resampler r;
  ResamplerInit(r, fm::kChipRate, out_rate);
  Samples out;
  int16_t buffer[777];
  size_t at = 0;
  size_t piece = 1;
  while (at < in.size()) {
    const size_t n = std::min(piece, in.size() - at);
    ResamplerPush(r, in.data() + at, static_cast<int64_t>(n));
    at += n;
    piece = piece * 3 % 1009 + 1;
    int64_t made;
    while ((made = ResamplerPull(r, buffer, 777)) > 0) out.insert(out.end(), buffer, buffer + made);
  }
  return out;
}

TEST(Resampler, KeepsPitchAndLevel) {
  for (int rate : {44100, 48000, 22050, fm::kChipRate}) {
    for (double hz : {440.0, 1000.0, 0.35 * rate}) {
      const Samples out = Convert(Sine(hz, 10000, fm::kChipRate), rate);
      // As many samples as the time takes, less the filter's delay.
      EXPECT_NEAR(static_cast<double>(out.size()), rate, 40) << rate;
      const size_t b = out.size() / 10;
      const size_t e = out.size() - b;
      EXPECT_NEAR(ZeroCrossingFrequency(out, b, e, rate) / hz, 1.0, 1e-4) << rate << " " << hz;
      EXPECT_NEAR(Db(ToneAmplitude(out, b, e, hz, rate) / 10000), 0.0, 0.1) << rate << " " << hz;
    }
  }
}

TEST(Resampler, RejectsWhatWouldAlias) {
  // 23.5 kHz fits under the chip's Nyquist frequency but not under 44.1 kHz's:
  // it must not come out as a 20.6 kHz ghost.
  const Samples out = Convert(Sine(23500, 10000, fm::kChipRate), 44100);
  const size_t b = out.size() / 10;
  const size_t e = out.size() - b;
  EXPECT_LT(Db(Rms(out, b, e) / (10000 / std::sqrt(2.0))), -60);
  // While 17 kHz, inside the band, passes.
  const Samples pass = Convert(Sine(17000, 10000, fm::kChipRate), 44100);
  EXPECT_NEAR(Db(ToneAmplitude(pass, b, e, 17000, 44100) / 10000), 0.0, 0.5);
}

TEST(Resampler, SameInputSameOutput) {
  const Samples in = Sine(1234.5, 20000, 20000);
  EXPECT_EQ(Convert(in, 44100), Convert(in, 44100));
}

}  // namespace
