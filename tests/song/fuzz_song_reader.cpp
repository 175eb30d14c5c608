// Fuzzes the song reader through the whole player: the bytes are the song
// file, fed to a stand-in driver that refuses every third call.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "song/memory_files.h"
#include "songplay/player.h"
#include "tests/songplay/recording_driver.h"
#include "tools/bnk_writer.h"

using songplay::testing::RecordedCall;
using songplay::testing::RecordingDriver;
using tools::BankDescription;
using tools::Instrument;

// The file set and the driver are static, so they are built once and shared by every run. Each run
// only replaces song.rol and installs a fresh answer callback, which captures this run's own
// counter.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static song::MemoryFiles* dos = [] {
    auto* d = new song::MemoryFiles;
    BankDescription bank;
    bank.instruments = {Instrument("PIANO1", 1), Instrument("BASS", 2), Instrument("ABCDEFGHI", 3)};
    d->Add("standard.bnk", tools::WriteBank(bank));
    return d;
  }();
  static RecordingDriver* driver = [] {
    auto* r = new RecordingDriver;
    r->keep_log = false;
    return r;
  }();
  int calls = 0;
  // Calls with function 4 always get 0. Every other call bumps the counter and gets 0 on each
  // third call, 1 otherwise. Starting from 0, the third, sixth and ninth such calls get 0.
  driver->answer = [&calls](const RecordedCall& c) -> std::optional<int16_t> {
    if (c.function == 4) return 0;
    return ++calls % 3 == 0 ? 0 : 1;
  };
  dos->Add("song.rol", std::vector<uint8_t>(data, data + size));
  songplay::InitPlayer(*dos, 0);
  if (songplay::LoadSong("song.rol", "standard.bnk") == song::kSongReady) {
    // Keeps feeding for as long as FeedEvents returns 1. EndSong runs whether or not the song
    // loaded.
    while (songplay::FeedEvents() == 1) {
    }
  }
  songplay::EndSong();
  return 0;
}
