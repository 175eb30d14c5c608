/*
 * Builds, for each pair of rates, a table of normalised low-pass kernels at kResamplerPhases + 1
 * sub-sample offsets, cached per process so resamplers with the same rates share one. Push appends
 * chip samples; Pull walks position and fraction through them, blending the two nearest phase rows
 * for each output, and produces output only while a whole kResamplerTaps window is buffered. Equal
 * rates skip the filter and copy samples through.
 */
#include "sounddrv/synth/resampler.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace sounddrv {

namespace {

constexpr double kKaiserBeta = 7.0;  // about 70 dB of stop-band rejection
constexpr int64_t kCompactAt = 8192;

// Modified Bessel function of order zero by its power series, stopping after 49 terms or once a
// term falls below 1e-12 of the sum.
double BesselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < 1e-12 * sum) break;
  }
  return sum;
}

// The low-pass kernel at tau input samples from the output instant.
double Kernel(double tau, double cutoff) {
  // The kernel is nonzero only strictly inside plus or minus kResamplerTaps / 2 input samples, and
  // the Kaiser window shapes the sinc over that span.
  const double half = kResamplerTaps / 2.0;
  const double x = tau / half;
  if (x <= -1.0 || x >= 1.0) return 0.0;
  const double arg = 2.0 * cutoff * tau;
  const double sinc = arg == 0.0 ? 1.0 : std::sin(M_PI * arg) / (M_PI * arg);
  const double window = BesselI0(kKaiserBeta * std::sqrt(1.0 - x * x)) / BesselI0(kKaiserBeta);
  return 2.0 * cutoff * sinc * window;
}

std::vector<float> BuildCoefficients(int in_rate, int out_rate) {
  // The transition band (about 0.069 of the input rate for these taps) ends at
  // the lower of the two Nyquist frequencies.
  const double nyquist = 0.5 * std::min(1.0, static_cast<double>(out_rate) / in_rate);
  // For 49716 to 44100 Hz, nyquist = 0.5 × 44100 / 49716 ≈ 0.4435 of the input rate, so cutoff ≈
  // 0.4092; when upsampling, nyquist stays 0.5.
  const double cutoff = nyquist - 0.0343;
  std::vector<float> coefficients(static_cast<size_t>(kResamplerPhases + 1) * kResamplerTaps);
  std::vector<double> taps(kResamplerTaps);
  for (int p = 0; p <= kResamplerPhases; ++p) {
    float* row = &coefficients[static_cast<size_t>(p) * kResamplerTaps];
    double sum = 0.0;
    for (int m = 0; m < kResamplerTaps; ++m) {
      // The output lies p / kResamplerPhases past the base sample; the extra row p =
      // kResamplerPhases lets Pull blend past the last phase.
      const double tau = static_cast<double>(p) / kResamplerPhases + kResamplerTaps / 2 - 1 - m;
      taps[m] = Kernel(tau, cutoff);
      sum += taps[m];
    }
    // Each row sums to 1, so a constant input comes out unchanged.
    for (int m = 0; m < kResamplerTaps; ++m) row[m] = static_cast<float>(taps[m] / sum);
  }
  return coefficients;
}

std::shared_ptr<const std::vector<float>> Coefficients(int in_rate, int out_rate) {
  static std::mutex mu;
  static std::map<std::pair<int, int>, std::shared_ptr<const std::vector<float>>> made;
  std::lock_guard<std::mutex> lock(mu);
  auto& slot = made[{in_rate, out_rate}];
  if (!slot)
    slot = std::make_shared<const std::vector<float>>(BuildCoefficients(in_rate, out_rate));
  return slot;
}

}  // namespace

void ResamplerInit(Resampler& r, int in_rate, int out_rate) {
  r = Resampler{};
  r.in_rate = in_rate;
  r.out_rate = out_rate;
  r.passthrough = in_rate == out_rate;
  if (r.passthrough) return;
  r.coefficients = Coefficients(in_rate, out_rate);
  // History before the first sample is silence.
  r.input.assign(kResamplerTaps / 2 - 1, 0.0f);
}

void ResamplerPush(Resampler& r, const int16_t* in, int64_t count) {
  // Used input is erased only once position passes kCompactAt, so the erase stays rare.
  if (r.position > kCompactAt) {
    r.input.erase(r.input.begin(), r.input.begin() + r.position);
    r.position = 0;
  }
  r.input.reserve(r.input.size() + static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) r.input.push_back(in[i]);
}

int64_t ResamplerInputNeeded(const Resampler& r) {
  const int64_t window = r.passthrough ? 1 : kResamplerTaps;
  return std::max<int64_t>(0, r.position + window - static_cast<int64_t>(r.input.size()));
}

int64_t ResamplerPull(Resampler& r, int16_t* out, int64_t max) {
  int64_t made = 0;
  const int64_t available = static_cast<int64_t>(r.input.size());
  if (r.passthrough) {
    while (made < max && r.position < available) {
      out[made++] = static_cast<int16_t>(r.input[static_cast<size_t>(r.position++)]);
    }
    return made;
  }
  while (made < max && r.position + kResamplerTaps <= available) {
    // Example at out_rate 44100: fraction 100 gives scaled 25600, phase 0 and weight ≈ 0.58, so
    // the output blends rows 0 and 1.
    const int64_t scaled = r.fraction * kResamplerPhases;
    const int64_t phase = scaled / r.out_rate;
    const float weight = static_cast<float>(scaled % r.out_rate) / static_cast<float>(r.out_rate);
    const float* a = &(*r.coefficients)[static_cast<size_t>(phase) * kResamplerTaps];
    const float* b = a + kResamplerTaps;
    const float* x = &r.input[static_cast<size_t>(r.position)];
    float acc_a = 0.0f;
    float acc_b = 0.0f;
    for (int m = 0; m < kResamplerTaps; ++m) {
      acc_a += a[m] * x[m];
      acc_b += b[m] * x[m];
    }
    const float y = acc_a + (acc_b - acc_a) * weight;
    out[made++] = static_cast<int16_t>(std::clamp(std::lround(y), -32768L, 32767L));
    // Advances by in_rate / out_rate input samples in exact integers: from fraction 0 at 49716 to
    // 44100, position moves on 1 and fraction becomes 5616.
    r.fraction += r.in_rate;
    r.position += r.fraction / r.out_rate;
    r.fraction %= r.out_rate;
  }
  return made;
}

}  // namespace sounddrv
