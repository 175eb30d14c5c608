// The FM chip model measured on its rendered samples against the chip's
// published figures: pitch, levels, envelope times, waveforms, feedback,
// connection, tremolo and vibrato, rhythm mode.
#include "sounddrv/fm/chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "measure.h"

namespace {

using namespace sounddrv::fm;
using namespace sounddrv_test;

struct OpSetup {
  int mult = 1;
  int tl = 0;
  int ksl = 0;
  int ar = 15;
  int dr = 0;
  int sl = 0;
  int rr = 15;
  bool sustained = true;
  bool ksr = false;
  bool am = false;
  bool vib = false;
  int waveform = 0;
};

void WriteOp(FmChip& c, int offset, const OpSetup& op) {
  FmWrite(c, 0x20 + offset,
          (op.am ? 0x80 : 0) | (op.vib ? 0x40 : 0) | (op.sustained ? 0x20 : 0) |
              (op.ksr ? 0x10 : 0) | op.mult);
  FmWrite(c, 0x40 + offset, op.ksl << 6 | op.tl);
  FmWrite(c, 0x60 + offset, op.ar << 4 | op.dr);
  FmWrite(c, 0x80 + offset, op.sl << 4 | op.rr);
  FmWrite(c, 0xE0 + offset, op.waveform);
}

// A modulator that never sounds: attack rate 0 keeps it silent.
constexpr OpSetup kMute{.ar = 0};

void Frequency(FmChip& c, int ch, int fnum, int block, bool key) {
  FmWrite(c, 0xA0 + ch, fnum & 0xFF);
  FmWrite(c, 0xB0 + ch, (key ? 0x20 : 0) | block << 2 | fnum >> 8);
}

// Channel ch sounds only what the two setups make, in the given connection.
void Voice(FmChip& c, int ch, const OpSetup& mod, const OpSetup& car, bool additive, int feedback,
           int fnum, int block, bool key = true) {
  WriteOp(c, ModulatorOffset(ch), mod);
  WriteOp(c, ModulatorOffset(ch) + 3, car);
  FmWrite(c, 0xC0 + ch, feedback << 1 | (additive ? 1 : 0));
  Frequency(c, ch, fnum, block, key);
}

void CarrierTone(FmChip& c, const OpSetup& car, int fnum, int block) {
  Voice(c, 0, kMute, car, true, 0, fnum, block);
}

Samples Render(FmChip& c, size_t n) {
  Samples s(n);
  FmRender(c, s.data(), n);
  return s;
}

FmChip Fresh(bool wave_select = false) {
  FmChip c;
  FmReset(c);
  if (wave_select) FmWrite(c, 0x01, 0x20);
  return c;
}

// Block 1, F-number 512, multiple 8: exactly 128 samples a period (388.4 Hz),
// with the sine's peak on a sample; low enough that key scaling adds nothing.
constexpr int kGridFnum = 512;
constexpr int kGridBlock = 1;
constexpr int kGridMult = 8;
constexpr size_t kGridPeriod = 128;

// The published MULTIPLE factors.
constexpr double kMultiple[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};

TEST(FmChip, NoteFrequencyWithinATenthOfAPercent) {
  struct Case {
    int fnum, block, mult;
  };
  const Case cases[] = {{0x241, 4, 1}, {0x2AE, 4, 1}, {0x16B, 2, 1}, {0x3FF, 7, 1},
                        {0x200, 0, 1}, {0x181, 3, 0}, {0x1CA, 5, 2}, {0x157, 3, 15}};
  for (const Case& k : cases) {
    FmChip c = Fresh();
    CarrierTone(c, {.mult = k.mult}, k.fnum, k.block);
    const Samples s = Render(c, kChipRate);
    const double multiple = kMultiple[k.mult];
    const double expected =
        k.fnum * static_cast<double>(kChipRate) / std::exp2(20 - k.block) * multiple;
    const double measured = ZeroCrossingFrequency(s, 0, s.size(), kChipRate);
    EXPECT_NEAR(measured / expected, 1.0, 0.001)
        << "fnum " << k.fnum << " block " << k.block << " mult " << k.mult;
  }
}

double SustainPeak(const OpSetup& car, int fnum = kGridFnum, int block = kGridBlock) {
  FmChip c = Fresh();
  CarrierTone(c, car, fnum, block);
  const Samples s = Render(c, kChipRate / 4);
  return PeakAbs(s, s.size() / 2, s.size());
}

TEST(FmChip, TotalLevelIsThreeQuartersOfADecibelAStep) {
  const double full = SustainPeak({.mult = kGridMult});
  EXPECT_NEAR(full, 4084, 2);
  for (int tl : {1, 4, 8, 16, 32, 48}) {
    const double peak = SustainPeak({.mult = kGridMult, .tl = tl});
    // The chip's output is a whole number: allow for its last two steps.
    EXPECT_NEAR(Db(full / peak), 0.75 * tl, 0.05 + Db((peak + 2) / peak)) << "TL " << tl;
  }
}

TEST(FmChip, KeyScaleLevelFollowsTheDatasheetCurve) {
  struct Case {
    int fnum, block, ksl;
    double db;
  };
  // Block 7, top F-number nibble 15 is 21 dB on the 3 dB/octave curve; each
  // block lower takes 3 dB off. KSL 1 is 3 dB/octave, 2 is 1.5, 3 is 6.
  const Case cases[] = {{0x3C0, 7, 1, 21.0}, {0x3C0, 7, 2, 10.5}, {0x3C0, 7, 3, 42.0},
                        {0x100, 7, 1, 15.0}, {0x100, 5, 1, 9.0},  {0x100, 2, 1, 0.0},
                        {0x040, 7, 1, 9.0}};
  for (const Case& k : cases) {
    const double plain = SustainPeak({}, k.fnum, k.block);
    const double scaled = SustainPeak({.ksl = k.ksl}, k.fnum, k.block);
    EXPECT_NEAR(Db(plain / scaled), k.db, 0.1 + Db((scaled + 2) / scaled))
        << "fnum " << k.fnum << " block " << k.block;
  }
}

// Documented envelope times: attack from silence to full level, and decay or
// release over the whole 96 dB, at rate offset 0; both halve with each rate
// step, and a rate offset of 3 takes them to 4/7.
double AttackMs(int rate) {
  return 2826.24 / std::exp2(rate - 1);
}
double DecayMs(int rate) {
  return 39280.64 / std::exp2(rate - 1);
}
constexpr double kOffset3 = 4.0 / 7.0;

// Block 7, F-number 512: 16 samples a period (3107 Hz) with both peaks on a
// sample, so the level is seen every 8 samples. Its key code is 15: without
// KSR the rate offset is 15 / 4 = 3; with KSR it is 15.
constexpr int kFastFnum = 512;
constexpr int kFastBlock = 7;
constexpr size_t kHalfPeriod = 8;

double Ms(double samples) {
  return samples * 1000.0 / kChipRate;
}

TEST(FmChip, AttackTimesMatchTheRateTable) {
  for (int ar : {3, 5, 7}) {
    FmChip c = Fresh();
    CarrierTone(c, {.ar = ar}, kFastFnum, kFastBlock);
    const double expected = AttackMs(ar) * kOffset3;
    const Samples s = Render(c, static_cast<size_t>(expected * 1.3 * kChipRate / 1000));
    const long full = FirstReaching(s, 0, 4084 * std::pow(10.0, -0.1 / 20));
    ASSERT_GE(full, 0) << "AR " << ar << " never reached full level";
    EXPECT_NEAR(Ms(full) / expected, 1.0, 0.02) << "AR " << ar;
  }
  FmChip c = Fresh();
  CarrierTone(c, {.ar = 15}, kFastFnum, kFastBlock);
  EXPECT_EQ(FirstReaching(Render(c, 16), 0, 4084), 4) << "AR 15 is instant";
}

// Time for the level to fall 36 dB from the start, scaled to 96 dB; the window
// must hold a peak of the waveform.
double FallTimeMs(const Samples& s, size_t window = kHalfPeriod) {
  const auto peaks = WindowPeaks(s, window);
  for (size_t i = 0; i < peaks.size(); ++i) {
    if (peaks[i] < 4084 * std::pow(10.0, -35.9 / 20)) return Ms(i * window) * 96.0 / 36.0;
  }
  return -1;
}

TEST(FmChip, DecayAndReleaseTimesMatchTheRateTable) {
  for (int rate : {3, 5, 7}) {
    const double expected = DecayMs(rate) * kOffset3;
    const size_t length = static_cast<size_t>(expected * 0.5 * kChipRate / 1000);
    FmChip c = Fresh();
    CarrierTone(c, {.dr = rate, .sl = 15}, kFastFnum, kFastBlock);
    EXPECT_NEAR(FallTimeMs(Render(c, length)) / expected, 1.0, 0.02) << "DR " << rate;

    FmChip r = Fresh();
    CarrierTone(r, {.rr = rate}, kFastFnum, kFastBlock);
    Frequency(r, 0, kFastFnum, kFastBlock, false);
    EXPECT_NEAR(FallTimeMs(Render(r, length)) / expected, 1.0, 0.02) << "RR " << rate;
  }
}

TEST(FmChip, KeyScaleRateSpeedsUpHighNotes) {
  // Key code 15: with KSR, DR 3 decays as rate 6 with offset 3; block 1 (key
  // code 3) has offset 3 with KSR and 0 without.
  struct Case {
    int block;
    bool ksr;
    double expected_ms;
  };
  const Case cases[] = {{kFastBlock, true, DecayMs(6) * kOffset3},
                        {kFastBlock, false, DecayMs(3) * kOffset3},
                        {1, true, DecayMs(3) * kOffset3},
                        {1, false, DecayMs(3)}};
  for (const Case& k : cases) {
    FmChip c = Fresh();
    // Multiple 15 keeps block 1 at a pitch with a short period (68.3 samples).
    CarrierTone(c, {.mult = k.block == 1 ? 15 : 1, .dr = 3, .sl = 15, .ksr = k.ksr}, kFastFnum,
                k.block);
    const Samples s = Render(c, static_cast<size_t>(k.expected_ms * 0.5 * kChipRate / 1000));
    EXPECT_NEAR(FallTimeMs(s, k.block == 1 ? 69 : kHalfPeriod) / k.expected_ms, 1.0, 0.03)
        << "block " << k.block << " KSR " << k.ksr;
  }
}

TEST(FmChip, SustainLevelHoldsOnlyForTheSustainingEnvelope) {
  for (bool sustained : {true, false}) {
    FmChip c = Fresh();
    // SL 4 is 12 dB; DR 10 reaches it in about 15 ms; RR 6 then falls slowly.
    CarrierTone(c, {.mult = kGridMult, .dr = 10, .sl = 4, .rr = 6, .sustained = sustained},
                kGridFnum, kGridBlock);
    const Samples s = Render(c, kChipRate / 2);
    const double early = PeakAbs(s, kChipRate / 20, kChipRate / 20 + kGridPeriod);
    const double late = PeakAbs(s, s.size() - kGridPeriod, s.size());
    if (sustained) {
      EXPECT_NEAR(Db(4084 / early), 12.0, 0.2);
      EXPECT_NEAR(Db(4084 / late), 12.0, 0.2);
    } else {
      EXPECT_GT(Db(4084 / late), Db(4084 / early) + 10) << "keeps falling while the key is held";
    }
  }
}

double Correlation(const Samples& s, const std::vector<double>& ideal) {
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < ideal.size(); ++i) {
    sxy += s[i] * ideal[i];
    sxx += static_cast<double>(s[i]) * s[i];
    syy += ideal[i] * ideal[i];
  }
  return sxy / std::sqrt(sxx * syy);
}

