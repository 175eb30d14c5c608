#pragma once
// Rendering to a WAV file without a device: how a render starts and how it
// ends, shared by the resident driver's --wav mode and songplay's in-process
// rendering so that the same calls give the same file from either.

#include <cstdio>
#include <string>

#include "sounddrv/synth/driver.h"
#include "sounddrv/synth/wav_writer.h"

namespace sounddrv {

// Opens the file (as its ".part" until the end) and sets the driver up to
// render into it at `rate` (0: kDefaultWavRate), logging to `log` if given.
bool BeginOfflineRender(Driver& d, WavWriter& wav, const std::string& path, int rate, FILE* log,
                        std::string* error);

// Plays out what the driver holds when `play_out` (the program that sent it
// has gone), then finishes the file and gives it its name; when that fails,
// the sound is kept or dropped as `unfinished` says. A failure is noted in the
// call log too.
bool FinishOfflineRender(Driver& d, WavWriter& wav, bool play_out, UnfinishedWav unfinished,
                         std::string* error);

}  // namespace sounddrv
