#pragma once
// Standard MIDI Files, format 1: a track is a list of timed events, each one
// MIDI message or meta event; the writer orders them in time and writes the
// header, the track chunks and their delta times.

#include <cstdint>
#include <string_view>
#include <vector>

namespace songplay {

struct MidiEvent {
  int64_t tick = 0;
  // At one tick, events go out in ascending rank, then in the order added.
  int rank = 0;
  std::vector<uint8_t> bytes;  // status byte and data, or FF type length data
};

class MidiTrack {
 public:
  void Add(int64_t tick, int rank, std::vector<uint8_t> bytes);
  // Meta events; text longer than the format allows is cut.
  void AddText(int64_t tick, int rank, uint8_t type, std::string_view text);
  void AddTempo(int64_t tick, int rank, uint32_t microseconds_per_quarter);

  const std::vector<MidiEvent>& Events() const { return events_; }

 private:
  std::vector<MidiEvent> events_;
};

// Meta event types.
constexpr uint8_t kMetaTrackName = 0x03;
constexpr uint8_t kMetaInstrumentName = 0x04;
// The largest tempo a tempo event holds (24 bits).
constexpr uint32_t kMaxMicrosecondsPerQuarter = 0xFFFFFF;

// The file: format 1, `division` ticks per quarter note (1-32767). Each track
// ends with its end-of-track event at its last event's tick.
std::vector<uint8_t> WriteMidiFile(uint16_t division, const std::vector<MidiTrack>& tracks);

}  // namespace songplay
