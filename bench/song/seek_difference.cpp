// How long, and by how much, the sound after a seek differs from a play from
// the start: the song kit's renderer (the GStreamer element's) is seeked to
// each time given and compared sample by sample with one whole render.
// Usage: bench_song_seek_difference SONG BANK SECONDS...
// Prints, for each seek, how long after it the last differing sample lies and
// the largest difference; then, second by second until then, the largest
// difference, where it lies, and the RMS of the difference and of the music.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/song/render_rest.h"
#include "song/song_render.h"

using song_bench::RenderRest;

namespace {

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double Rms(const std::vector<double>& values, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += values[i] * values[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s SONG BANK SECONDS...\n", argv[0]);
    return 2;
  }
  const std::vector<uint8_t> song = ReadFile(argv[1]), bank = ReadFile(argv[2]);
  song::SongRenderer whole;
  if (whole.Open(song, bank) != 0) {
    std::fprintf(stderr, "%s or %s cannot be rendered\n", argv[1], argv[2]);
    return 1;
  }
  const std::vector<int16_t> reference = RenderRest(whole);
  const double rate = song::kRenderRate;
  std::printf("song %.2f s\n", static_cast<double>(reference.size()) / rate);
  for (int i = 3; i < argc; ++i) {
    const double seconds = std::atof(argv[i]);
    const auto at = static_cast<int64_t>(seconds * rate);
    song::SongRenderer seeked;
    seeked.Open(song, bank);
    seeked.Seek(at);
    const std::vector<int16_t> after = RenderRest(seeked);
    std::vector<double> difference(after.size()), music(after.size());
    size_t last = 0;
    double largest = 0;
    for (size_t n = 0; n < after.size(); ++n) {
      const int16_t expected = reference[static_cast<size_t>(at) + n];
      difference[n] = after[n] - expected;
      music[n] = expected;
      if (difference[n] != 0) last = n + 1;
      largest = std::max(largest, std::abs(difference[n]));
    }
    std::printf("seek to %.2f s: differs for %.2f s after it, largest difference %.0f\n", seconds,
                static_cast<double>(last) / rate, largest);
    // Second by second until the difference ends: where it is large, and how
    // it stands against the music itself.
    const auto step = static_cast<size_t>(rate);
    for (size_t from = 0; from < last; from += step) {
      const size_t to = std::min(from + step, after.size());
      double peak = 0;
      size_t peak_at = from;
      for (size_t n = from; n < to; ++n) {
        if (std::abs(difference[n]) > peak) {
          peak = std::abs(difference[n]);
          peak_at = n;
        }
      }
      std::printf(
          "  %zu-%zu s after: largest %.0f (at %.2f s), RMS %.0f against the music's %.0f\n",
          from / step, from / step + 1, peak, static_cast<double>(peak_at) / rate,
          Rms(difference, from, to), Rms(music, from, to));
    }
  }
  return 0;
}