TEST(FmChip, FourWaveformsBehindTheEnableBit) {
  for (int waveform = 0; waveform < 4; ++waveform) {
    FmChip c = Fresh(/*wave_select=*/true);
    CarrierTone(c, {.mult = kGridMult, .waveform = waveform}, kGridFnum, kGridBlock);
    const Samples s = Render(c, kGridPeriod);
    std::vector<double> ideal(kGridPeriod);
    for (size_t i = 0; i < kGridPeriod; ++i) {
      const double x = std::sin(2 * M_PI * i / kGridPeriod);
      const size_t quarter = i / (kGridPeriod / 4);
      switch (waveform) {
        case 0:
          ideal[i] = x;
          break;
        case 1:
          ideal[i] = x > 0 ? x : 0;
          break;
        case 2:
          ideal[i] = std::abs(x);
          break;
        default:
          ideal[i] = quarter % 2 == 0 ? std::abs(x) : 0;
          break;
      }
    }
    EXPECT_GT(Correlation(s, ideal), 0.999) << "waveform " << waveform;
    for (size_t i = 0; i < kGridPeriod; ++i) {
      if (ideal[i] == 0 && i % (kGridPeriod / 2) != 0) {
        EXPECT_EQ(s[i], 0) << waveform << " @" << i;
      }
      if (waveform >= 2) {
        EXPECT_GE(s[i], 0) << waveform << " @" << i;
      }
    }
  }
  // With the enable bit clear the waveform write does not land: a sine.
  FmChip c = Fresh(/*wave_select=*/false);
  CarrierTone(c, {.mult = kGridMult, .waveform = 1}, kGridFnum, kGridBlock);
  const Samples s = Render(c, kGridPeriod);
  EXPECT_NEAR(s[kGridPeriod * 3 / 4], -4084, 2) << "negative half present";
}

