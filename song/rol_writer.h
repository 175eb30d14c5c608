#pragma once
// Writes ROL song files from a description: header values, the tempo track and
// each voice's notes, instruments, volumes and pitches. songplay --make-rol,
// the demo song and the tests' songs all come out of this one writer.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace song {

struct RolValue {
  int16_t time;
  float value;
};

struct RolNote {
  int16_t note;  // 0 for a rest
  int16_t duration;
};

struct RolInstrument {
  int16_t time;
  std::string name;  // up to 12 bytes go in; shorter ones end with a zero byte
};

struct RolVoice {
  std::optional<int16_t> total;  // default: the sum of the durations
  std::vector<RolNote> notes;
  std::vector<RolInstrument> instruments;
  std::vector<RolValue> volumes;
  std::vector<RolValue> pitches;
  // Counts written in place of the true ones, for broken files.
  std::optional<int16_t> instrument_count, volume_count, pitch_count;
};

struct RolSong {
  int16_t time_base = 4;
  uint8_t voice_mode = 0;  // 0: 11 voices, else 9
  float base_tempo = 120.0f;
  std::vector<RolValue> tempo;
  std::optional<int16_t> tempo_count;
  std::array<RolVoice, 11> voices;
  bool final_gap = true;  // the 15 bytes after voice 10's pitch track
};

std::vector<uint8_t> WriteRol(const RolSong& song);

}  // namespace song
