// The table from instrument names to General MIDI programs and drum notes.
#include "songplay/general_midi.h"

#include <gtest/gtest.h>

#include <string>

namespace songplay {
namespace {

TEST(GeneralMidi, ProgramsFromTheWordsOfTheName) {
  const std::pair<std::string, int> cases[] = {
      {"PIANO", 0},    {"piano2", 0},     {"ELPIANO1", 4}, {"HARPSI3", 6}, {"HARP", 46},
      {"BASSOON", 70}, {"BASS2", 32},     {"SYNBASS", 38}, {"BDRUM", 118}, {"STRINGS", 48},
      {"Violin", 40},  {"FLUTE1", 73},    {"TRUMPET", 56}, {"ORGAN3", 16}, {"CHURCH", 19},
      {"MARIMBA", 12}, {"SAXOPHONE", 65}, {"TOMTOM", 117}, {"ZQX", 0},     {"", 0},
  };
  for (const auto& [name, program] : cases) {
    EXPECT_EQ(GeneralMidiProgram(name), program) << name;
  }
}

TEST(GeneralMidi, EveryWordOfTheTableIsReachedAndEveryProgramValid) {
  // A word hidden behind an earlier word that it contains would never be used.
  for (const ProgramWord& w : ProgramWords()) {
    EXPECT_EQ(GeneralMidiProgram(w.word), w.program) << w.word;
    EXPECT_GE(w.program, 0);
    EXPECT_LE(w.program, 127);
  }
}

TEST(GeneralMidi, DrumNotesOfTheFiveRhythmVoices) {
  EXPECT_EQ(GeneralMidiDrumNote(6), 36);
  EXPECT_EQ(GeneralMidiDrumNote(7), 38);
  EXPECT_EQ(GeneralMidiDrumNote(8), 45);
  EXPECT_EQ(GeneralMidiDrumNote(9), 49);
  EXPECT_EQ(GeneralMidiDrumNote(10), 42);
  EXPECT_EQ(GeneralMidiDrumNote(5), -1);
}

}  // namespace
}  // namespace songplay
