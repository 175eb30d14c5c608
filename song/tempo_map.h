#pragma once
// A song's tempo changes in time order, and the time they make of its ticks
// or beats: the length a song is shown with, in seconds, and the renderer's
// clock in chip samples. The two keep their own arithmetic: the length is the
// player's floating-point measure from the song's ticks; the clock is the
// sequencer's integer one on the driver's beats, so that a render put
// anywhere lands every event on the very sample a render from the start does.

#include <cstdint>
#include <limits>
#include <vector>

#include "sounddrv/driver_terms.h"

namespace song {

// A change to `bpm` at `at`: song ticks for a length, the driver's beats for
// the clock.
struct TempoChange {
  int64_t at = 0;
  int bpm = 0;
};

constexpr sounddrv::Beats kNeverBeat = std::numeric_limits<sounddrv::Beats>::max();

// Where the song clock stands after a tempo change: the beat and chip sample
// the change was made at, and the tempo since.
struct TempoClock {
  sounddrv::Beats segment_beat = 0;
  int64_t segment_sample = 0;
  int bpm = sounddrv::kDefaultTempo;

  sounddrv::Beats BeatAt(int64_t sample) const;
  // The first chip sample at or after `beat`.
  int64_t SampleOf(sounddrv::Beats beat) const;
};

class TempoMap {
 public:
  TempoMap() = default;
  // Changes in any order; of changes at one time, the last given counts.
  explicit TempoMap(std::vector<TempoChange> changes);

  // Seconds from the start to tick `end`, `ticks_per_beat` to a beat, at
  // `start_bpm` until the first change. 0 when that gives no length: no ticks,
  // no ticks to a beat, or a tempo that is not positive on the way.
  double Seconds(int64_t end, int ticks_per_beat, int start_bpm) const;

  // The clock once every change due at or before chip sample `at` (and at or
  // before beat `up_to`) has been made; before any, the driver's default tempo.
  TempoClock ClockAt(int64_t at, sounddrv::Beats up_to = kNeverBeat) const;

 private:
  std::vector<TempoChange> changes_;
};

}  // namespace song
