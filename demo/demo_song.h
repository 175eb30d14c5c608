#pragma once
// The demo song: the "Ode to Joy" theme of Beethoven's ninth symphony, for
// piano, flute, organ, bass, strings and the five rhythm-mode drums.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/rol_writer.h"

namespace demo {

constexpr int kTicksPerBeat = 4;
constexpr int kTicksPerBar = 4 * kTicksPerBeat;

// Voices in percussive mode: 0-5 melodic, then the drums.
enum DemoVoice : int {
  kMelody = 0,
  kBass = 1,
  kStringsLow = 2,
  kStringsMid = 3,
  kStringsHigh = 4,
  kOrgan = 5,
  kBassDrum = 6,
  kSnare = 7,
  kTom = 8,
  kCymbal = 9,
  kHiHat = 10,
};

tools::RolSong DemoSong();

// Notes written as "F#5:4 r:2 Bb3:8 | ...": a note name (C4 is middle C), a
// colon and the duration in ticks; "r" is a rest and '|' marks a bar line.
// Nothing, with the bad word in error, when a word is not such a note.
std::optional<std::vector<tools::RolNote>> ParseNotes(std::string_view text, std::string* error);

}  // namespace demo
