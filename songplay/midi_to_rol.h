#pragma once
// A MIDI song as a ROL song for the FM driver: the ticks and tempos that hold
// the MIDI's times, its notes given to the driver's one-note voices (the
// drums of channel 10 to the five rhythm-mode drums), the bank's instruments
// for its programs, and its loudness and pitch bends as volume and pitch
// events within the counted tracks' limit.

#include <string>
#include <string_view>
#include <vector>

#include "song/rol_writer.h"
#include "songplay/midi_instruments.h"
#include "songplay/midi_reader.h"

namespace songplay {

struct RolConversion {
  song::RolSong song;
  bool percussive = false;
  int ticks_per_beat = 0;
  int beats_per_minute = 0;  // at the start
  double largest_error_ms = 0;
  int notes = 0;    // notes of the MIDI file
  int dropped = 0;  // of them, left out for want of a voice
  int cut = 0;      // of them, ended early for a higher or lower note
  // One line each: the timing, the voices, each program's instrument.
  std::vector<std::string> report;
};

// The error, in a few words, when the song has no notes or does not fit.
bool ConvertMidiToRol(const MidiSong& midi, const BankView& bank, RolConversion* out,
                      std::string* error);

}  // namespace songplay
