/*
 * Keeps the song clock and the queued events that drive the voices. The clock is a tempo segment,
 * the beat and sample where the current bpm took over, from which BeatAt and SampleOf convert
 * between running samples and fixed-point beats. Note, timbre, volume and bend events queue per
 * voice sorted by beat, tempo changes in one shared queue. SeqRender cuts its rendering at each
 * event's sample and lets ProcessDue sound what is due; horizon holds the latest beat any call
 * reaches, so SeqPending stays true until the clock passes it.
 */
#include "sounddrv/synth/sequencer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sounddrv {

namespace {

__extension__ typedef __int128 Wide;  // products of beats and rates overflow 64 bits

constexpr int64_t kSamplesPerMinute = 60LL * fm::kChipRate;
constexpr int64_t kMaxChunk = 4096;

// The beat the clock shows after the given number of running samples.
Beats BeatAt(const Sequencer& seq, int64_t sample) {
  // Example: at bpm 120, a sample kSamplesPerMinute / 120 past segment_sample shows segment_beat
  // plus one whole beat (1 << kBeatFractionBits); the division rounds down.
  const Wide elapsed = static_cast<Wide>(sample - seq.segment_sample);
  return seq.segment_beat +
         static_cast<Beats>(elapsed * (static_cast<Wide>(seq.bpm) << kBeatFractionBits) /
                            kSamplesPerMinute);
}

// The first running sample at which the clock shows the beat or later.
int64_t SampleOf(const Sequencer& seq, Beats beat) {
  if (beat <= seq.segment_beat) return seq.segment_sample;
  const Wide span = static_cast<Wide>(beat - seq.segment_beat) * kSamplesPerMinute;
  const Wide per = static_cast<Wide>(seq.bpm) << kBeatFractionBits;
  // Rounds up, so the sample returned shows the beat or later; beats before the segment map to its
  // start.
  return seq.segment_sample + static_cast<int64_t>((span + per - 1) / per);
}

bool VoiceActive(const Sequencer& seq) {
  return seq.current_voice >= 0 && seq.current_voice < VoicesInMode(seq.voices);
}

// Adds an event behind every queued event that is not later.
bool Enqueue(VoiceQueue& q, const SeqEvent& event) {
  if (q.count == kVoiceQueueCapacity) return false;
  int pos = q.count;
  // Later events shift back one slot; an event with an equal time goes behind those already
  // queued, so calls for the same beat sound in arrival order.
  while (pos > 0 && q.events[(q.head + pos - 1) % kVoiceQueueCapacity].time > event.time) {
    q.events[(q.head + pos) % kVoiceQueueCapacity] =
        q.events[(q.head + pos - 1) % kVoiceQueueCapacity];
    --pos;
  }
  q.events[(q.head + pos) % kVoiceQueueCapacity] = event;
  ++q.count;
  return true;
}

bool EnqueueForCurrent(Sequencer& seq, const SeqEvent& event) {
  // With no valid voice selected the event is answered true and dropped, so the caller is not held
  // up by a queue that does not exist.
  if (!VoiceActive(seq)) return true;
  VoiceQueue& q = seq.queues[seq.current_voice];
  if (!Enqueue(q, event)) return false;
  seq.horizon = std::max(seq.horizon, event.time);
  return true;
}

void ChangeTempo(Sequencer& seq, int bpm) {
  // Fixes the beat reached under the old tempo before switching, so later beats count from here at
  // the new bpm.
  seq.segment_beat = BeatAt(seq, seq.clock_samples);
  seq.segment_sample = seq.clock_samples;
  seq.bpm = bpm;
}

void Sound(Sequencer& seq, int voice, const SeqEvent& e) {
  VoiceQueue& q = seq.queues[voice];
  switch (e.kind) {
    case SeqEventKind::kNote:
      // A new note on a voice still sounding cuts the old note off first.
      if (q.sounding) VoicesNoteOff(seq.voices, voice);
      VoicesNoteOn(seq.voices, voice, e.pitch);
      q.sounding = true;
      q.note_end = e.time + e.length;
      return;
    case SeqEventKind::kTimbre:
      VoicesSetTimbre(seq.voices, voice, e.timbre);
      return;
    case SeqEventKind::kVolume:
      VoicesSetVolume(seq.voices, voice, e.volume_num, e.volume_den);
      return;
    case SeqEventKind::kBend:
      VoicesSetBend(seq.voices, voice, e.bend);
      return;
  }
}

// Sounds everything due at the current sample: note ends first, then tempo
// changes, then each voice's events in the order they were queued.
void ProcessDue(Sequencer& seq) {
  // Repeats until a pass changes nothing, because a tempo change moves now, which can make more
  // note ends and events due at this same sample.
  bool changed = true;
  while (changed) {
    changed = false;
    Beats now = SeqNow(seq);
    for (int v = 0; v < kVoiceCount; ++v) {
      VoiceQueue& q = seq.queues[v];
      if (q.sounding && q.note_end <= now) {
        VoicesNoteOff(seq.voices, v);
        q.sounding = false;
        changed = true;
      }
    }
    while (seq.tempo_count > 0 && seq.tempo[seq.tempo_head].time <= now) {
      ChangeTempo(seq, seq.tempo[seq.tempo_head].bpm);
      seq.tempo_head = (seq.tempo_head + 1) % kTempoQueueCapacity;
      --seq.tempo_count;
      now = SeqNow(seq);
      changed = true;
    }
    for (int v = 0; v < kVoiceCount; ++v) {
      VoiceQueue& q = seq.queues[v];
      while (q.count > 0 && q.events[q.head].time <= now) {
        const SeqEvent e = q.events[q.head];
        q.head = (q.head + 1) % kVoiceQueueCapacity;
        --q.count;
        Sound(seq, v, e);
        changed = true;
      }
    }
  }
}

void ClearQueues(Sequencer& seq) {
  for (VoiceQueue& q : seq.queues) {
    q.head = 0;
    q.count = 0;
    q.sounding = false;
  }
  seq.tempo_head = 0;
  seq.tempo_count = 0;
}

}  // namespace

