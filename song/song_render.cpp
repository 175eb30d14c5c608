#include "song/song_render.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "song/memory_files.h"
#include "song/scheduler.h"
#include "song/tempo_map.h"
#include "sounddrv/in_process.h"

namespace song {

namespace {

namespace ps = platform::sound;
using sounddrv::Beats;

__extension__ typedef __int128 Wide;

constexpr char kSongName[] = "song.rol";
constexpr int64_t kChipRate = sounddrv::kChipRate;
// Every 1225 output samples fall exactly on a chip sample (1381 of them):
// 44100 / 49716 reduced. A render started there lines up with one from the
// start, resampler phase and all.
constexpr int64_t kAlignOutput = 1225;
constexpr int64_t kAlignChip = 1381;
constexpr int64_t kStepSamples = 4096;
// The longest the player's wait for the driver renders at once: 10 seconds.
constexpr int64_t kMaxWaitSamples = 10 * kChipRate;
// How far past the end its timeline gives a song may run when its end is
// measured (a minute).
constexpr int64_t kMaxEndStraySamples = 60 * kChipRate;

}  // namespace

// What a render needs besides the song: the tempo changes in time order and
// where the last event lies.
struct SongRenderer::Timeline {
  TempoMap tempo;
  Beats end = 0;
};

// One render from a point of the song: a scheduler feeding a driver of its own
// through a transport that, before that point, takes the song's events without
// sounding them and keeps what they leave behind (tempo, each voice's
// instrument, volume, bend and sounding note), then sets the driver up as a
// render from the start stands there and lets everything later through.
struct SongRenderer::Play final : public ps::DriverTransport {
  Play(const std::shared_ptr<const std::vector<uint8_t>>& song,
       const std::shared_ptr<const std::vector<uint8_t>>& bank, Beats from)
      : chase_from(from), chasing(from > 0), scheduler(files, *this, 0) {
    files.Add(kSongName, song);
    files.Add(kBankName, bank);
    driver.BeginPulled();
  }

  ps::IdentityReply FetchIdentity(uint8_t (&bytes)[ps::kIdentityBytes]) override {
    return driver.FetchIdentity(bytes);
  }
  std::optional<int16_t> Call(uint16_t function, std::span<const ps::DriverArg> args) override;
  std::optional<int16_t> Forward(uint16_t function, std::span<const ps::DriverArg> args);
  // What a call before the chase point becomes.
  enum class Route { kKept, kSetUp, kAfterPoint };
  Route Absorb(uint16_t function, const int16_t* w, int16_t* ax);
  void FinishChase();
  bool Active(int voice) const { return voice >= 0 && voice < (percussive ? 11 : 9); }

  // Rendering, into `pending`.
  void RenderChip(int64_t count) { driver.RenderChip(count, resample, &pending); }
  void RenderRefused();
  // False when it stopped at kMaxWaitSamples with sound still to come.
  bool RenderUntilIdle() { return driver.RenderUntilIdle(kMaxWaitSamples, resample, &pending); }
  // One piece more: feeds the scheduler, or renders. False when nothing more
  // can come.
  bool Step();
  size_t Available() const { return pending.size() - read; }

  MemoryFiles files;
  sounddrv::InProcessDriver driver;
  // Walking only (no driver): what the song sends, for the timeline.
  bool walk_only = false;
  struct {
    std::vector<TempoChange> tempo;
    Beats end = 0;
  } walked;
  // False while only when the chip falls silent matters (measuring the end):
  // the chip runs its envelopes alone, and nothing is resampled.
  bool resample = true;

  Beats chase_from;
  bool chasing;
  TempoClock chase_clock;
  int64_t chase_sample = 0;
  int current_voice = 0;
  bool percussive = false;
  std::array<Beats, sounddrv::kVoiceCount> cursors{};
  std::array<sounddrv::StandingVoice, sounddrv::kVoiceCount> chased{};

  uint16_t refused_function = 0;
  bool lost = false;
  bool fed_all = false;

