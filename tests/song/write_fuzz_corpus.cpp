// Writes the saved fuzz corpora of the song and bank readers from the writers:
// a few small valid files and a few broken ones.
//   song_write_corpus <tests/fuzz/corpus>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/bnk_writer.h"
#include "tools/rol_writer.h"

namespace fs = std::filesystem;
using namespace tools;

namespace {

void Save(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

void Songs(const fs::path& dir) {
  RolSong small;
  small.tempo = {{0, 1.5f}, {8, 0.5f}};
  small.voices[0].notes = {{60, 4}, {0, 2}, {67, 2}};
  small.voices[0].instruments = {{0, "PIANO1"}, {4, "BASS"}};
  small.voices[1].volumes = {{0, 0.5f}, {3, 1.0f}};
  small.voices[2].pitches = {{1, 1.5f}};
  small.voices[3].notes = {{48, 8}};
  Save(dir, "small.rol", WriteRol(small));

  RolSong nine = small;
  nine.voice_mode = 1;
  nine.voices[9].notes = {{50, 2}};
  nine.voices[10].instruments = {{0, "ABCDEFGHI"}};
  nine.final_gap = false;
  Save(dir, "nine_voices.rol", WriteRol(nine));

  RolSong refills;
  refills.voices[0].notes = RepeatNotes({{60, 1}, {0, 1}, {72, 2}}, 70);
  for (int i = 0; i < 14; ++i) {
    refills.voices[4].volumes.push_back({static_cast<int16_t>(i), 0.25f * float(i % 5)});
    refills.voices[4].instruments.push_back(
        {static_cast<int16_t>(i * 2), i % 2 ? "PIANO1" : "piano1"});
  }
  Save(dir, "refills.rol", WriteRol(refills));

  Save(dir, "header_only.rol", Cut(WriteRol(small), 201));
  Save(dir, "short_header.rol", Cut(WriteRol(small), 120));
  Save(dir, "cut_in_track.rol", Cut(WriteRol(refills), 201 + 2 + 6 + 15 + 2 + 100));

  RolSong negative = small;
  negative.voices[2].volume_count = -4;
  negative.tempo_count = -1;
  Save(dir, "negative_counts.rol", WriteRol(negative));

  RolSong unreached = small;
  unreached.voices[5].total = 30000;
  unreached.voices[5].notes = {{60, 10}, {61, -20}};
  Save(dir, "total_unreached.rol", WriteRol(unreached));
}

void Banks(const fs::path& dir) {
  BankDescription bank;
  bank.instruments = {Instrument("PIANO1", 1), Instrument("BASS", 2), Instrument("ABCDEFGHI", 3),
                      Instrument("flute", 4), Instrument("\xC9TUDE", 5)};
  Save(dir, "valid.bnk", WriteBank(bank));

  BankDescription over = bank;
  over.searched_count = 300;
  over.record_count = 3;
  Save(dir, "counts_past_list.bnk", WriteBank(over));

  BankDescription none = bank;
  none.searched_count = 0;
  Save(dir, "searched_zero.bnk", WriteBank(none));

  BankDescription wrong = bank;
  wrong.signature[5] = 0x20;
  Save(dir, "wrong_signature.bnk", WriteBank(wrong));

  Save(dir, "short.bnk", Cut(WriteBank(bank), 12));
  Save(dir, "cut_data.bnk", Cut(WriteBank(bank), WriteBank(bank).size() - 40));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: song_write_corpus <corpus folder>\n");
    return 2;
  }
  Songs(fs::path(argv[1]) / "song_reader");
  Banks(fs::path(argv[1]) / "bank_reader");
  return 0;
}