// Harmonic content (2nd to 5th) against the fundamental, in dB.
double HarmonicsDb(const Samples& s, double f0) {
  const double fundamental = ToneAmplitude(s, 0, s.size(), f0, kChipRate);
  double power = 0;
  for (int h = 2; h <= 5; ++h)
    power += std::pow(ToneAmplitude(s, 0, s.size(), h * f0, kChipRate), 2);
  return Db(std::sqrt(power) / fundamental);
}

constexpr double kGridHz = static_cast<double>(kChipRate) / kGridPeriod;

TEST(FmChip, FeedbackAddsHarmonics) {
  double previous = -1e9;
  for (int feedback : {0, 1, 2, 3, 4, 5, 6}) {
    FmChip c = Fresh();
    // The modulator alone is heard (additive connection, silent carrier).
    Voice(c, 0, {.mult = kGridMult}, kMute, true, feedback, kGridFnum, kGridBlock);
    const Samples s = Render(c, kGridPeriod * 256);
    const double harmonics = HarmonicsDb(s, kGridHz);
    if (feedback == 0) {
      EXPECT_LT(harmonics, -50);
    }
    // Each step doubles the feedback until the tone is mostly harmonics.
    EXPECT_GT(harmonics, previous + (feedback <= 4 ? 3 : 0.5)) << "feedback " << feedback;
    previous = harmonics;
  }
  EXPECT_GT(previous, -3) << "strong feedback is rich in harmonics";
}

