#pragma once
// Reads Standard MIDI Files of type 0 and 1 with ticks per quarter note: the
// channel messages and the meta events a song is made of, every track merged
// into one list in time order. Every length is checked before it is trusted.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace songplay {

enum class MidiKind : uint8_t {
  kNoteOff,
  kNoteOn,  // velocity 0 is read as kNoteOff
  kControl,
  kProgram,
  kPitchWheel,     // value 0-16383, 8192 the centre
  kTempo,          // microseconds a quarter note
  kTrackName,      // text
  kInstrumentName  // text
};

struct MidiMessage {
  int64_t tick = 0;
  MidiKind kind = MidiKind::kNoteOn;
  uint8_t channel = 0;  // 0-15; for names, the channel a channel-prefix meta gave, else 0xFF
  uint8_t data1 = 0;    // key, controller or program
  uint8_t data2 = 0;    // velocity or controller value
  uint16_t track = 0;
  uint32_t value = 0;  // pitch wheel, tempo; for names, the index of the text
};

constexpr uint8_t kNoChannel = 0xFF;

struct MidiSong {
  int format = 0;
  int ticks_per_quarter = 0;
  int tracks = 0;
  int64_t end_tick = 0;  // of the last event, end-of-track events included
  // In time order; at one tick in track order, then as the file has them.
  std::vector<MidiMessage> messages;
  std::vector<std::string> texts;  // of the names, each up to its first zero byte
};

// False with *error saying what is wrong, in a few words ("not a MIDI file",
// "cut short in track 2", ...).
bool ReadMidiFile(std::span<const uint8_t> bytes, MidiSong* song, std::string* error);

}  // namespace songplay
