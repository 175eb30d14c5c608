#include "songplay/player.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <thread>

#include "platform/sound/driver.h"
#include "songplay/instrument_bank.h"

namespace songplay {

namespace {

using platform::sound::DriverWords;
using platform::sound::SoundDriverCall;

struct PlayerState {
  bool play_started = false;
  int16_t time_base = 0;
  int16_t base_tempo = 0;
  SongFile song;
  uint8_t voice_mode = 0;
  int16_t current_voice = -1;
  InstrumentBank bank;
  platform::Dos* dos = nullptr;
  int pause_ms = 2;
};

PlayerState& State() {
  static PlayerState state;
  return state;
}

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

// The scaled value without the 16-bit limit, for products that need more.
int32_t WideFixed(float f) {
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  if (bits >> 31) return 0;
  const int exponent = static_cast<int>((bits >> 23) & 0xFF);
  const uint32_t fraction = bits & 0x7FFFFF;
  if (exponent == 0xFF) return fraction != 0 ? 0 : INT32_MAX;
  const uint64_t mantissa = fraction | 0x800000;
  // The value times 2^kFixedShift is the mantissa shifted right this far.
  const int shift = kFloatExponentBias + kFloatFractionBits - kFixedShift - exponent;
  if (shift > 32) return 0;
  if (shift >= 0) return static_cast<int32_t>(mantissa >> shift);
  if (-shift > kFixedShift) return INT32_MAX;
  return static_cast<int32_t>(mantissa << -shift);
}

int16_t ClampToWord(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

int Outcome(int16_t ax) {
  return ax == 0 ? kEventRefused : kEventTaken;
}

void SwitchPlaying(bool on) {
  SoundDriverCall(fn::kPlay, {on ? 1 : 0});
  State().play_started = on;
}

// A tempo change at time 0 applies from the very start: let the driver play
// out what it holds, then restart the song clock.
void RestartClockAfterPlaying() {
  PlayerState& s = State();
  SwitchPlaying(true);
  while (SoundDriverCall(fn::kBusy) != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(s.pause_ms));
  }
  SwitchPlaying(false);
  SoundDriverCall(fn::kStartTime, {0, s.time_base});
}

int SendEvent(EventKind kind, EventRecord record) {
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

}  // namespace

int16_t FloatToFixed(float f) {
  return static_cast<int16_t>(std::min<int32_t>(WideFixed(f), 32767));
}

void InitPlayer(platform::Dos& dos, int pause_ms) {
  PlayerState& s = State();
  s.play_started = false;
  s.time_base = 0;
  s.base_tempo = 0;
  s.song = SongFile{};
  s.voice_mode = 0;
  s.current_voice = -1;
  s.bank = InstrumentBank{};
  s.dos = &dos;
  s.pause_ms = pause_ms;
  InitSongReader(dos);
  InitInstrumentBank(dos);
}

int LoadSong(const std::string& song_name, const std::string& bank_name) {
  PlayerState& s = State();
  SoundDriverCall(fn::kFlush);
  SoundDriverCall(fn::kReset);
  SoundDriverCall(fn::kWaveformSelect, {1});
  SoundDriverCall(fn::kTranspose, {0});
  SoundDriverCall(fn::kPercussive, {1});

  EmptyTimbreCache();
  s.current_voice = -1;
  s.play_started = false;

  if (OpenBank(bank_name, s.bank) < 0) return kBankError;
  s.song.name = song_name;
  if (s.dos->Open(song_name, platform::OpenMode::kRead, &s.song.handle) != 0) {
    s.song.handle = platform::kNoHandle;
    CloseBank(s.bank);
    return kSongOpenError;
  }
  if (!ReadSongLayout(s.song)) return kSongReadError;

  s.time_base = s.song.header.TimeBase();
  s.voice_mode = s.song.header.VoiceMode();
  s.base_tempo = ClampToWord(WideFixed(s.song.header.BaseTempo()) >> kFixedShift);

  SoundDriverCall(fn::kTicksPerBeat, {s.time_base});
  SoundDriverCall(fn::kStartTime, {0, s.time_base});
  SoundDriverCall(fn::kTempo, {s.base_tempo, 0, s.time_base});
  SoundDriverCall(fn::kPercussive, {s.voice_mode == 0 ? 1 : 0});
  return kSongReady;
}

VoiceEvent NextVoiceEvent(int voice) {
  VoiceEvent best;
  for (EventKind kind : kKindsInOrder) {
    int16_t time = -1;
    if (!PeekEventTime(voice, kind, &time) || time < 0) continue;
    // Kinds are visited in ascending order, so a tie keeps the earlier kind.
    if (best.kind == EventKind::kNone || time < best.time) best = {kind, time};
  }
  return best;
}

ChosenEvent ChooseNextEvent() {
  ChosenEvent chosen;
  int16_t chosen_time = -1;
  for (int voice = 0; voice < kVoiceCount; ++voice) {
    const VoiceEvent e = NextVoiceEvent(voice);
    if (e.kind == EventKind::kNone) continue;
    const bool earlier = chosen.kind == EventKind::kNone || e.time < chosen_time ||
                         (e.time == chosen_time && e.kind < chosen.kind);
    if (earlier) {
      chosen = {voice, e.kind};
      chosen_time = e.time;
    }
  }
  return chosen;
}

int FeedEvents() {
  PlayerState& s = State();
  int r = kEventTaken;
  ChosenEvent next;
  for (;;) {
    next = ChooseNextEvent();
    if (next.kind == EventKind::kNone) {
      r = kEventTaken;
      break;
    }
    EventRecord record = TakeEvent(next.voice, next.kind);
    if (record == nullptr) {
      // The file gave out under this track: the rest of it cannot be played,
      // and asking again would only fail again.
      GiveUpTrack(next.voice, next.kind);
      continue;
    }
    if (s.voice_mode != 0 && next.voice > kLastNineVoiceVoice) continue;
    if (next.voice != s.current_voice) {
      s.current_voice = static_cast<int16_t>(next.voice);
      SoundDriverCall(fn::kSelectVoice, {next.voice});
    }
    r = SendEvent(next.kind, record);
    if (r != kEventTaken) break;
  }
  if (!s.play_started) SwitchPlaying(true);
  if (r != kEventTaken) {
    PutBackEvent(next.kind, next.voice);
    return 1;
  }
  return 0;
}

int SendInstrument(EventRecord record) {
  const Timbre* timbre = GetTimbre(EventInstrumentName(record));
  // An instrument the bank cannot give is skipped: no parameters are sent.
  if (timbre == nullptr) return kEventTaken;
  const DriverWords values{timbre->values, kTimbreValues};
  return Outcome(SoundDriverCall(fn::kTimbre, {values, EventTime(record), State().time_base}));
}

int SendVolume(EventRecord record) {
  return Outcome(SoundDriverCall(fn::kVolume, {FloatToFixed(EventValue(record)), kVolumeDenominator,
                                               EventTime(record), State().time_base}));
}

int SendPitch(EventRecord record) {
  const int64_t scaled = int64_t{WideFixed(EventValue(record))} * kBendDenominator;
  const int16_t deviation = ClampToWord((scaled >> kFixedShift) - kBendDenominator);
  return Outcome(SoundDriverCall(
      fn::kPitchBend, {0, deviation, kBendDenominator, EventTime(record), State().time_base}));
}

int SendTempo(EventRecord record) {
  PlayerState& s = State();
  const int64_t scaled = int64_t{s.base_tempo} * WideFixed(EventValue(record));
  const int16_t tempo = ClampToWord(scaled >> kFixedShift);
  const int16_t time = EventTime(record);
  if (SoundDriverCall(fn::kTempo, {tempo, time, s.time_base}) == 0) return kEventRefused;
  if (time == 0 && !s.play_started) RestartClockAfterPlaying();
  return kEventTaken;
}

int SendNote(EventRecord record) {
  const NoteEvent note = DecodeNote(record);
  const int16_t tb = State().time_base;
  if (note.note == 0) {
    return Outcome(SoundDriverCall(fn::kNote, {kRestPitch, 0, tb, note.duration, tb}));
  }
  return Outcome(
      SoundDriverCall(fn::kNote, {note.note - kMiddleC, note.duration, tb, note.duration, tb}));
}

void EndSong() {
  PlayerState& s = State();
  EmptyTimbreCache();
  if (s.bank.handle != platform::kNoHandle) CloseBank(s.bank);
  if (s.song.handle != platform::kNoHandle) {
    s.dos->Close(s.song.handle);
    s.song.handle = platform::kNoHandle;
  }
}

bool PlayStarted() {
  return State().play_started;
}

}  // namespace songplay