  std::vector<int16_t> pending;
  size_t read = 0;
  Scheduler scheduler;
};

std::optional<int16_t> SongRenderer::Play::Call(uint16_t function,
                                                std::span<const ps::DriverArg> args) {
  uint16_t raw[ps::kMaxWords];
  const int count = ps::FlattenDriverArgs(args, raw);
  if (count < 0 || sounddrv::WordsForFunction(function) > count || lost) {
    lost = true;
    return std::nullopt;
  }
  int16_t w[ps::kMaxWords];
  for (int i = 0; i < count; ++i) w[i] = static_cast<int16_t>(raw[i]);
  if (chasing || walk_only) {
    int16_t ax = 1;
    switch (Absorb(function, w, &ax)) {
      case Route::kKept:
        return ax;
      case Route::kSetUp:
        break;
      case Route::kAfterPoint:
        FinishChase();
        break;
    }
  }
  return Forward(function, args);
}

// Before the chase point: keeps what a call leaves behind and answers as the
// driver would (*ax).
SongRenderer::Play::Route SongRenderer::Play::Absorb(uint16_t function, const int16_t* w,
                                                     int16_t* ax) {
  Beats t = 0;
  switch (function) {
    case fn::kSelectVoice:
      current_voice = w[0];
      return Route::kKept;
    case fn::kStartTime:
      if (sounddrv::ToBeats(w[0], w[1], &t)) {
        cursors.fill(t);
        walked.end = std::max(walked.end, t);
      }
      return Route::kKept;
    case fn::kPlay:
      return Route::kKept;
    case fn::kBusy:
      *ax = 0;
      return Route::kKept;
    case fn::kTempo:
      if (!sounddrv::ToBeats(w[1], w[2], &t)) return Route::kKept;
      if (t > chase_from) {
        return Route::kAfterPoint;
      }
      if (w[0] > 0) walked.tempo.push_back({t, w[0]});
      walked.end = std::max(walked.end, t);
      return Route::kKept;
    case fn::kNote: {
      Beats length = 0;
      Beats advance = 0;
      if (!sounddrv::ToBeats(w[1], w[2], &length) || !sounddrv::ToBeats(w[3], w[4], &advance) ||
          !Active(current_voice)) {
        return Route::kKept;
      }
      Beats& cursor = cursors[current_voice];
      if (cursor >= chase_from) {
        return Route::kAfterPoint;
      }
      sounddrv::StandingVoice& v = chased[current_voice];
      if (length > 0) {
        v.has_note = cursor + length > chase_from;
        v.pitch = w[0];
        v.note_end = cursor + length;
        walked.end = std::max(walked.end, cursor + length);
      }
      cursor += advance;
      walked.end = std::max(walked.end, cursor);
      return Route::kKept;
    }
    case fn::kTimbre:
    case fn::kVolume:
    case fn::kPitchBend: {
      const int at =
          function == fn::kTimbre ? sounddrv::kTimbreValues : (function == fn::kVolume ? 2 : 3);
      if (!sounddrv::ToBeats(w[at], w[at + 1], &t) || !Active(current_voice)) return Route::kKept;
      if (function == fn::kVolume && w[1] <= 0) return Route::kKept;
      if (function == fn::kPitchBend && w[2] == 0) return Route::kKept;
      if (t >= chase_from) {
        return Route::kAfterPoint;
      }
      walked.end = std::max(walked.end, t);
      sounddrv::StandingVoice& v = chased[current_voice];
      if (function == fn::kTimbre && (!v.has_timbre || t >= v.timbre_time)) {
        v.has_timbre = true;
        v.timbre_time = t;
        std::copy_n(w, sounddrv::kTimbreValues, v.timbre.begin());
      } else if (function == fn::kVolume && (!v.has_volume || t >= v.volume_time)) {
        v.has_volume = true;
        v.volume_time = t;
        v.volume_num = w[0];
        v.volume_den = w[1];
      } else if (function == fn::kPitchBend && (!v.has_bend || t >= v.bend_time)) {
        v.has_bend = true;
        v.bend_time = t;
        v.bend = std::clamp(w[0] + static_cast<double>(w[1]) / w[2], -48.0, 48.0);
      }
      return Route::kKept;
    }
    case fn::kPercussive:
      percussive = w[0] != 0;
      break;
    default:
      break;
  }
  // Set-up calls (reset, flush, modes) go to the driver as they come.
  return walk_only ? Route::kKept : Route::kSetUp;
}

std::optional<int16_t> SongRenderer::Play::Forward(uint16_t function,
                                                   std::span<const ps::DriverArg> args) {
  if (walk_only) return 1;
  if (function == fn::kBusy) {
    // Nothing renders behind the player's back here: play out what it waits
    // for. A song that makes it wait longer than memory should hold is
    // answered "done" and plays on from there.
    if (!RenderUntilIdle()) return 0;
  }
  const std::optional<int16_t> ax = driver.Call(function, args);
  if (!ax) {
    lost = true;
    return ax;
  }
  if (*ax == 0) refused_function = function;
  return ax;
}

void SongRenderer::Play::FinishChase() {
  if (!chasing || walk_only) return;
  chasing = false;
  sounddrv::StandingPoint point;
  point.at = chase_from;
  point.bpm = chase_clock.bpm;
  point.segment_beat = chase_clock.segment_beat;
  point.segment_sample = chase_clock.segment_sample;
  point.chip_sample = chase_sample;
  point.current_voice = current_voice;
  point.cursors = cursors;
  point.voices = chased;
  driver.StandAt(point);
}

// A refused event waits for the clock. When its queue is full, the clock runs
// until the queue is half empty, as the driver does offline, so that the
// refused event is taken next time; when the event lies further ahead of the
// clock than the driver holds, the clock runs a piece on. Both in bounded
// pieces; where the pieces end changes no sample.
void SongRenderer::Play::RenderRefused() {
  // A refusal that no rendering can lift would be offered for ever.
  if (!driver.RenderForRefusal(refused_function == fn::kTempo, kStepSamples, resample, &pending)) {
    fed_all = true;
  }
}

bool SongRenderer::Play::Step() {
  if (read > 0) {
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(read));
    read = 0;
  }
  if (!fed_all) {
    const int r = scheduler.FeedEvents();
    if (chasing) FinishChase();
    if (r == 0 || lost) {
      fed_all = true;
    } else {
      RenderRefused();
    }
    return true;
  }
  RenderChip(kStepSamples);
  return true;
}

