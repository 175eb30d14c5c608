// The tempo map: a song's length in seconds from its ticks, and the
// renderer's clock in chip samples from the driver's beats.
#include "song/tempo_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using song::TempoChange;
using song::TempoMap;

struct SecondsCase {
  const char* what;
  std::vector<TempoChange> changes;
  int64_t end;
  int ticks_per_beat;
  double seconds;
};

TEST(TempoMapSeconds, TicksBecomeSecondsThroughEveryChangeBeforeTheEnd) {
  const SecondsCase cases[] = {
      {"no change: the start tempo", {}, 96, 48, 1.0},
      {"a change at tick 0 replaces the start tempo", {{0, 60}}, 96, 48, 2.0},
      {"of two changes at one tick the last counts", {{0, 60}, {0, 240}}, 96, 48, 0.5},
      {"changes given out of order", {{48, 60}, {0, 240}}, 96, 48, 1.25},
      {"a change at the end changes nothing", {{96, 1}}, 96, 48, 1.0},
      {"a zero tempo on the way gives no length", {{48, 0}}, 96, 48, 0.0},
      {"a negative tempo at the start gives no length", {{0, -5}}, 96, 48, 0.0},
      {"a zero tempo at the end is never reached", {{96, 0}}, 96, 48, 1.0},
      {"no ticks", {{0, 60}}, 0, 48, 0.0},
      {"no ticks to a beat", {}, 96, 0, 0.0},
      {"an odd tick rate", {{7, 97}}, 20, 7, 7 * 60.0 / (120 * 7) + 13 * 60.0 / (97 * 7)},
  };
  for (const SecondsCase& c : cases) {
    EXPECT_DOUBLE_EQ(TempoMap(c.changes).Seconds(c.end, c.ticks_per_beat, 120), c.seconds)
        << c.what;
  }
}

constexpr sounddrv::Beats kBeat = sounddrv::Beats{1} << sounddrv::kBeatFractionBits;
constexpr int64_t kSamplesPerBeatAt120 = 60 * sounddrv::kChipRate / 120;

TEST(TempoMapClock, ChangesAreMadeOnTheSampleTheirBeatFallsOn) {
  const TempoMap map({{2 * kBeat, 60}, {kBeat, 240}});
  // Before any change: the driver's default tempo.
  const song::TempoClock start = map.ClockAt(0);
  EXPECT_EQ(start.bpm, sounddrv::kDefaultTempo);
  EXPECT_EQ(start.SampleOf(kBeat), kSamplesPerBeatAt120);
  EXPECT_EQ(start.BeatAt(kSamplesPerBeatAt120), kBeat);
  // One sample before the first change's sample, it is not made yet.
  EXPECT_EQ(map.ClockAt(kSamplesPerBeatAt120 - 1).bpm, sounddrv::kDefaultTempo);

  const song::TempoClock at_end = map.ClockAt(INT64_MAX);
  EXPECT_EQ(at_end.bpm, 60);
  EXPECT_EQ(at_end.segment_beat, 2 * kBeat);
  EXPECT_EQ(at_end.segment_sample, kSamplesPerBeatAt120 + kSamplesPerBeatAt120 / 2);
  EXPECT_EQ(at_end.SampleOf(3 * kBeat), at_end.segment_sample + 2 * kSamplesPerBeatAt120);

  // Up to a beat: later changes are left out whatever the sample.
  EXPECT_EQ(map.ClockAt(INT64_MAX, kBeat).bpm, 240);
}

TEST(TempoMapClock, ABeatBetweenSamplesFallsOnTheNextSample) {
  const song::TempoClock clock = TempoMap({{0, 97}}).ClockAt(0);
  EXPECT_EQ(clock.bpm, 97);
  const sounddrv::Beats beat = kBeat / 3;
  const int64_t sample = clock.SampleOf(beat);
  EXPECT_GE(clock.BeatAt(sample), beat);
  EXPECT_LT(clock.BeatAt(sample - 1), beat);
}

}  // namespace
