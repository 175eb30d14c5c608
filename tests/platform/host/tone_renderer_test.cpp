/*
 * Checks ToneRenderer, which turns time-stamped frequency switches into 16-bit square-wave
 * samples. Switch queues a frequency change (0 for silence) at a device time in microseconds;
 * Render fills a buffer whose stamp is that device time plus the fixed latency. The tests render
 * in chunks with uneven callback lateness and count nonzero samples or sign flips to check timing
 * and pitch.
 */
#include "platform/host/tone_renderer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::host::ToneRenderer;

// 60 ms between a buffer's render stamp and the device time it plays.
constexpr int64_t kLatency = 60'000;

// Renders [from_us, to_us) of device time in chunks of `chunk` frames, each
// callback arriving up to `jitter_us` late, as an audio thread would.
std::vector<int16_t> RenderSpan(ToneRenderer& t, int rate, int64_t from_us, int64_t to_us,
                                int chunk, int64_t jitter_us) {
  std::vector<int16_t> all;
  int64_t device_us = from_us;
  int n = 0;
  while (device_us < to_us) {
    std::vector<int16_t> buf(static_cast<size_t>(chunk));
    // Lateness cycles through 0, half and all of the jitter; with 4000 µs that is 0, 2000 and 4000
    // µs.
    const int64_t late = (n++ % 3) * jitter_us / 2;
    t.Render(buf.data(), chunk, device_us + kLatency + late);
    all.insert(all.end(), buf.begin(), buf.end());
    // Moves on by one chunk's duration, e.g. 512 frames at 48000 Hz is 10666 µs after integer
    // division.
    device_us += int64_t{chunk} * 1'000'000 / rate;
  }
  return all;
}

int Sounding(const std::vector<int16_t>& s) {
  int n = 0;
  for (int16_t v : s) n += v != 0;
  return n;
}

TEST(ToneRenderer, OneMillisecondClickIsExactlyOneMillisecond) {
  for (int chunk : {64, 512, 1000}) {
    ToneRenderer t(48000, kLatency);
    // The 123 µs offset keeps the switches off frame boundaries; 1000 µs at 48000 Hz must still
    // give exactly 48 sounding samples for every chunk size.
    t.Switch(1'000'000 + 123, 9943);
    t.Switch(1'001'000 + 123, 0);
    const auto s = RenderSpan(t, 48000, 990'000, 1'050'000, chunk, 4'000);
    EXPECT_EQ(Sounding(s), 48) << "chunk " << chunk;
  }
}

TEST(ToneRenderer, ToneStartsOneLatencyAfterItsTimeStamp) {
  ToneRenderer t(48000, kLatency);
  t.Switch(2'000'000, 1000);
  std::vector<int16_t> buf(4800);
  // This buffer plays device time 1.95 s to 2.05 s.
  t.Render(buf.data(), 4800, 1'950'000 + kLatency);
  int first = -1;
  for (int i = 0; i < 4800 && first < 0; ++i) {
    if (buf[static_cast<size_t>(i)] != 0) first = i;
  }
  // The tone starts 0.05 s into the buffer: 0.05 × 48000 = 2400 frames.
  EXPECT_EQ(first, 2400);
}

TEST(ToneRenderer, SquareWaveAtTheFrequency) {
  ToneRenderer t(48000, kLatency);
  t.Switch(1'000'000, 1000);
  t.Switch(1'100'000, 0);
  const auto s = RenderSpan(t, 48000, 1'000'000, 1'100'000, 480, 0);
  int flips = 0;
  // Counts changes of sign, skipping silent samples so gaps are not taken for flips.
  for (size_t i = 1; i < s.size(); ++i) flips += (s[i] > 0) != (s[i - 1] > 0) && s[i] != 0;
  EXPECT_NEAR(flips, 200, 2);  // 100 periods, two flips each
}

TEST(ToneRenderer, BusyUntilTheLastSwitchHasPlayed) {
  ToneRenderer t(48000, kLatency);
  EXPECT_FALSE(t.Busy());
  t.Switch(1'000'000, 500);
  t.Switch(1'010'000, 0);
  EXPECT_TRUE(t.Busy());
  std::vector<int16_t> buf(4800);
  // This 0.1 s buffer covers both switches, at 1.00 s and 1.01 s, so nothing is left pending.
  t.Render(buf.data(), 4800, 1'000'000 + kLatency);
  EXPECT_FALSE(t.Busy());
}

TEST(ToneRenderer, LateSwitchIsPlayedAtOnceNotLost) {
  ToneRenderer t(48000, kLatency);
  std::vector<int16_t> buf(480);
  t.Render(buf.data(), 480, 5'000'000);
  // Stamped before what has been rendered already.
  t.Switch(4'000'000, 700);
  t.Render(buf.data(), 480, 5'010'000);
  // The late switch sounds from the very first sample of the next buffer.
  EXPECT_NE(buf[0], 0);
}

}  // namespace
