#pragma once
// The sound file library, loaded on first use. Its functions are called as
// declared in <sndfile.h>; this module defines them to open the library when
// first called. Only songplay --out writes such files, so playing a song or
// rendering a WAV never loads it (nor the codecs behind it).

namespace platform::dynload {

// Whether the library can be loaded (it is, then).
bool SndfileAvailable();
// Why it cannot be loaded, naming it, for a message; empty when it can.
const char* SndfileProblem();

}  // namespace platform::dynload
