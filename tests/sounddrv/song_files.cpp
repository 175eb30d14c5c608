#include "song_files.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace sounddrv_test {

namespace {

void Word(std::vector<uint8_t>& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void Dword(std::vector<uint8_t>& b, uint32_t v) {
  Word(b, static_cast<int>(v & 0xFFFF));
  Word(b, static_cast<int>(v >> 16));
}

void Float(std::vector<uint8_t>& b, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  Dword(b, bits);
}

void Skip(std::vector<uint8_t>& b, size_t n) {
  b.insert(b.end(), n, 0);
}

void Name(std::vector<uint8_t>& b, const std::string& name, size_t width) {
  for (size_t i = 0; i < width; ++i) b.push_back(i < name.size() ? name[i] : 0);
}

}  // namespace

std::vector<uint8_t> RolBytes(const SongDescription& song) {
  std::vector<uint8_t> b(201, 0);
  b[44] = static_cast<uint8_t>(song.ticks_per_beat);
  b[45] = static_cast<uint8_t>(song.ticks_per_beat >> 8);
  b[53] = song.nine_voices ? 1 : 0;
  std::vector<uint8_t> tempo;
  Float(tempo, song.tempo);
  std::copy(tempo.begin(), tempo.end(), b.begin() + 197);
  Word(b, static_cast<int>(song.tempo_changes.size()));
  if (song.tempo_changes.empty()) Skip(b, 6);
  for (const auto& [tick, factor] : song.tempo_changes) {
    Word(b, tick);
    Float(b, factor);
  }
  Skip(b, 15);
  for (const SongVoice& v : song.voices) {
    int total = 0;
    for (const SongNote& n : v.notes) total += n.ticks;
    Word(b, total);
    for (const SongNote& n : v.notes) {
      Word(b, n.note);
      Word(b, n.ticks);
    }
    Skip(b, 15);
    Word(b, static_cast<int>(v.instruments.size()));
    for (const auto& [tick, name] : v.instruments) {
      Word(b, tick);
      Name(b, name, 12);
    }
    Skip(b, 15);
    Word(b, 0);  // volumes
    Skip(b, 15);
    Word(b, 0);  // pitches
    Skip(b, 15);
  }
  return b;
}

std::vector<uint8_t> BankBytes(std::vector<BankInstrument> instruments) {
  std::sort(instruments.begin(), instruments.end(),
            [](const BankInstrument& a, const BankInstrument& b) { return a.name < b.name; });
  const uint32_t names_at = 28;
  const uint32_t data_at = names_at + 12 * static_cast<uint32_t>(instruments.size());
  std::vector<uint8_t> b;
  Word(b, 1);
  b.insert(b.end(), {0x41, 0x44, 0x4C, 0x49, 0x42, 0x2D});  // the signature
  Word(b, static_cast<int>(instruments.size()));
  Word(b, static_cast<int>(instruments.size()));
  Dword(b, names_at);
  Dword(b, data_at);
  Skip(b, 8);
  for (size_t i = 0; i < instruments.size(); ++i) {
    Word(b, static_cast<int>(i));
    b.push_back(1);
    Name(b, instruments[i].name, 9);
  }
  for (const BankInstrument& in : instruments) {
    b.push_back(0);
    b.push_back(0);
    for (int8_t p : in.params) b.push_back(static_cast<uint8_t>(p));
  }
  return b;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace sounddrv_test
