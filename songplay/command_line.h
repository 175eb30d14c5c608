#pragma once
// songplay's command line: the song, and the options for another bank and for
// rendering to a WAV file instead of playing through the resident driver.

#include <string>
#include <vector>

#include "songplay/player.h"

namespace songplay {

struct CommandLine {
  std::string wav;       // render to this WAV file when set
  std::string out;       // render to this file, in the format its extension names
  std::string midi;      // write the song as a MIDI file when set
  std::string make_rol;  // make this ROL song of the MIDI file named as the song
  int rate = 0;          // of the rendered file; 0: the driver's default
  int picture = 0;       // draw the song as a piano roll this large (songs: song, PNG)
  std::string bank;      // empty: standard.bnk, searched for beside the song too
  // Everything else, in order: the first is the song name (the player
  // ignores the rest, as it always has).
  std::vector<std::string> songs;
};

// False with a message for options it cannot use: a missing value, a rate out
// of range, --rate without a rendered file, an extension of --out it does not
// know, two outputs at once, an option it does not know, an output without
// exactly one song, or --picture without a size from 1 to kMaxPictureSide, a
// song and a PNG file.
// The option that names the file written instead of playing; empty when the
// song is played.
std::string OutputOption(const CommandLine& line);

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* line, std::string* error);

}  // namespace songplay