bool ToBeats(int32_t num, int32_t den, Beats* beats) {
  // Fixed point: num / den beats scaled by 2^kBeatFractionBits and rounded down, so 3 / 2 gives
  // one and a half beats; a negative num or a den of 0 or less is refused.
  if (num < 0 || den <= 0) return false;
  *beats = (static_cast<Beats>(num) << kBeatFractionBits) / den;
  return true;
}

void SeqReset(Sequencer& seq) {
  // Everything but the count of rendered samples starts over, so the call log's sample stamps keep
  // rising.
  const int64_t rendered = seq.rendered;
  seq = Sequencer{};
  seq.rendered = rendered;
  VoicesReset(seq.voices);
}

void SeqFlush(Sequencer& seq) {
  seq.running = false;
  ClearQueues(seq);
  VoicesAllOff(seq.voices);
  // Setting horizon to now, with the queues empty, makes SeqPending false at once.
  seq.horizon = SeqNow(seq);
}

void SeqSetWaveEnable(Sequencer& seq, bool enable) {
  VoicesSetWaveEnable(seq.voices, enable);
}

void SeqSetTranspose(Sequencer& seq, int half_tones) {
  VoicesSetTranspose(seq.voices, half_tones);
}

void SeqSetPercussive(Sequencer& seq, bool percussive) {
  // Forgetting which voices hold a note means no note end sends a note-off across the mode switch.
  for (VoiceQueue& q : seq.queues) q.sounding = false;
  VoicesSetPercussive(seq.voices, percussive);
}

void SeqSetTicksPerBeat(Sequencer& seq, int ticks) {
  if (ticks > 0) seq.ticks_per_beat = ticks;
}

void SeqSetStartTime(Sequencer& seq, Beats time) {
  // Restarts the clock at the given beat from the current sample and puts every voice's cursor
  // there.
  seq.segment_beat = time;
  seq.segment_sample = seq.clock_samples;
  for (VoiceQueue& q : seq.queues) q.cursor = time;
  seq.horizon = time;
}

void SeqSelectVoice(Sequencer& seq, int voice) {
  seq.current_voice = voice;
}

void SeqRun(Sequencer& seq, bool run) {
  seq.running = run;
}

bool SeqSetTempo(Sequencer& seq, int bpm, Beats time) {
  if (bpm <= 0) return true;  // no tempo can stop time: the change is dropped
  if (seq.tempo_count == kTempoQueueCapacity) return false;
  int pos = seq.tempo_count;
  auto at = [&](int i) -> TempoChange& {
    return seq.tempo[(seq.tempo_head + i) % kTempoQueueCapacity];
  };
  while (pos > 0 && at(pos - 1).time > time) {
    at(pos) = at(pos - 1);
    --pos;
  }
  at(pos) = TempoChange{time, bpm};
  ++seq.tempo_count;
  return true;
}

bool SeqPlayNote(Sequencer& seq, int pitch, Beats length, Beats advance) {
  if (!VoiceActive(seq)) return true;
  VoiceQueue& q = seq.queues[seq.current_voice];
  if (length > 0) {
    SeqEvent e;
    e.time = q.cursor;
    e.kind = SeqEventKind::kNote;
    e.pitch = static_cast<int16_t>(pitch);
    e.length = length;
    if (!Enqueue(q, e)) return false;
    // horizon covers the note's end, so SeqPending holds until the note has rung out even when
    // advance is shorter.
    seq.horizon = std::max(seq.horizon, q.cursor + length);
  }
  // A rest (nothing to sound) only moves the voice's time on.
  q.cursor += advance;
  seq.horizon = std::max(seq.horizon, q.cursor);
  return true;
}

