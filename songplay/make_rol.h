#pragma once
// songplay --make-rol: a Standard MIDI File made into a ROL song for the bank
// that will play it, with what the conversion chose and lost on stderr.

#include <cstdio>

#include "platform/dos.h"
#include "songplay/command_line.h"

namespace songplay {

// Reads line.songs[0] as MIDI and writes line.make_rol. Errors are one line
// on `err` naming the file; gives 0, or 1 with nothing written.
int MakeRolFromMidi(const CommandLine& line, platform::Dos& dos, std::FILE* err);

}  // namespace songplay
