#pragma once
// songplay --midi: the song as a Standard MIDI File. The player feeds a
// driver that writes down what it is told (song_notation.h), so the notes,
// instruments, volumes, bends and tempos are those the resident driver would
// play, at the times it would play them.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "songplay/command_line.h"
#include "songplay/song_notation.h"

namespace songplay {

// The velocity of melodic notes: their loudness is the channel volume.
constexpr int kMelodicVelocity = 100;

// Format 1: a tempo track named `title`, then one track for each voice that
// has notes. Ticks per quarter note are the song's ticks per beat.
std::vector<uint8_t> NotationToMidi(const SongNotation& notation, const std::string& title);

// Writes line.songs[0], with line.bank or the bank found for it, to
// line.midi. Errors are one line on `err`; gives 0, or 1 with no file left.
int WriteSongAsMidi(const CommandLine& line, platform::Dos& dos, std::FILE* err);

}  // namespace songplay
