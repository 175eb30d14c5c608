/*
 * Plays one song through a sound driver. LoadSong resets the driver, opens the bank and the song,
 * and has the SongReader read the layout; it then sets ticks per beat, start time, tempo and
 * percussive mode from the header. FeedEvents repeatedly picks the earliest pending event across
 * all voices and kinds, takes it from the reader, selects its voice if that changed and sends it
 * through one Send handler. A refused event is put back and 1 is returned, so the caller can call
 * again later. Every driver call goes through Call, which stops sending once the transport is
 * lost.
 */
#include "song/scheduler.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <optional>
#include <thread>

namespace song {

namespace {

using platform::sound::DriverWords;

// Kinds in the order they win at one time.
constexpr EventKind kKindsInOrder[] = {EventKind::kInstrument, EventKind::kVolume,
                                       EventKind::kPitch, EventKind::kTempo, EventKind::kNote};

// Nine-voice songs keep events for voices 9 and 10 that are never sent.
constexpr int kLastNineVoiceVoice = 8;

constexpr int kMiddleC = 60;
constexpr int kRestPitch = 2;
constexpr int kVolumeDenominator = 128;
constexpr int kBendDenominator = 100;
constexpr int kFixedShift = 7;
// A float's value is its 24-bit mantissa times 2^(exponent - 127 - 23).
constexpr int kFloatExponentBias = 127;
constexpr int kFloatFractionBits = 23;

}  // namespace

// Example: 1.0f has exponent 127, so shift is 16 and 0x800000 >> 16 gives 128. 0.5f gives 64, and
// 120.0f gives 15360. Negative values and NaN give 0; infinity and values of 2^24 and up give
// INT32_MAX.
int32_t WideFixed(float f) {
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  if (bits >> 31) return 0;
  const int exponent = static_cast<int>((bits >> 23) & 0xFF);
  const uint32_t fraction = bits & 0x7FFFFF;
  if (exponent == 0xFF) return fraction != 0 ? 0 : INT32_MAX;
  const uint64_t mantissa = fraction | 0x800000;
  // The value times 2^kFixedShift is the mantissa shifted right this far.
  const int shift = kFloatExponentBias + kFloatFractionBits - kFixedShift - exponent;
  // Past 32, the whole mantissa is shifted out. This also covers zero and subnormals, whose
  // exponent field is 0 and whose shift is therefore 143.
  if (shift > 32) return 0;
  if (shift >= 0) return static_cast<int32_t>(mantissa >> shift);
  // A left shift of at most 7 keeps the 24-bit mantissa below 2^31.
  if (-shift > kFixedShift) return INT32_MAX;
  return static_cast<int32_t>(mantissa << -shift);
}

namespace {

int16_t ClampToWord(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

int Outcome(int16_t ax) {
  return ax == 0 ? kEventRefused : kEventTaken;
}

}  // namespace

int16_t Scheduler::Call(uint16_t function, std::initializer_list<platform::sound::DriverArg> args) {
  // A lost driver reads as one that refuses everything, as SoundDriverCall
  // answers.
  if (driver_lost_) return 0;
  // An empty answer means the transport failed; from then on every call returns 0 without reaching
  // the driver.
  const std::optional<int16_t> ax = driver_->Call(function, std::span(args.begin(), args.size()));
  if (!ax) {
    driver_lost_ = true;
    return 0;
  }
  return *ax;
}

void Scheduler::SwitchPlaying(bool on) {
  Call(fn::kPlay, {on ? 1 : 0});
  play_started_ = on;
}

// A tempo change at time 0 applies from the very start: let the driver play
// out what it holds, then restart the song clock.
void Scheduler::RestartClockAfterPlaying() {
  SwitchPlaying(true);
  while (Call(fn::kBusy) != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms_));
  }
  SwitchPlaying(false);
  Call(fn::kStartTime, {0, time_base_});
}

int Scheduler::SendEvent(EventKind kind, EventRecord record) {
  switch (kind) {
    case EventKind::kInstrument:
      return SendInstrument(record);
    case EventKind::kVolume:
      return SendVolume(record);
    case EventKind::kPitch:
      return SendPitch(record);
    case EventKind::kTempo:
      return SendTempo(record);
    case EventKind::kNote:
      return SendNote(record);
    case EventKind::kNone:
      break;
  }
  return kEventTaken;
}

int16_t FloatToFixed(float f) {
  return static_cast<int16_t>(std::min<int32_t>(WideFixed(f), 32767));
}

int Scheduler::LoadSong(const std::string& song_name, const std::string& bank_name) {
  Call(fn::kFlush);
  Call(fn::kReset);
  Call(fn::kWaveformSelect, {1});
  Call(fn::kTranspose, {0});
  Call(fn::kPercussive, {1});

  timbres_.Empty();
  current_voice_ = -1;
  play_started_ = false;

  // The driver and the timbre cache are reset before any file is opened, so even a failed load
  // leaves them reset.
  if (OpenBank(*dos_, bank_name, bank_) < 0) return kBankError;
  song_.name = song_name;
  if (dos_->Open(song_name, platform::OpenMode::kRead, &song_.handle) != 0) {
    song_.handle = platform::kNoHandle;
    CloseBank(bank_);
    return kSongOpenError;
  }
  // On a read failure both files stay open, and EndSong closes them.
  if (!reader_.ReadSongLayout(song_)) return kSongReadError;

  time_base_ = song_.header.TimeBase();
  voice_mode_ = song_.header.VoiceMode();
  // The header's float tempo is kept as a whole number: 120.0 becomes 15360 in fixed point and 120
  // after the shift.
  base_tempo_ = ClampToWord(WideFixed(song_.header.BaseTempo()) >> kFixedShift);

  Call(fn::kTicksPerBeat, {time_base_});
  Call(fn::kStartTime, {0, time_base_});
  Call(fn::kTempo, {base_tempo_, 0, time_base_});
  Call(fn::kPercussive, {voice_mode_ == 0 ? 1 : 0});
  return kSongReady;
}

