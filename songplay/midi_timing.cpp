#include "songplay/midi_timing.h"

#include <algorithm>
#include <cmath>

namespace songplay {

namespace {

// A file holds a tempo in whole microseconds a quarter note: a whole number
// of beats a minute comes within half a microsecond of it.
constexpr double kWholeTempo = 0.5 + 1e-9;
// Two time bases whose errors differ less than this are as good as each other.
constexpr double kSameError = 1e-6;

// Whether `bpm` beats a minute of `per_beat` ticks, at `per_quarter` ticks a
// quarter note, is the file's tempo.
bool IsWhole(double microseconds, double bpm, int per_quarter, int per_beat) {
  if (bpm < 1) return false;
  const double quarter = 60e6 * per_quarter / (bpm * per_beat);
  return std::abs(quarter - microseconds) <= kWholeTempo;
}

// Ticks a quarter note worth trying, coarse to fine: the grids of sixteenths
// and triplets and their multiples, and every divisor of the file's own.
std::vector<int> GridsToTry(int division) {
  std::vector<int> grids = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 192, 384, 768};
  for (int d = 1; d <= division; ++d) {
    if (division % d == 0) grids.push_back(d);
  }
  std::sort(grids.begin(), grids.end());
  grids.erase(std::unique(grids.begin(), grids.end()), grids.end());
  return grids;
}

// The beat for a grid: the quarter note where every tempo is a whole number
// of beats a minute, else the longest beat that makes them so, else one tick
// (the finest steps of tempo); never more than kMaxTicksPerBeat ticks; 0 when
// no beat keeps the tempos in range.
int BeatFor(const std::vector<TempoSegment>& tempo, int per_quarter) {
  for (int t = std::min(per_quarter, kMaxTicksPerBeat); t >= 1; --t) {
    if (per_quarter % t == 0 && TimeMap::Whole(tempo, per_quarter, t)) return t;
  }
  double fastest = 0;
  for (const TempoSegment& s : tempo) fastest = std::max(fastest, 60e6 / s.microseconds);
  for (int t = 1; t <= std::min(per_quarter, kMaxTicksPerBeat); ++t) {
    if (per_quarter % t == 0 && fastest * per_quarter / t <= kMaxTempo) return t;
  }
  return 0;
}

}  // namespace

size_t SegmentOf(const std::vector<TempoSegment>& tempo, int64_t tick) {
  auto after = std::upper_bound(tempo.begin(), tempo.end(), tick,
                                [](int64_t t, const TempoSegment& s) { return t < s.tick; });
  return static_cast<size_t>(after - tempo.begin()) - 1;
}

double SecondsAt(const std::vector<TempoSegment>& tempo, size_t segment, int64_t tick,
                 int division) {
  const TempoSegment& s = tempo[segment];
  return s.seconds + (tick - s.tick) * s.microseconds / (1e6 * division);
}

TimeMap::TimeMap(const std::vector<TempoSegment>& tempo, int division, int64_t end_tick,
                 double end_seconds, int per_quarter, int per_beat)
    : per_quarter_(per_quarter), per_beat_(per_beat) {
  const size_t n = tempo.size();
  segments_.resize(n);
  end_ = Musical(end_tick, division);
  double seconds = 0;
  for (size_t i = 0; i < n; ++i) {
    RolSegment& s = segments_[i];
    s.start = std::min(Musical(tempo[i].tick, division), end_);
    s.seconds = seconds;
    const int64_t next = i + 1 < n ? std::min(Musical(tempo[i + 1].tick, division), end_) : end_;
    const double target = i + 1 < n ? std::min(tempo[i + 1].seconds, end_seconds) : end_seconds;
    s.bpm = ChooseTempo(tempo[i].microseconds, next - s.start, target - seconds);
    s.rate = static_cast<double>(s.bpm) * per_beat_ / 60.0;
    seconds += (next - s.start) / s.rate;
  }
}

bool TimeMap::Whole(const std::vector<TempoSegment>& tempo, int per_quarter, int per_beat) {
  for (const TempoSegment& t : tempo) {
    const double ideal = 60e6 / t.microseconds * per_quarter / per_beat;
    const double whole = std::round(ideal);
    if (whole < 1 || whole > kMaxTempo || !IsWhole(t.microseconds, whole, per_quarter, per_beat)) {
      return false;
    }
  }
  return true;
}

int64_t TimeMap::TickOf(double seconds, size_t i) const {
  const RolSegment& s = segments_[i];
  // Clamped before rounding: a time far past the song's end has no tick.
  const double ticks =
      std::clamp(s.start + (seconds - s.seconds) * s.rate, 0.0, static_cast<double>(end_));
  return std::llround(ticks);
}

double TimeMap::SecondsOf(int64_t tick) const {
  auto after = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                [](int64_t t, const RolSegment& s) { return t < s.start; });
  const RolSegment& s = after == segments_.begin() ? segments_.front() : *(after - 1);
  return s.seconds + (tick - s.start) / s.rate;
}

int64_t TimeMap::Musical(int64_t tick, int division) const {
  __extension__ typedef __int128 Wide;
  const Wide scaled = static_cast<Wide>(tick) * per_quarter_ * 2 + division;
  const Wide ticks = scaled / (2 * static_cast<Wide>(division));
  return static_cast<int64_t>(std::min<Wide>(ticks, INT64_MAX / 4));
}

// The whole number of beats a minute that sounds the MIDI's tempo: exact
// where one is, else the one that ends the segment nearest to its time.
int TimeMap::ChooseTempo(double microseconds, int64_t ticks, double seconds) const {
  const double ideal = 60e6 / microseconds * per_quarter_ / per_beat_;
  const double whole = std::round(ideal);
  if (IsWhole(microseconds, whole, per_quarter_, per_beat_) || ticks <= 0 || seconds <= 0) {
    return static_cast<int>(std::clamp<double>(whole, 1, kMaxTempo));
  }
  const double wanted = ticks * 60.0 / (per_beat_ * seconds);
  int best = 1;
  double best_miss = INFINITY;
  for (double candidate : {std::floor(wanted), std::ceil(wanted)}) {
    const int bpm = static_cast<int>(std::clamp<double>(candidate, 1, kMaxTempo));
    const double miss = std::abs(ticks * 60.0 / (per_beat_ * static_cast<double>(bpm)) - seconds);
    if (miss < best_miss) {
      best = bpm;
      best_miss = miss;
    }
  }
  return best;
}

Timing ChooseTiming(const std::vector<TempoSegment>& tempo, int64_t end_tick,
                    const std::vector<TimePoint>& points, int division, double end_seconds) {
  Timing best;
  for (int q : GridsToTry(division)) {
    const int t = BeatFor(tempo, q);
    if (t == 0) continue;
    TimeMap map(tempo, division, end_tick, end_seconds, q, t);
    if (map.End() > kLastNoteStart) break;  // finer grids only take more ticks
    double error = std::abs(map.SecondsOf(map.End()) - end_seconds);
    for (const TimePoint& p : points) {
      const int64_t tick = map.TickOf(p.seconds, p.segment);
      error = std::max(error, std::abs(map.SecondsOf(tick) - p.seconds));
      if (best.map && error >= best.error - kSameError) break;  // no better than the best
    }
    if (!best.map || error < best.error - kSameError) {
      best.map = std::move(map);
      best.error = error;
    }
  }
  return best;
}

}  // namespace songplay
