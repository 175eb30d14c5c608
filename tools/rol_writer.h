#pragma once
// ROL songs for the demo and the tests: the song kit's writer under the
// writers' names, and a helper for long voices.

#include <vector>

#include "song/rol_writer.h"

namespace tools {

using song::RolInstrument;
using song::RolNote;
using song::RolSong;
using song::RolValue;
using song::RolVoice;
using song::WriteRol;

// The notes of a voice that repeats `pattern` to fill `count` notes.
std::vector<RolNote> RepeatNotes(const std::vector<RolNote>& pattern, int count);

}  // namespace tools
