#pragma once
// What a song's instruments and drums are in General MIDI: a program for each
// instrument name, found by the words instrument names are made of, and a
// drum-kit note for each of the five rhythm-mode drums.

#include <span>
#include <string_view>

namespace songplay {

struct ProgramWord {
  const char* word;  // in capitals; found anywhere in the name
  int program;       // General MIDI program, 0-127 (0 Acoustic Grand Piano)
};

// The table, in the order it is searched: the first word that the name holds
// (in any letter case) gives the program.
std::span<const ProgramWord> ProgramWords();

// The program for an instrument name; 0 (Acoustic Grand Piano) when no word
// of the table is in it.
int GeneralMidiProgram(std::string_view instrument);

// The drum-kit note of a rhythm-mode drum voice (6 bass drum, 7 snare, 8 tom,
// 9 cymbal, 10 hi-hat); -1 for any other voice.
int GeneralMidiDrumNote(int voice);

}  // namespace songplay
