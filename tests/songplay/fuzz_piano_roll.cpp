// Fuzzes the piano roll: the bytes are the song file, drawn small (the first
// byte picks the size, so that scaling to one pixel and to many is reached).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "song/memory_files.h"
#include "songplay/piano_roll.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* dos = new song::MemoryFiles;
  dos->Add("song.rol", std::vector<uint8_t>(data, data + size));
  const songplay::PictureSize picture = songplay::PianoRollSize(size > 0 ? 1 + data[0] % 96 : 32);
  platform::display::Frame frame;
  int dos_error = 0;
  songplay::DrawPianoRoll(*dos, "song.rol", picture.width, picture.height, &frame, &dos_error);
  return 0;
}
