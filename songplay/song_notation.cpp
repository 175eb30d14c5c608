#include "songplay/song_notation.h"

#include <algorithm>
#include <limits>

#include "song/instrument_bank.h"
#include "songplay/player.h"

namespace songplay {

namespace {

namespace ps = platform::sound;
using sounddrv::Beats;

constexpr int kMelodicVoices = 9;
constexpr double kMaxBend = 48.0;
constexpr int16_t kTaken = 1;

// A time the driver would take; false for one it drops.
bool TimeOf(int16_t num, int16_t den, Beats* time) {
  return sounddrv::ToBeats(num, den, time);
}

}  // namespace

ps::IdentityReply NotatingDriver::FetchIdentity(uint8_t (&bytes)[ps::kIdentityBytes]) {
  sounddrv::IdentityBytes(bytes);
  return ps::IdentityReply::kAnswered;
}

int NotatingDriver::VoicesInMode() const {
  return notation_.percussive ? sounddrv::kVoiceCount : kMelodicVoices;
}

void NotatingDriver::Add(const NotatedEvent& event) {
  // As the driver, a voice outside the mode takes every call and ignores it.
  if (voice_ < 0 || voice_ >= VoicesInMode()) return;
  notation_.voices[voice_].push_back(event);
}

std::optional<int16_t> NotatingDriver::Call(uint16_t function,
                                            std::span<const ps::DriverArg> args) {
  uint16_t raw[ps::kMaxWords];
  const int count = ps::FlattenDriverArgs(args, raw);
  if (count < 0 || count < sounddrv::WordsForFunction(function)) return std::nullopt;
  int16_t w[ps::kMaxWords];
  for (int i = 0; i < count; ++i) w[i] = static_cast<int16_t>(raw[i]);
  Beats time = 0;
  Beats length = 0;
  switch (function) {
    case 0:  // reset
      notation_ = SongNotation{};
      cursor_.fill(0);
      voice_ = 0;
      return kTaken;
    case 2:  // the song clock and every voice's next note move to this time
      if (TimeOf(w[0], w[1], &time)) cursor_.fill(time);
      return kTaken;
    case 4:  // nothing is ever left to play
      return 0;
    case 6:
      notation_.percussive = w[0] != 0;
      return kTaken;
    case 8: {
      if (!TimeOf(w[2], w[3], &time) || w[1] <= 0) return kTaken;
      NotatedEvent e;
      e.time = time;
      e.kind = NotatedKind::kVolume;
      e.volume = std::clamp(static_cast<double>(w[0]) / w[1], 0.0, 1.0);
      Add(e);
      return kTaken;
    }
    case 9:
      // No tempo can stop time: the driver drops such a change.
      if (TimeOf(w[1], w[2], &time) && w[0] > 0) notation_.tempo.push_back({time, w[0]});
      return kTaken;
    case 12:
      voice_ = w[0];
      return kTaken;
    case 14: {
      Beats advance = 0;
      if (!TimeOf(w[1], w[2], &length) || !TimeOf(w[3], w[4], &advance)) return kTaken;
      if (voice_ < 0 || voice_ >= VoicesInMode()) return kTaken;
      if (length > 0) {
        NotatedEvent e;
        e.time = cursor_[voice_];
        e.kind = NotatedKind::kNote;
        e.pitch = w[0];
        e.length = length;
        Add(e);
      }
      // A hostile song may add up more time than the count holds: it stops
      // at the largest time instead of wrapping round to earlier ones.
      if (__builtin_add_overflow(cursor_[voice_], advance, &cursor_[voice_])) {
        cursor_[voice_] = std::numeric_limits<Beats>::max();
      }
      return kTaken;
    }
    case 16: {
      if (!TimeOf(w[sounddrv::kTimbreValues], w[sounddrv::kTimbreValues + 1], &time)) {
        return kTaken;
      }
      NotatedEvent e;
      e.time = time;
      e.kind = NotatedKind::kInstrument;
      if (!args.empty() && args[0].IsBlock()) {
        e.instrument = std::string(Player().Timbres().NameOf(args[0].Block().data));
      }
      Add(e);
      return kTaken;
    }
    case 17: {
      if (!TimeOf(w[3], w[4], &time) || w[2] == 0) return kTaken;
      NotatedEvent e;
      e.time = time;
      e.kind = NotatedKind::kBend;
      e.bend = std::clamp(w[0] + static_cast<double>(w[1]) / w[2], -kMaxBend, kMaxBend);
      Add(e);
      return kTaken;
    }
    case 18:
      if (w[0] > 0) notation_.ticks_per_beat = w[0];
      return kTaken;
    default:
      return kTaken;
  }
}

}  // namespace songplay
