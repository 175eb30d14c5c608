#pragma once
// A 16-bit mono PCM WAV file written as the samples come. The file appears
// under its name only when it is complete: until WavClose it is a ".part" file
// beside it (a new one, whatever lay there before), so a reader never finds
// half a file under the final name.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/host/replace_file.h"

namespace sounddrv {

struct WavWriter {
  std::string path;
  platform::host::ReplacementFile out;
  FILE* file = nullptr;  // out's stream
  int rate = 0;
  uint64_t samples = 0;
  bool full = false;  // the format's 4 GiB limit was reached; later samples are dropped
  bool failed = false;
};

// Refuses a path that names anything but a regular file (a directory, a
// device), and a place where the ".part" file cannot be made.
bool WavOpen(WavWriter& w, const std::string& path, int rate, std::string* error);
void WavWrite(WavWriter& w, const int16_t* samples, int64_t count);
// What becomes of the rendered sound when the file cannot be finished.
enum class UnfinishedWav {
  kKeep,     // it stays in the ".part" file, and the error names that file
  kDiscard,  // nothing is left, and the error says the file was not written
};

// Finishes the header and gives the file its name; on failure the sound is
// kept or discarded as asked.
bool WavClose(WavWriter& w, UnfinishedWav unfinished, std::string* error);
// Drops the unfinished file.
void WavAbandon(WavWriter& w);

}  // namespace sounddrv
