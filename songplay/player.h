#pragma once
// The player's module state: its one scheduler, which plays the one song
// songplay plays onto the resident driver or onto a driver it is handed.

#include <string>

#include "platform/dos.h"
#include "platform/sound/driver.h"
#include "song/scheduler.h"

namespace songplay {

// Start-up of the player and of the song reader and bank under it.
// `pause_ms` is how long to rest between polls of a busy driver. The calls go
// to `driver` until the next InitPlayer (it must live that long); by default
// to the resident driver.
void InitPlayer(platform::Dos& dos, int pause_ms = 2,
                platform::sound::DriverTransport& driver = platform::sound::ResidentDriver());

// The program's scheduler, made by InitPlayer.
song::Scheduler& Player();

int LoadSong(const std::string& song_name, const std::string& bank_name);
// 1 when an event was refused and waits to be offered again; 0 when the song
// has been handed over completely.
int FeedEvents();
void EndSong();
bool PlayStarted();
// A track was dropped during play because its file could not be read.
bool TrackGivenUp();
// The player's driver could no longer be reached.
bool DriverLost();

}  // namespace songplay