TEST(FmChip, ConnectionChoosesModulationOrSum) {
  // Carrier at half the grid pitch, modulator at the grid pitch, both full.
  const OpSetup mod{.mult = kGridMult};
  const OpSetup car{.mult = kGridMult / 2};
  const double fc = kGridHz / 2;
  const size_t n = kGridPeriod * 512;
  FmChip sum = Fresh();
  Voice(sum, 0, mod, car, /*additive=*/true, 0, kGridFnum, kGridBlock);
  const Samples a = Render(sum, n);
  EXPECT_NEAR(ToneAmplitude(a, 0, n, fc, kChipRate), 4084, 40);
  EXPECT_NEAR(ToneAmplitude(a, 0, n, 2 * fc, kChipRate), 4084, 40);
  EXPECT_LT(ToneAmplitude(a, 0, n, 3 * fc, kChipRate), 10);

  // The modulator 24 dB down: a modulation index near 1.6.
  FmChip fm = Fresh();
  Voice(fm, 0, {.mult = kGridMult, .tl = 32}, car, /*additive=*/false, 0, kGridFnum, kGridBlock);
  const Samples b = Render(fm, n);
  // Frequency modulation spreads the carrier into sidebands at fc + k * 2fc.
  EXPECT_GT(ToneAmplitude(b, 0, n, 3 * fc, kChipRate), 800);
  EXPECT_GT(ToneAmplitude(b, 0, n, 5 * fc, kChipRate), 400);
  EXPECT_LT(ToneAmplitude(b, 0, n, 2 * fc, kChipRate), 10) << "the modulator itself is not heard";
}

