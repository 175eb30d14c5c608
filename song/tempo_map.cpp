/*
 * Turns tempo changes into time two ways: Seconds in doubles over song ticks, ClockAt in integers
 * over driver beats. ClockAt places each change at the sample that the clock built from the
 * earlier changes gives, so a clock rebuilt for any sample matches one run from the start.
 */
#include "song/tempo_map.h"

#include <algorithm>

namespace song {

namespace {

__extension__ typedef __int128 Wide;

constexpr int64_t kSamplesPerMinute = int64_t{60} * sounddrv::kChipRate;

}  // namespace

sounddrv::Beats TempoClock::BeatAt(int64_t sample) const {
  const Wide elapsed = static_cast<Wide>(sample - segment_sample);
  // Fixed-point beats, truncated: at 60 bpm, one minute of samples past the segment start adds 60
  // << kBeatFractionBits.
  return segment_beat +
         static_cast<sounddrv::Beats>(
             elapsed * (static_cast<Wide>(bpm) << sounddrv::kBeatFractionBits) / kSamplesPerMinute);
}

int64_t TempoClock::SampleOf(sounddrv::Beats beat) const {
  if (beat <= segment_beat) return segment_sample;
  const Wide span = static_cast<Wide>(beat - segment_beat) * kSamplesPerMinute;
  const Wide per = static_cast<Wide>(bpm) << sounddrv::kBeatFractionBits;
  // Rounds up, so BeatAt of the result is at least `beat`.
  return segment_sample + static_cast<int64_t>((span + per - 1) / per);
}

TempoMap::TempoMap(std::vector<TempoChange> changes) : changes_(std::move(changes)) {
  // Stable, so of changes at one time the later given is applied last and wins.
  std::stable_sort(changes_.begin(), changes_.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.at < b.at; });
}

double TempoMap::Seconds(int64_t end, int ticks_per_beat, int start_bpm) const {
  if (ticks_per_beat <= 0 || end <= 0) return 0;
  double seconds = 0;
  int64_t tick = 0;
  int bpm = start_bpm;
  for (const TempoChange& c : changes_) {
    if (c.at >= end) break;
    // Example: 120 bpm, 4 ticks a beat, a change to 60 at tick 8, end 12: 1 s, then 1 s more.
    if (c.at > tick) {
      if (bpm <= 0) return 0;
      seconds +=
          static_cast<double>(c.at - tick) * 60.0 / (bpm * static_cast<double>(ticks_per_beat));
      tick = c.at;
    }
    bpm = c.bpm;
  }
  if (bpm <= 0) return 0;
  return seconds +
         static_cast<double>(end - tick) * 60.0 / (bpm * static_cast<double>(ticks_per_beat));
}

TempoClock TempoMap::ClockAt(int64_t at, sounddrv::Beats up_to) const {
  TempoClock clock;
  for (const TempoChange& c : changes_) {
    if (c.at > up_to) break;
    const int64_t s = clock.SampleOf(c.at);
    if (s > at) break;
    clock.segment_beat = clock.BeatAt(s);
    clock.segment_sample = s;
    clock.bpm = c.bpm;
  }
  return clock;
}

}  // namespace song
