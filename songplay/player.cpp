/*
 * Keeps the program's one scheduler in a function-local static and forwards each module call to
 * it. Player() dereferences whatever InitPlayer last made, so InitPlayer must run before any other
 * call here.
 */
#include "songplay/player.h"

#include <memory>

namespace songplay {

namespace {

std::unique_ptr<song::Scheduler>& State() {
  static std::unique_ptr<song::Scheduler> scheduler;
  return scheduler;
}

}  // namespace

void InitPlayer(platform::Dos& dos, int pause_ms, platform::sound::DriverTransport& driver) {
  // The old scheduler is destroyed before the new one is built, so two never exist at once.
  State().reset();
  State() = std::make_unique<song::Scheduler>(dos, driver, pause_ms);
}

song::Scheduler& Player() {
  return *State();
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

bool DriverLost() {
  return Player().DriverLost();
}

}  // namespace songplay
