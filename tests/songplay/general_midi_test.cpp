// The table from instrument names to General MIDI programs; the drum notes are
// checked in the written MIDI file (midi_test.cpp).
#include "songplay/general_midi.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::istringstream in(text);
  for (std::string item; std::getline(in >> std::ws, item, ',');) items.push_back(item);
  return items;
}

TEST(GeneralMidi, TheManualPageListsTheTableAsItIs) {
  std::ifstream page(SONGPLAY_MANUAL_PAGE);
  ASSERT_TRUE(page.good());
  std::vector<std::pair<std::string, int>> listed;
  std::vector<std::string> words;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with("|  ")) words = SplitList(line.substr(3));
    if (line.starts_with(":  ")) {
      const std::vector<std::string> programs = SplitList(line.substr(3));
      ASSERT_EQ(programs.size(), words.size()) << line;
      for (size_t i = 0; i < words.size(); ++i)
        listed.push_back({words[i], std::stoi(programs[i])});
    }
  }
  std::vector<std::pair<std::string, int>> table;
  for (const ProgramWord& w : ProgramWords()) table.push_back({w.word, w.program});
  EXPECT_EQ(listed, table);
}

}  // namespace
}  // namespace songplay
