#pragma once
// What the seek benchmarks compare: every sample a renderer has left.

#include <cstdint>
#include <vector>

#include "song/song_render.h"

namespace song_bench {

inline std::vector<int16_t> RenderRest(song::SongRenderer& renderer) {
  std::vector<int16_t> samples;
  int16_t block[4096];
  for (int64_t got; (got = renderer.Render(block, 4096)) > 0;) {
    samples.insert(samples.end(), block, block + got);
  }
  return samples;
}

}  // namespace song_bench