TEST(FmChip, TremoloDepthAndRate) {
  for (bool deep : {true, false}) {
    FmChip c = Fresh();
    FmWrite(c, 0xBD, deep ? 0x80 : 0x00);
    CarrierTone(c, {.mult = kGridMult, .am = true}, kGridFnum, kGridBlock);
    const Samples s = Render(c, kChipRate);
    const auto peaks = WindowPeaks(s, kGridPeriod);
    double lo = 1e9, hi = 0;
    for (double p : peaks) {
      lo = std::min(lo, p);
      hi = std::max(hi, p);
    }
    EXPECT_NEAR(Db(hi / lo), deep ? 4.8 : 1.0, deep ? 0.3 : 0.2) << "deep " << deep;
    // Rate: the quietest moments come once a period.
    std::vector<size_t> troughs;
    for (size_t i = 1; i + 1 < peaks.size(); ++i) {
      if (peaks[i] == lo && (troughs.empty() || i - troughs.back() > 20)) troughs.push_back(i);
    }
    ASSERT_GE(troughs.size(), 2u);
    const double hz = kChipRate / static_cast<double>((troughs[1] - troughs[0]) * kGridPeriod);
    EXPECT_NEAR(hz, 3.7, 0.2);
  }
}

TEST(FmChip, VibratoDepthAndRate) {
  for (bool deep : {true, false}) {
    FmChip c = Fresh();
    FmWrite(c, 0xBD, deep ? 0x40 : 0x00);
    // 3107 Hz: 16 samples a period.
    CarrierTone(c, {.mult = 1, .vib = true}, 512, 7);
    const Samples s = Render(c, kChipRate);
    double lo = 1e9, hi = 0;
    std::vector<double> track;
    for (size_t at = 0; at + 320 <= s.size(); at += 160) {
      const double f = ZeroCrossingFrequency(s, at, at + 320, kChipRate);
      track.push_back(f);
      lo = std::min(lo, f);
      hi = std::max(hi, f);
    }
    const double cents = 1200 * std::log2(hi / lo);
    EXPECT_NEAR(cents, deep ? 28 : 14, 3) << "peak to peak, deep " << deep;
    // Rate: count upward passes through the centre over the second.
    const double centre = std::sqrt(hi * lo);
    int passes = 0;
    for (size_t i = 1; i < track.size(); ++i) passes += track[i - 1] < centre && track[i] >= centre;
    EXPECT_NEAR(passes, 6, 1);
  }
}

TEST(FmChip, RhythmModeDrums) {
  struct Drum {
    uint8_t bit;
    bool noisy;
  };
  // Bass drum, snare, tom, cymbal, hi-hat.
  const Drum drums[] = {{0x10, false}, {0x08, true}, {0x04, false}, {0x02, false}, {0x01, true}};
  for (const Drum& d : drums) {
    FmChip c = Fresh();
    for (int ch = 6; ch < 9; ++ch)
      Voice(c, ch, {.mult = 1}, {.mult = 1}, false, 0, 0x200, 5, false);
    // Rhythm mode on, nothing keyed: silence.
    FmWrite(c, 0xBD, 0x20);
    EXPECT_EQ(PeakAbs(Render(c, 4096), 0, 4096), 0);
    FmWrite(c, 0xBD, 0x20 | d.bit);
    const Samples s = Render(c, 8192);
    EXPECT_GT(Rms(s, 0, s.size()), 1000) << "drum bit " << int(d.bit);
    const double flatness = SpectralFlatness(s, 0, 8192);
    if (d.noisy) {
      EXPECT_GT(flatness, 0.2) << "drum bit " << int(d.bit);
    } else {
      EXPECT_LT(flatness, 0.1) << "drum bit " << int(d.bit);
    }
    // Outside rhythm mode the drum bits key nothing.
    FmChip m = Fresh();
    for (int ch = 6; ch < 9; ++ch)
      Voice(m, ch, {.mult = 1}, {.mult = 1}, false, 0, 0x200, 5, false);
    FmWrite(m, 0xBD, d.bit);
    EXPECT_EQ(PeakAbs(Render(m, 1024), 0, 1024), 0);
  }
}

