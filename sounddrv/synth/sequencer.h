#pragma once
// The driver's timekeeping: events arrive with times in beats, wait in bounded
// per-voice queues and sound when the song clock reaches them. The clock runs
// in chip samples through a tempo map, so the same calls always give the same
// samples.

#include <array>
#include <cstdint>

#include "sounddrv/driver_terms.h"
#include "sounddrv/synth/voices.h"

namespace sounddrv {

constexpr int kVoiceQueueCapacity = 32;
constexpr int kTempoQueueCapacity = 16;

enum class SeqEventKind : uint8_t { kNote, kTimbre, kVolume, kBend };

struct SeqEvent {
  Beats time = 0;
  SeqEventKind kind = SeqEventKind::kNote;
  int16_t pitch = 0;
  Beats length = 0;
  Timbre timbre{};
  int32_t volume_num = 0;
  int32_t volume_den = 1;
  double bend = 0.0;
};

struct VoiceQueue {
  std::array<SeqEvent, kVoiceQueueCapacity> events{};
  int head = 0;
  int count = 0;
  Beats cursor = 0;  // where the voice's next note starts
  bool sounding = false;
  Beats note_end = 0;
};

struct TempoChange {
  Beats time = 0;
  int bpm = kDefaultTempo;
};

struct Sequencer {
  Voices voices;
  std::array<VoiceQueue, kVoiceCount> queues{};
  std::array<TempoChange, kTempoQueueCapacity> tempo{};
  int tempo_head = 0;
  int tempo_count = 0;
  int current_voice = 0;
  int ticks_per_beat = kDefaultTicksPerBeat;
  bool running = false;
  // The clock: since segment_sample (counted in samples during which the clock
  // ran) it has gone on from segment_beat at bpm.
  int bpm = kDefaultTempo;
  Beats segment_beat = 0;
  int64_t segment_sample = 0;
  int64_t clock_samples = 0;
  Beats horizon = 0;     // the end of everything sent so far
  int64_t rendered = 0;  // every sample rendered, running or not
};

// Chip silent, queues empty, clock stopped at beat 0, default timbres.
void SeqReset(Sequencer& seq);
// Clock stopped, queues emptied, sounding notes released.
void SeqFlush(Sequencer& seq);
void SeqSetWaveEnable(Sequencer& seq, bool enable);
void SeqSetTranspose(Sequencer& seq, int half_tones);
void SeqSetPercussive(Sequencer& seq, bool percussive);
void SeqSetTicksPerBeat(Sequencer& seq, int ticks);
// The song clock (and every voice's next note) moves to the given time.
void SeqSetStartTime(Sequencer& seq, Beats time);
void SeqSelectVoice(Sequencer& seq, int voice);
void SeqRun(Sequencer& seq, bool run);

// The calls that queue: false when the queue is full (nothing changed).
// A voice outside the current mode takes every call and ignores it.
bool SeqSetTempo(Sequencer& seq, int bpm, Beats time);
bool SeqPlayNote(Sequencer& seq, int pitch, Beats length, Beats advance);
bool SeqSetTimbre(Sequencer& seq, const Timbre& timbre, Beats time);
bool SeqSetVolume(Sequencer& seq, int32_t num, int32_t den, Beats time);
bool SeqSetBend(Sequencer& seq, double half_tones, Beats time);

bool SeqVoiceQueueFull(const Sequencer& seq);
bool SeqTempoQueueFull(const Sequencer& seq);
// Events waiting in the current voice's queue (0 for a voice outside the
// mode) and in the tempo queue.
int SeqVoiceQueueCount(const Sequencer& seq);
int SeqTempoQueueCount(const Sequencer& seq);
// Where the current voice's next note starts (the clock for a voice outside
// the mode, which takes everything).
Beats SeqVoiceCursor(const Sequencer& seq);
// Whether the song time lies no more than `seconds` ahead of the clock, at the
// tempo the clock runs at now.
bool SeqWithinSecondsAhead(const Sequencer& seq, Beats time, double seconds);
// True while anything sent is still to be played.
bool SeqPending(const Sequencer& seq);
// The song time now.
Beats SeqNow(const Sequencer& seq);
// Samples until the clock reaches the next queued event or note end; -1 when the
// clock is stopped or nothing waits.
int64_t SeqSamplesToNextEvent(const Sequencer& seq);

// Renders count chip samples, sounding every event at its sample.
void SeqRender(Sequencer& seq, int16_t* out, int64_t count);

}  // namespace sounddrv
