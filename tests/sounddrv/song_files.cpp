/*
 * Turns plain song and bank descriptions into file bytes through the ROL and bank writers, and
 * saves bytes to disk for the end-to-end tests.
 */
#include "song_files.h"

#include <fstream>

#include "tools/bnk_writer.h"
#include "tools/rol_writer.h"

namespace sounddrv_test {

std::vector<uint8_t> RolBytes(const SongDescription& song) {
  tools::RolSong rol;
  rol.time_base = static_cast<int16_t>(song.ticks_per_beat);
  rol.voice_mode = song.nine_voices ? 1 : 0;
  rol.base_tempo = song.tempo;
  // Ticks and note values are narrowed to int16_t, the width of the writers' fields.
  for (const auto& [tick, factor] : song.tempo_changes) {
    rol.tempo.push_back({static_cast<int16_t>(tick), factor});
  }
  // Voice v of the description fills voice v of the ROL song. Each voice's notes and instrument
  // changes keep their order.
  for (size_t v = 0; v < song.voices.size(); ++v) {
    for (const SongNote& n : song.voices[v].notes) {
      rol.voices[v].notes.push_back({static_cast<int16_t>(n.note), static_cast<int16_t>(n.ticks)});
    }
    for (const auto& [tick, name] : song.voices[v].instruments) {
      rol.voices[v].instruments.push_back({static_cast<int16_t>(tick), name});
    }
  }
  return tools::WriteRol(rol);
}

std::vector<uint8_t> BankBytes(std::vector<BankInstrument> instruments) {
  tools::BankDescription bank;
  // Records go to the writer in the order given. Any sorting of names is left to WriteBank.
  for (const BankInstrument& in : instruments) {
    tools::BankInstrument record;
    record.name = in.name;
    record.values = in.params;
    bank.instruments.push_back(record);
  }
  return tools::WriteBank(bank);
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // The stream's state after the write reports a failure to open or to write.
  return static_cast<bool>(out);
}

}  // namespace sounddrv_test