TEST(FmChip, SilentAfterRelease) {
  FmChip c = Fresh();
  // RR 8: the full 96 dB in 306.88 ms.
  CarrierTone(c, {.mult = kGridMult, .rr = 8}, kGridFnum, kGridBlock);
  Render(c, 4096);
  EXPECT_FALSE(FmSilent(c));
  Frequency(c, 0, kGridFnum, kGridBlock, false);
  const Samples s = Render(c, static_cast<size_t>(0.33 * kChipRate));
  EXPECT_GT(PeakAbs(s, 0, kGridPeriod), 4000);
  EXPECT_TRUE(FmSilent(c));
  const Samples after = Render(c, kChipRate / 10);
  EXPECT_EQ(PeakAbs(after, 0, after.size()), 0);
}

TEST(FmChip, SameWritesGiveSameSamples) {
  auto run = [] {
    FmChip c = Fresh(true);
    std::mt19937 random(1234);
    Samples all;
    for (int step = 0; step < 200; ++step) {
      for (int w = 0; w < 8; ++w) {
        FmWrite(c, static_cast<uint8_t>(random() % 256), static_cast<uint8_t>(random() % 256));
      }
      const Samples s = Render(c, 97);
      all.insert(all.end(), s.begin(), s.end());
    }
    return all;
  };
  const Samples a = run();
  EXPECT_EQ(a, run());
  EXPECT_GT(PeakAbs(a, 0, a.size()), 0) << "random writes make some sound";
}

// Running the envelopes alone leaves every operator's envelope, and so the
// moment the chip falls silent, where a full render leaves them, over random
// writes and blocks of any length (a sample up to several steps of the
// slowest rates).
TEST(FmChip, EnvelopesAloneMoveAsInAFullRender) {
  FmChip full = Fresh(true);
  FmChip envelopes = Fresh(true);
  envelopes.envelopes_only = true;
  std::mt19937 random(99);
  std::vector<int16_t> out(5000);
  int silent_blocks = 0;
  for (int step = 0; step < 400; ++step) {
    for (int w = 0; w < 4; ++w) {
      const auto reg = static_cast<uint8_t>(random() % 256);
      const auto value = static_cast<uint8_t>(random() % 256);
      FmWrite(full, reg, value);
      FmWrite(envelopes, reg, value);
    }
    const size_t count = 1 + random() % out.size();
    FmRender(full, out.data(), count);
    FmRender(envelopes, out.data(), count);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count),
                            [](int16_t v) { return v == 0; }));
    for (size_t i = 0; i < full.ops.size(); ++i) {
      ASSERT_EQ(full.ops[i].stage, envelopes.ops[i].stage) << "step " << step << " op " << i;
      ASSERT_EQ(full.ops[i].envelope, envelopes.ops[i].envelope) << "step " << step;
      ASSERT_EQ(full.ops[i].envelope_clock, envelopes.ops[i].envelope_clock) << "step " << step;
    }
    ASSERT_EQ(FmSilent(full), FmSilent(envelopes));
    silent_blocks += FmSilent(full) ? 1 : 0;
    EXPECT_EQ(full.tremolo_position, envelopes.tremolo_position);
    EXPECT_EQ(full.samples, envelopes.samples);
  }
  EXPECT_GT(silent_blocks, 0);
  EXPECT_LT(silent_blocks, 400);
}

}  // namespace
