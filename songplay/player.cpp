#include "songplay/player.h"

#include <memory>

namespace songplay {

namespace {

// The driver this program reaches through platform::sound.
class InstalledDriver final : public song::DriverPort {
 public:
  int16_t Call(uint16_t function, std::span<const platform::sound::DriverArg> args) override {
    return platform::sound::SoundDriverCall(function, args);
  }
};

struct PlayerState {
  InstalledDriver driver;
  std::unique_ptr<song::Scheduler> scheduler;
};

PlayerState& State() {
  static PlayerState state;
  return state;
}

}  // namespace

void InitPlayer(platform::Dos& dos, int pause_ms) {
  PlayerState& s = State();
  s.scheduler.reset();
  s.scheduler = std::make_unique<song::Scheduler>(dos, s.driver, pause_ms);
}

song::Scheduler& Player() {
  return *State().scheduler;
}

int LoadSong(const std::string& song_name, const std::string& bank_name) {
  return Player().LoadSong(song_name, bank_name);
}

int FeedEvents() {
  return Player().FeedEvents();
}

void EndSong() {
  Player().EndSong();
}

bool PlayStarted() {
  return Player().PlayStarted();
}

bool TrackGivenUp() {
  return Player().Reader().TrackGivenUp();
}

}  // namespace songplay