SongRenderer::SongRenderer() = default;
SongRenderer::~SongRenderer() = default;

int SongRenderer::Open(std::vector<uint8_t> song, std::vector<uint8_t> bank) {
  play_.reset();
  timeline_.reset();
  total_ = 0;
  position_ = 0;
  if (song.size() > kMaxSongBytes) return kSongReadError;
  if (bank.size() > kMaxBankBytes) return kBankError;
  song_ = std::make_shared<const std::vector<uint8_t>>(std::move(song));
  bank_ = std::make_shared<const std::vector<uint8_t>>(std::move(bank));

  // One walk through the song, nothing sounded, gives its tempo map and end.
  auto walk = std::make_unique<Play>(song_, bank_, kNeverBeat);
  walk->walk_only = true;
  const int loaded = walk->scheduler.LoadSong(kSongName, kBankName);
  if (loaded != kSongReady) return loaded;
  while (walk->scheduler.FeedEvents() == 1 && !walk->lost) {
  }
  if (walk->scheduler.Reader().TrackGivenUp()) return kSongReadError;
  walk->scheduler.EndSong();

  timeline_ = std::make_unique<Timeline>();
  timeline_->tempo = TempoMap(std::move(walk->walked.tempo));
  timeline_->end = walk->walked.end;
  const TempoClock at_end =
      timeline_->tempo.ClockAt(std::numeric_limits<int64_t>::max(), timeline_->end);
  total_ = MeasureEnd(at_end.SampleOf(timeline_->end));
  StartPlay(0);
  return kSongReady;
}

// Plays the song through as songplay --wav does, with the chip running its
// envelopes alone: to its last event, then the driver's blocks until the chip
// is silent. The stream ends where the resampler's filter, fed silence for its
// length, gives its last sample.
int64_t SongRenderer::MeasureEnd(int64_t end_chip) const {
  // Output j rests on input samples from j * chip rate / output rate on, and
  // needs the filter's taps of them, half of them before the first sample.
  const auto outputs = [](int64_t chip) {
    const Wide heard = static_cast<Wide>(chip) + sounddrv::kResamplerTaps / 2;
    return static_cast<int64_t>(
        std::min<Wide>((heard * kRenderRate + kChipRate - 1) / kChipRate, INT64_MAX / 4));
  };
  Play probe(song_, bank_, 0);
  probe.resample = false;
  if (probe.scheduler.LoadSong(kSongName, kBankName) != kSongReady) return outputs(end_chip);
  // A song whose driver clock strays far past its own timeline (tempo changes
  // the driver takes otherwise) ends where the timeline says, rather than
  // running on without bound here.
  const int64_t budget = end_chip + kMaxEndStraySamples;
  while (!probe.fed_all) {
    probe.Step();
    if (probe.driver.RenderedChipSamples() > budget) return outputs(end_chip);
  }
  while (!probe.RenderUntilIdle()) {
    if (probe.driver.RenderedChipSamples() > budget) return outputs(end_chip);
  }
  const int64_t chip = probe.driver.RenderedChipSamples();
  return outputs(chip + probe.driver.RingOut());
}

void SongRenderer::StartPlay(int64_t sample) {
  const int64_t aligned = sample - sample % kAlignOutput;
  const int64_t chip = aligned / kAlignOutput * kAlignChip;
  const TempoClock clock = timeline_->tempo.ClockAt(chip);
  const Beats from = chip == 0 ? 0 : clock.BeatAt(chip);
  play_.reset();
  play_ = std::make_unique<Play>(song_, bank_, from);
  play_->chase_clock = clock;
  play_->chase_sample = chip;
  if (play_->scheduler.LoadSong(kSongName, kBankName) != kSongReady) {
    play_->fed_all = true;  // cannot happen: the same bytes loaded before
  }
  // The resampler starts where outputs and chip samples meet; what lies
  // between there and the wanted sample is made and dropped.
  int64_t skip = sample - aligned;
  while (skip > 0) {
    if (play_->Available() == 0) play_->Step();
    const int64_t n = std::min<int64_t>(skip, static_cast<int64_t>(play_->Available()));
    play_->read += static_cast<size_t>(n);
    skip -= n;
  }
  position_ = sample;
}

int64_t SongRenderer::Render(int16_t* out, int64_t max) {
  if (!play_) return 0;
  const int64_t want = std::min(max, total_ - position_);
  if (want <= 0) return 0;
  while (static_cast<int64_t>(play_->Available()) < want) play_->Step();
  std::copy_n(play_->pending.begin() + static_cast<std::ptrdiff_t>(play_->read), want, out);
  play_->read += static_cast<size_t>(want);
  position_ += want;
  return want;
}

void SongRenderer::Seek(int64_t sample) {
  if (!timeline_) return;
  StartPlay(std::clamp<int64_t>(sample, 0, total_));
}

}  // namespace song
