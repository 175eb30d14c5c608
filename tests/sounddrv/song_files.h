#pragma once
// The two files songplay reads, for end-to-end tests: a ROL song and an
// instrument bank from plain descriptions, written by the song and bank writers.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sounddrv_test {

struct SongNote {
  int note;  // 0: a rest
  int ticks;
};

struct SongVoice {
  std::vector<SongNote> notes;
  std::vector<std::pair<int, std::string>> instruments;  // tick, name
};

struct SongDescription {
  int ticks_per_beat = 48;
  bool nine_voices = true;
  float tempo = 120.0f;
  std::vector<std::pair<int, float>> tempo_changes;  // tick, multiple of the tempo
  std::array<SongVoice, 11> voices;
};

std::vector<uint8_t> RolBytes(const SongDescription& song);

struct BankInstrument {
  std::string name;
  std::array<int8_t, 28> params;
};

// A bank whose name list is sorted, as the format requires.
std::vector<uint8_t> BankBytes(std::vector<BankInstrument> instruments);

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace sounddrv_test
