#pragma once
// A stand-in for the sound driver that writes down what it is told instead of
// sounding it: the player feeds it as it feeds the resident driver, and it
// keeps every note, instrument, volume, pitch bend and tempo at the song time
// where the driver would sound it, by the driver's own rules (which calls it
// takes, which it drops, where each voice's next note starts). It never
// refuses a call.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/driver.h"
#include "sounddrv/driver_terms.h"

namespace songplay {

enum class NotatedKind { kNote, kInstrument, kVolume, kBend };

struct NotatedEvent {
  sounddrv::Beats time = 0;
  NotatedKind kind = NotatedKind::kNote;
  int pitch = 0;               // note: the driver's pitch, 0 = middle C
  sounddrv::Beats length = 0;  // note
  std::string instrument;      // instrument: the name the timbre was loaded for
  double volume = 1.0;         // volume: 0 (silent) to 1 (full)
  double bend = 0.0;           // bend: half-tones, -48 to 48
};

struct NotatedTempo {
  sounddrv::Beats time = 0;
  int bpm = 0;
};

struct SongNotation {
  int ticks_per_beat = sounddrv::kDefaultTicksPerBeat;
  bool percussive = false;          // voices 6-10 are the five drums
  std::vector<NotatedTempo> tempo;  // as sent; the driver's default stands before the first
  // Per voice, in the order the driver was given them.
  std::array<std::vector<NotatedEvent>, sounddrv::kVoiceCount> voices;
};

class NotatingDriver final : public platform::sound::DriverTransport {
 public:
  platform::sound::IdentityReply FetchIdentity(
      uint8_t (&bytes)[platform::sound::kIdentityBytes]) override;
  std::optional<int16_t> Call(uint16_t function,
                              std::span<const platform::sound::DriverArg> args) override;

  const SongNotation& Notation() const { return notation_; }

 private:
  int VoicesInMode() const;
  void Add(const NotatedEvent& event);

  SongNotation notation_;
  std::array<sounddrv::Beats, sounddrv::kVoiceCount> cursor_{};
  int voice_ = 0;
};

}  // namespace songplay
