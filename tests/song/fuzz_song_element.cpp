// Fuzzes what the GStreamer element takes from outside: the bytes are a bank
// and a song (a little-endian 16-bit bank length, the bank, then the song).
// The song is sniffed as the type finder does, opened, played for a while,
// sought into and played again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "song/scheduler.h"
#include "song/song_render.h"
#include "song/song_sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t bank_size = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
  std::vector<uint8_t> bank(data + 2, data + 2 + bank_size);
  std::vector<uint8_t> song(data + 2 + bank_size, data + size);

  const auto peek = [&song](int64_t offset, size_t count) -> const uint8_t* {
    if (offset < 0 || static_cast<size_t>(offset) + count > song.size()) return nullptr;
    return song.data() + offset;
  };
  song::SniffSong(peek, static_cast<int64_t>(song.size()));
  song::SniffSong(peek, -1);

  song::SongRenderer renderer;
  if (renderer.Open(song, bank) != song::kSongReady) return 0;
  // A little of the start, a seek into the middle, a little there, and the end.
  std::vector<int16_t> out(4096);
  for (int i = 0; i < 4 && renderer.Render(out.data(), 4096) > 0; ++i) {
  }
  renderer.Seek(renderer.TotalSamples() / 2);
  for (int i = 0; i < 4 && renderer.Render(out.data(), 4096) > 0; ++i) {
  }
  renderer.Seek(renderer.TotalSamples() - 100);
  while (renderer.Render(out.data(), 4096) > 0) {
  }
  return 0;
}
