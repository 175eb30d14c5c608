#pragma once
// The ticks and tempos of a ROL song that hold a MIDI song's times: of the
// grids that suit the song (sixteenths, triplets, their multiples, the
// file's own divisions) the one that ends before tick 32768 with the least
// timing error, the coarsest of equals; each MIDI tempo as whole beats a
// minute, exact where it can be.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace songplay {

// A song must end before tick 32768, and a note that starts on its last
// tick still needs one tick to sound.
constexpr int64_t kLastNoteStart = 32766;
// What a song's readers take as sensible (the type finder of media players
// among them): at most 1000 ticks a beat, tempo events at most 100 times a
// base tempo of at most 1000. From a base of 128, any whole tempo up to 12800
// beats a minute can be reached.
constexpr int kMaxTicksPerBeat = 1000;
constexpr int kMaxBaseTempo = 1000;
constexpr int kMaxTempoMultiple = 100;
constexpr int kMaxTempo = 128 * kMaxTempoMultiple;

// A stretch of the MIDI song at one tempo.
struct TempoSegment {
  int64_t tick;
  double microseconds;  // a quarter note
  double seconds;       // at its start
};

// The tempo segment a MIDI tick lies in, and its time.
size_t SegmentOf(const std::vector<TempoSegment>& tempo, int64_t tick);
double SecondsAt(const std::vector<TempoSegment>& tempo, size_t segment, int64_t tick,
                 int division);

// A stretch of the ROL song at one tempo, one for each of the MIDI's.
struct RolSegment {
  int64_t start = 0;   // ROL tick
  double seconds = 0;  // where the ROL song is at its start
  int bpm = 0;         // beats a minute
  double rate = 0;     // ticks a second
};

// One way of laying the song on ROL ticks: per_quarter ticks a quarter note,
// per_beat ticks a beat.
class TimeMap {
 public:
  TimeMap(const std::vector<TempoSegment>& tempo, int division, int64_t end_tick,
          double end_seconds, int per_quarter, int per_beat);

  // Whether every tempo is a whole number of beats a minute at this grid.
  static bool Whole(const std::vector<TempoSegment>& tempo, int per_quarter, int per_beat);

  int64_t End() const { return end_; }
  int PerBeat() const { return per_beat_; }
  const std::vector<RolSegment>& Segments() const { return segments_; }

  // The ROL tick nearest to a time of the MIDI that lies in tempo segment i.
  int64_t TickOf(double seconds, size_t i) const;
  // Where the ROL song is at a tick.
  double SecondsOf(int64_t tick) const;

 private:
  int64_t Musical(int64_t tick, int division) const;
  int ChooseTempo(double microseconds, int64_t ticks, double seconds) const;

  int per_quarter_;
  int per_beat_;
  int64_t end_ = 0;
  std::vector<RolSegment> segments_;
};

// A time of the MIDI that the ROL song must hold: a note's start or end, a
// change of instrument, loudness or bend.
struct TimePoint {
  double seconds;
  size_t segment;
};

struct Timing {
  std::optional<TimeMap> map;  // none when even a tick a quarter note is too fine
  double error = 0;            // the largest, in seconds
};

Timing ChooseTiming(const std::vector<TempoSegment>& tempo, int64_t end_tick,
                    const std::vector<TimePoint>& points, int division, double end_seconds);

}  // namespace songplay
