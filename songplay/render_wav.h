#pragma once
// songplay --wav and --out: the song rendered to a file by the driver's own
// code in this process, as the resident driver renders it with --wav. No
// driver need be running, and one that is running is never called. WAV files
// are written as the driver writes them; FLAC, Ogg Vorbis and MP3 by the
// sound file library from the same samples.

#include <cstdio>

#include "platform/dos.h"
#include "songplay/command_line.h"

namespace songplay {

// Renders line.songs[0] with line.bank (or the bank found for the song) to
// line.wav or line.out at line.rate. Errors go to `err` as one line; a
// progress line too when `err` is a terminal. Returns 0, or 1 when the song,
// the bank or the file fails (no file is left then).
int RenderSongToFile(const CommandLine& line, platform::Dos& dos, std::FILE* err);

}  // namespace songplay
