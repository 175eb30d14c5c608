#pragma once
// Whether some bytes look like a ROL song. The format has no signature, so
// this looks at its structure: the header's time base and voice mode are
// sensible, and the tracks that follow lie where their counts and totals put
// them, with plausible events in them.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace song {

enum class SongLikeness {
  kNo,
  kPartly,  // everything that could be seen fits; the file goes on unseen
  kWhole,   // every track of every voice fits, ending where the file ends
};

// `peek` gives `size` bytes at `offset`, or nullptr when they cannot be had.
// `length` is the file's size, or -1 when it is not known.
using Peek = std::function<const uint8_t*(int64_t offset, size_t size)>;
SongLikeness SniffSong(const Peek& peek, int64_t length);

}  // namespace song
