// The notes of songplay --midi start where the driver sounds them: the song
// played through the driver's own sequencer (offline, as --wav renders it)
// against the MIDI file read back by mido, note by note, to the millisecond.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sound/driver.h"
#include "song/memory_files.h"
#include "songplay/player.h"
#include "songplay/song_notation.h"
#include "songplay/song_to_midi.h"
#include "tests/songplay/program_run.h"
#include "tests/sounddrv/stepped_driver.h"
#include "tools/bnk_writer.h"
#include "tools/rol_writer.h"

namespace songplay::testing {
namespace {

using namespace tools;
using sounddrv_test::Onsets;

// An odd time base, tempos that are no divisors of a minute, a tempo change
// at time 0, rests, and a hundred beats and more for errors to add up over.
RolSong LongSong() {
  RolSong song;
  song.time_base = 6;
  song.voice_mode = 0;
  song.base_tempo = 197.5f;
  song.tempo = {{0, 1.1f}, {30, 1.37f}, {95, 0.61f}, {400, 1.7f}, {600, 0.9f}};
  for (int i = 0; i < 250; ++i) {
    song.voices[0].notes.push_back(
        {static_cast<int16_t>(i % 7 == 3 ? 0 : 48 + i % 24), static_cast<int16_t>(2 + i % 3)});
  }
  song.voices[0].instruments = {{0, "PIANO"}};
  song.voices[1].notes = RepeatNotes({{60, 5}, {0, 2}, {64, 7}}, 100);
  song.voices[1].instruments = {{0, "PIANO"}};
  song.voices[6].notes = RepeatNotes({{36, 6}, {0, 6}}, 60);
  song.voices[6].instruments = {{0, "BDRUM"}};
  song.voices[10].notes = RepeatNotes({{42, 3}}, 200);
  song.voices[10].instruments = {{0, "HIHAT"}};
  return song;
}

constexpr int kStep = 10;

class MidiTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    BankDescription bank;
    bank.instruments = {Instrument("PIANO", 1), Instrument("BDRUM", 2), Instrument("HIHAT", 3)};
    dos_.Add("standard.bnk", WriteBank(bank));
    dos_.Add("song.rol", WriteRol(LongSong()));
  }
  void Play(platform::sound::DriverTransport& driver) {
    InitPlayer(dos_, 0, driver);
    ASSERT_EQ(LoadSong("song.rol", "standard.bnk"), song::kSongReady);
    while (FeedEvents() == 1) {
    }
    EndSong();
  }

  // Where the driver's sequencer starts each note. Its clock moves only
  // while the player waits, as when it renders a file, in steps of kStep
  // samples: a note is seen at most kStep samples after its start.
  Onsets DriverOnsets() {
    sounddrv_test::SteppedDriver driver(kStep);
    Play(driver);
    driver.PlayOut();
    return driver.onsets();
  }

  // Where the MIDI file starts each note, as mido reads it.
  Onsets MidiOnsets() {
    NotatingDriver notating;
    Play(notating);
    WriteBytes(dir_ / "song.mid", NotationToMidi(notating.Notation(), "song"));
    const std::string command =
        std::string("/usr/bin/python3 '") + MIDI_EVENTS_SCRIPT + "' '" + (dir_ / "song.mid") + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    std::map<int, int> voice_of_track;
    Onsets onsets;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      int track;
      long tick;
      double ms;
      std::string kind;
      if (!(words >> track >> tick >> ms >> kind)) continue;
      if (kind == "track_name") {
        std::string voice_word;
        int voice = -1;
        if (words >> voice_word >> voice && voice_word == "Voice") voice_of_track[track] = voice;
      }
      if (kind == "note_on") onsets[voice_of_track.at(track)].push_back(ms);
    }
    return onsets;
  }

  song::MemoryFiles dos_;
  TempFolder dir_;
};

TEST_F(MidiTiming, NotesStartWithinAMillisecondOfTheDriver) {
  const Onsets driver = DriverOnsets();
  const Onsets midi = MidiOnsets();
  ASSERT_EQ(driver.size(), 4u);
  ASSERT_EQ(midi.size(), driver.size());
  for (const auto& [voice, times] : driver) {
    SCOPED_TRACE("voice " + std::to_string(voice));
    ASSERT_EQ(midi.count(voice), 1u);
    const std::vector<double>& written = midi.at(voice);
    ASSERT_EQ(written.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i) {
      ASSERT_NEAR(written[i], times[i], 1.0) << "note " << i;
    }
  }
  // Past every tempo change.
  EXPECT_GT(driver.at(0).size(), 200u);
}

}  // namespace
}  // namespace songplay::testing
