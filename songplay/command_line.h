#pragma once
// songplay's command line: the song, and the options for another bank and for
// rendering to a WAV file instead of playing through the resident driver.

#include <string>
#include <vector>

#include "songplay/player.h"

namespace songplay {

struct CommandLine {
  std::string wav;  // render to this file when set
  int rate = 0;     // of the file; 0: the driver's default
  std::string bank = kBankName;
  // Everything else, in order: the first is the song name (the player
  // ignores the rest, as it always has).
  std::vector<std::string> songs;
};

// False with a message for options it cannot use: a missing value, a rate out
// of range, --rate without --wav, an option it does not know, or a render
// without exactly one song.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* line, std::string* error);

}  // namespace songplay
