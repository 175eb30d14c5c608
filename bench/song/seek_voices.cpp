// Which voices of the demo song keep the sound after a seek from a play from
// the start: the demo song with only the voices given (the others' notes made
// rests) is seeked to each time and compared with a whole render, as
// seek_difference does for the whole song.
// Usage: bench_song_seek_voices BANK VOICES SECONDS...
//   VOICES: the voice numbers kept, 0-9 and A for 10 (0-5 melodic, 6 bass
//   drum, 7 snare, 8 tom, 9 cymbal, A hi-hat), e.g. 012345 or 9A.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/song/render_rest.h"
#include "demo/demo_song.h"
#include "song/song_render.h"
#include "tools/rol_writer.h"

using song_bench::RenderRest;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s BANK VOICES SECONDS...\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> bank(std::istreambuf_iterator<char>(in), {});
  const std::string kept = argv[2];
  tools::RolSong demo = demo::DemoSong();
  for (int voice = 0; voice < 11; ++voice) {
    const char id = voice < 10 ? static_cast<char>('0' + voice) : 'A';
    if (kept.find(id) != std::string::npos) continue;
    for (tools::RolNote& note : demo.voices[static_cast<size_t>(voice)].notes) {
      note.note = 0;
    }
  }
  const std::vector<uint8_t> song = tools::WriteRol(demo);
  song::SongRenderer whole;
  if (whole.Open(song, bank) != 0) {
    std::fprintf(stderr, "%s cannot be used\n", argv[1]);
    return 1;
  }
  const std::vector<int16_t> reference = RenderRest(whole);
  for (int i = 3; i < argc; ++i) {
    const double seconds = std::atof(argv[i]);
    const auto at = static_cast<int64_t>(seconds * song::kRenderRate);
    song::SongRenderer seeked;
    seeked.Open(song, bank);
    seeked.Seek(at);
    const std::vector<int16_t> after = RenderRest(seeked);
    size_t last = 0;
    for (size_t n = 0; n < after.size(); ++n) {
      if (after[n] != reference[static_cast<size_t>(at) + n]) last = n + 1;
    }
    const double lasts = static_cast<double>(last) / song::kRenderRate;
    std::printf("voices %s, seek to %.2f s: differs for %.2f s, until %.2f s\n", kept.c_str(),
                seconds, lasts, seconds + lasts);
  }
  return 0;
}
