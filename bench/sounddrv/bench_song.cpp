// Writes song.rol (nine busy voices, 30 seconds at 120 bpm, or as many
// seconds as the second argument says) and a standard.bnk with its instrument
// into the directory named on the command line.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "song_files.h"

using namespace sounddrv_test;

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  // A track's ticks are 16-bit: at most 340 seconds of eighth notes.
  const int seconds = std::clamp(argc > 2 ? std::atoi(argv[2]) : 30, 1, 340);
  const int notes = seconds * 8;  // eighth notes at 120 bpm
  const BankInstrument busy{"BUSY", {1, 3, 5, 12, 3, 1, 4, 5, 20, 1, 1, 1, 1,  //
                                     0, 1, 0, 13, 2, 1, 3, 6, 0,  1, 1, 0, 0,  //
                                     1, 2}};
  SongDescription song;
  for (int v = 0; v < 9; ++v) {
    song.voices[v].instruments = {{0, "BUSY"}};
    for (int n = 0; n < notes; ++n) song.voices[v].notes.push_back({48 + v * 3 + n % 7, 12});
  }
  const bool ok = WriteFileBytes(dir + "/standard.bnk", BankBytes({busy})) &&
                  WriteFileBytes(dir + "/song.rol", RolBytes(song));
  return ok ? 0 : 1;
}