VoiceEvent Scheduler::NextVoiceEvent(int voice) {
  VoiceEvent best;
  for (EventKind kind : kKindsInOrder) {
    int16_t time = -1;
    if (!reader_.PeekEventTime(voice, kind, &time) || time < 0) continue;
    // Kinds are visited in ascending order, so a tie keeps the earlier kind.
    if (best.kind == EventKind::kNone || time < best.time) best = {kind, time};
  }
  return best;
}

ChosenEvent Scheduler::ChooseNextEvent() {
  ChosenEvent chosen;
  int16_t chosen_time = -1;
  for (int voice = 0; voice < kVoiceCount; ++voice) {
    const VoiceEvent e = NextVoiceEvent(voice);
    if (e.kind == EventKind::kNone) continue;
    // A tie in time goes to the smaller kind value. A further tie keeps the lower voice, because
    // only a strictly earlier event replaces the chosen one.
    const bool earlier = chosen.kind == EventKind::kNone || e.time < chosen_time ||
                         (e.time == chosen_time && e.kind < chosen.kind);
    if (earlier) {
      chosen = {voice, e.kind};
      chosen_time = e.time;
    }
  }
  return chosen;
}

int Scheduler::FeedEvents() {
  int r = kEventTaken;
  ChosenEvent next;
  for (;;) {
    next = ChooseNextEvent();
    if (next.kind == EventKind::kNone) {
      r = kEventTaken;
      break;
    }
    EventRecord record = reader_.TakeEvent(next.voice, next.kind);
    if (record == nullptr) {
      // The file gave out under this track: the rest of it cannot be played,
      // and asking again would only fail again.
      reader_.GiveUpTrack(next.voice, next.kind);
      continue;
    }
    // In nine-voice mode, events of voices above 8 are taken and dropped, so they never hold back
    // the other voices.
    if (voice_mode_ != 0 && next.voice > kLastNineVoiceVoice) continue;
    // The voice is selected only when it changes, so a run of events on one voice costs a single
    // select call.
    if (next.voice != current_voice_) {
      current_voice_ = static_cast<int16_t>(next.voice);
      Call(fn::kSelectVoice, {next.voice});
    }
    r = SendEvent(next.kind, record);
    if (r != kEventTaken) break;
  }
  // Playing starts after the first batch even when the batch ended on a refusal, so the driver
  // begins working through what it holds.
  if (!play_started_) SwitchPlaying(true);
  if (r != kEventTaken) {
    // Undoes the TakeEvent of the refused event, so the next FeedEvents can offer it again.
    reader_.PutBackEvent(next.kind, next.voice);
    return 1;
  }
  return 0;
}

int Scheduler::SendInstrument(EventRecord record) {
  const Timbre* timbre = timbres_.Get(EventInstrumentName(record), &bank_);
  // An instrument the bank cannot give is skipped: no parameters are sent.
  if (timbre == nullptr) return kEventTaken;
  // The pointer into the cached timbre is passed to the driver. The cache keeps the timbre at that
  // address until it is emptied, and NameOf finds the name by that address.
  const DriverWords values{timbre->values, kTimbreValues};
  return Outcome(Call(fn::kTimbre, {values, EventTime(record), time_base_}));
}

int Scheduler::SendVolume(EventRecord record) {
  return Outcome(Call(fn::kVolume, {FloatToFixed(EventValue(record)), kVolumeDenominator,
                                    EventTime(record), time_base_}));
}

int Scheduler::SendPitch(EventRecord record) {
  const int64_t scaled = int64_t{WideFixed(EventValue(record))} * kBendDenominator;
  // The result is the value times 100, less 100. For example, 1.0 gives 0, and 1.5 gives 192 × 100
  // >> 7 = 150, so 50.
  const int16_t deviation = ClampToWord((scaled >> kFixedShift) - kBendDenominator);
  return Outcome(
      Call(fn::kPitchBend, {0, deviation, kBendDenominator, EventTime(record), time_base_}));
}

int Scheduler::SendTempo(EventRecord record) {
  // The event's value scales the base tempo: a base of 120 and a value of 2.0 give 120 × 256 >> 7
  // = 240.
  const int64_t scaled = int64_t{base_tempo_} * WideFixed(EventValue(record));
  const int16_t tempo = ClampToWord(scaled >> kFixedShift);
  const int16_t time = EventTime(record);
  if (Call(fn::kTempo, {tempo, time, time_base_}) == 0) return kEventRefused;
  if (time == 0 && !play_started_) RestartClockAfterPlaying();
  return kEventTaken;
}

int Scheduler::SendNote(EventRecord record) {
  const NoteEvent note = DecodeNote(record);
  const int16_t tb = time_base_;
  if (note.note == 0) {
    return Outcome(Call(fn::kNote, {kRestPitch, 0, tb, note.duration, tb}));
  }
  // Pitch is sent relative to kMiddleC, so note 72 goes out as 12.
  return Outcome(Call(fn::kNote, {note.note - kMiddleC, note.duration, tb, note.duration, tb}));
}

void Scheduler::EndSong() {
  timbres_.Empty();
  // Handles are set back to kNoHandle once closed, so the destructor's call after an explicit
  // EndSong closes nothing a second time.
  if (bank_.handle != platform::kNoHandle) CloseBank(bank_);
  if (song_.handle != platform::kNoHandle) {
    dos_->Close(song_.handle);
    song_.handle = platform::kNoHandle;
  }
}

}  // namespace song
