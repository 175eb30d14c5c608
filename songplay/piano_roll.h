#pragma once
// A song as a piano roll: its notes as bars, time left to right, pitch bottom
// to top, each voice in a colour of its own, on the dark screen of the PC the
// songs come from. What a file manager shows of a song.

#include <string>

#include "platform/display/graphics_output.h"
#include "platform/display/rgbi_colours.h"
#include "platform/dos.h"

namespace songplay {

// The largest side of a picture that is drawn.
constexpr int kMaxPictureSide = 4096;

// The 4:3 picture whose larger side is `side` (the shape of the pictures'
// thumbnails, so that songs and pictures line up in a folder).
struct PictureSize {
  int width = 0;
  int height = 0;
};
PictureSize PianoRollSize(int side);

// The colour of a voice's notes.
platform::display::Rgb VoiceColour(int voice);

enum class PianoRollResult { kDrawn, kCannotOpen, kDamaged };

// Draws the song `path` into `frame` (width x height). The song is read
// twice, a note at a time, so that memory stays the frame's whatever the
// file holds. kCannotOpen leaves the DOS error in *dos_error.
PianoRollResult DrawPianoRoll(platform::Dos& dos, const std::string& path, int width, int height,
                              platform::display::Frame* frame, int* dos_error);

}  // namespace songplay
