#pragma once
// How long a song plays: a pass over its tempo track with the song reader,
// before the song is played.

#include <string>

#include "platform/dos.h"

namespace song {

struct SongMeasure {
  int dos_error = 0;      // opening the file; 0 when it opened
  bool readable = false;  // the reader took its header and track layout
  double seconds = 0;     // 0 when the tempo or the ticks give no length
};

SongMeasure MeasureSong(platform::Dos& dos, const std::string& path);

}  // namespace song