bool SeqSetTimbre(Sequencer& seq, const Timbre& timbre, Beats time) {
  SeqEvent e;
  e.time = time;
  e.kind = SeqEventKind::kTimbre;
  e.timbre = timbre;
  return EnqueueForCurrent(seq, e);
}

bool SeqSetVolume(Sequencer& seq, int32_t num, int32_t den, Beats time) {
  SeqEvent e;
  e.time = time;
  e.kind = SeqEventKind::kVolume;
  e.volume_num = num;
  e.volume_den = den;
  return EnqueueForCurrent(seq, e);
}

bool SeqSetBend(Sequencer& seq, double half_tones, Beats time) {
  SeqEvent e;
  e.time = time;
  e.kind = SeqEventKind::kBend;
  e.bend = half_tones;
  return EnqueueForCurrent(seq, e);
}

bool SeqVoiceQueueFull(const Sequencer& seq) {
  return VoiceActive(seq) && seq.queues[seq.current_voice].count == kVoiceQueueCapacity;
}

bool SeqTempoQueueFull(const Sequencer& seq) {
  return seq.tempo_count == kTempoQueueCapacity;
}

int SeqVoiceQueueCount(const Sequencer& seq) {
  return VoiceActive(seq) ? seq.queues[seq.current_voice].count : 0;
}

int SeqTempoQueueCount(const Sequencer& seq) {
  return seq.tempo_count;
}

Beats SeqVoiceCursor(const Sequencer& seq) {
  return VoiceActive(seq) ? seq.queues[seq.current_voice].cursor : SeqNow(seq);
}

// Example: at 120 bpm an event 2 beats ahead is 2 × 60 / 120 = 1 second away and passes a limit of
// 1 second; events at or behind now always pass.
bool SeqWithinSecondsAhead(const Sequencer& seq, Beats time, double seconds) {
  const Beats ahead = time - SeqNow(seq);
  if (ahead <= 0) return true;
  const double beats = std::ldexp(static_cast<double>(ahead), -kBeatFractionBits);
  return beats * 60.0 / seq.bpm <= seconds;
}

bool SeqPending(const Sequencer& seq) {
  // Pending while a tempo change or voice event is queued, a note is held, or the clock has yet to
  // reach horizon, as after a trailing rest.
  if (seq.tempo_count > 0) return true;
  for (const VoiceQueue& q : seq.queues) {
    if (q.count > 0 || q.sounding) return true;
  }
  return SeqNow(seq) < seq.horizon;
}

Beats SeqNow(const Sequencer& seq) {
  return BeatAt(seq, seq.clock_samples);
}

int64_t SeqSamplesToNextEvent(const Sequencer& seq) {
  // -1 means the clock has nothing to move towards: it is stopped, or nothing is queued, held or
  // ahead.
  if (!seq.running) return -1;
  Beats next = std::numeric_limits<Beats>::max();
  bool any = false;
  auto consider = [&](Beats b) {
    next = std::min(next, b);
    any = true;
  };
  if (seq.tempo_count > 0) consider(seq.tempo[seq.tempo_head].time);
  for (const VoiceQueue& q : seq.queues) {
    if (q.count > 0) consider(q.events[q.head].time);
    if (q.sounding) consider(q.note_end);
  }
  if (SeqNow(seq) < seq.horizon) consider(seq.horizon);
  if (!any) return -1;
  // 0 when the earliest item is already due, which the driver answers by rendering zero samples to
  // sound it.
  return std::max<int64_t>(0, SampleOf(seq, next) - seq.clock_samples);
}

void SeqRender(Sequencer& seq, int16_t* out, int64_t count) {
  while (count > 0) {
    int64_t chunk = std::min(count, kMaxChunk);
    if (seq.running) {
      ProcessDue(seq);
      const int64_t next = SeqSamplesToNextEvent(seq);
      // Chunks end at the next event's sample, so each event sounds at its exact sample rather
      // than at a block edge.
      if (next > 0) chunk = std::min(chunk, next);
    }
    fm::FmRender(seq.voices.chip, out, static_cast<size_t>(chunk));
    if (seq.running) seq.clock_samples += chunk;
    seq.rendered += chunk;
    out += chunk;
    count -= chunk;
  }
  // Sounds what falls due at the last sample; with count 0 this is all the call does, and the chip
  // still renders while stopped though clock_samples holds still.
  if (seq.running) ProcessDue(seq);
}

}  // namespace sounddrv
