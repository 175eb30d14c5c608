#pragma once
// The player's scheduling: prepares the driver, the bank and the song, then
// hands the song's events to the driver in time order across all voices and
// tracks, keeping a refused event to offer again. One Scheduler plays one song
// to one driver; several may run side by side.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "platform/dos.h"
#include "platform/sound/driver.h"
#include "platform/sound/protocol.h"
#include "song/instrument_bank.h"
#include "song/song_file.h"

namespace song {

// LoadSong results, printed as they are.
constexpr int kSongReady = 0;
constexpr int kBankError = -6;
constexpr int kSongOpenError = -2;
constexpr int kSongReadError = -3;

// Handler results.
constexpr int kEventTaken = 0;
constexpr int kEventRefused = -1;

constexpr char kBankName[] = "standard.bnk";

namespace fn = platform::sound::fn;

struct VoiceEvent {
  EventKind kind = EventKind::kNone;
  int16_t time = -1;
};

struct ChosenEvent {
  int voice = 0;
  EventKind kind = EventKind::kNone;
};

class Scheduler {
 public:
  // Files are read through `dos`; the calls go to `driver` (the resident
  // driver, or one in this process); `pause_ms` is how long to rest between
  // polls of a busy driver.
  Scheduler(platform::Dos& dos, platform::sound::DriverTransport& driver, int pause_ms = 2)
      : dos_(&dos), driver_(&driver), pause_ms_(pause_ms), reader_(dos) {}
  ~Scheduler() { EndSong(); }
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  int LoadSong(const std::string& song_name, const std::string& bank_name);

  // 1 when an event was refused and waits to be offered again; 0 when the song
  // has been handed over completely.
  int FeedEvents();

  ChosenEvent ChooseNextEvent();
  VoiceEvent NextVoiceEvent(int voice);

  // One driver call each; kEventRefused when the driver returns 0.
  int SendInstrument(EventRecord record);
  int SendVolume(EventRecord record);
  int SendPitch(EventRecord record);
  int SendTempo(EventRecord record);
  int SendNote(EventRecord record);

  void EndSong();

  bool PlayStarted() const { return play_started_; }
  // True once the driver could no longer be reached; nothing is sent after.
  bool DriverLost() const { return driver_lost_; }
  SongReader& Reader() { return reader_; }
  TimbreCache& Timbres() { return timbres_; }
  const SongFile& Song() const { return song_; }

 private:
  int16_t Call(uint16_t function, std::initializer_list<platform::sound::DriverArg> args = {});
  void SwitchPlaying(bool on);
  void RestartClockAfterPlaying();
  int SendEvent(EventKind kind, EventRecord record);

  platform::Dos* dos_;
  platform::sound::DriverTransport* driver_;
  bool driver_lost_ = false;
  int pause_ms_;
  bool play_started_ = false;
  int16_t time_base_ = 0;
  int16_t base_tempo_ = 0;
  SongFile song_;
  uint8_t voice_mode_ = 0;
  int16_t current_voice_ = -1;
  InstrumentBank bank_;
  SongReader reader_;
  TimbreCache timbres_;
};

// f × 128, cut toward zero, for 1/128 ≤ f < 256; 0 for 0, tiny, negative and
// NaN values; 32767 from 256 up.
int16_t FloatToFixed(float f);
// The same without the 16-bit limit, for products that need more.
int32_t WideFixed(float f);

}  // namespace song
