#pragma once
// The player: prepares the driver, the bank and the song, then hands the
// song's events to the driver in time order across all voices and tracks,
// keeping a refused event to offer again.

#include <cstdint>
#include <string>

#include "platform/dos.h"
#include "platform/sound/protocol.h"
#include "songplay/song_file.h"

namespace songplay {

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

// Start-up of the player and of the song reader and bank under it.
// `pause_ms` is how long to rest between polls of a busy driver.
void InitPlayer(platform::Dos& dos, int pause_ms = 2);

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

// f × 128, cut toward zero, for 1/128 ≤ f < 256; 0 for 0, tiny, negative and
// NaN values; 32767 from 256 up.
int16_t FloatToFixed(float f);

bool PlayStarted();

}  // namespace songplay
