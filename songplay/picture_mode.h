#pragma once
// songplay --picture SIZE SONG OUT.png: the song as a piano roll in a PNG
// file, for file managers' thumbnailers. No driver, bank, terminal or
// window; no file but OUT.png written.

#include <cstdio>

#include "platform/dos.h"
#include "songplay/command_line.h"

namespace songplay {

// Draws line.songs[0] into line.songs[1]. Gives 0, or 1 after one line on
// `err` and with no file left: a song that cannot be read, a PNG that cannot
// be written, or a PNG that would replace the song.
int WritePianoRoll(const CommandLine& line, platform::Dos& dos, std::FILE* err);

}  // namespace songplay
