// Fuzzes songplay --make-rol's path: the bytes are a MIDI file, read and made
// into a ROL song for a small bank. Whatever the file holds, a song that
// converts must keep to what a ROL song can hold: times before tick 32768,
// voices whose notes add up to their totals, counted tracks within their
// limit, tempos and volumes the player can send; and the type finder of
// media players must know the file written as a whole song.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "song/rol_writer.h"
#include "song/song_sniff.h"
#include "songplay/midi_reader.h"
#include "songplay/midi_to_rol.h"

namespace {

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

void CheckValues(const std::vector<song::RolValue>& values, int16_t end) {
  Require(values.size() * 6 + 15 < 65536);
  int previous = -1;
  for (const song::RolValue& v : values) {
    Require(v.time >= 0 && v.time <= end && v.time > previous);
    Require(v.value >= 0 && v.value < 256);
    previous = v.time;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  songplay::MidiSong midi;
  std::string error;
  if (!songplay::ReadMidiFile(std::span(data, size), &midi, &error)) {
    Require(!error.empty());
    return 0;
  }
  for (size_t i = 1; i < midi.messages.size(); ++i) {
    Require(midi.messages[i - 1].tick <= midi.messages[i].tick);
  }
  songplay::BankView bank;
  bank.names = {"PIANO", "FLUTE", "BDRUM", "SNARE", "GUITAR"};
  bank.holds = [](std::string_view name) {
    return name == "PIANO" || name == "FLUTE" || name == "GUITAR" || name == "BDRUM";
  };
  songplay::RolConversion conversion;
  if (!songplay::ConvertMidiToRol(midi, bank, &conversion, &error)) return 0;
  const song::RolSong& rol = conversion.song;
  Require(rol.time_base >= 1);
  Require(rol.base_tempo >= 1 && rol.base_tempo <= 32767);
  CheckValues(rol.tempo, 32767);
  for (const song::RolVoice& voice : rol.voices) {
    int total = 0;
    for (const song::RolNote& n : voice.notes) {
      Require(n.duration > 0 && n.note >= 0 && n.note < 128);
      total += n.duration;
    }
    Require(total <= 32767);
    Require(voice.instruments.size() * 14 + 15 < 65536);
    for (const song::RolInstrument& i : voice.instruments) {
      Require(i.time >= 0 && i.time <= total && i.name.size() <= 9);
    }
    CheckValues(voice.volumes, static_cast<int16_t>(total));
    CheckValues(voice.pitches, static_cast<int16_t>(total));
  }
  const std::vector<uint8_t> bytes = song::WriteRol(rol);
  const song::Peek peek = [&](int64_t offset, size_t n) -> const uint8_t* {
    return offset >= 0 && static_cast<size_t>(offset) + n <= bytes.size() ? bytes.data() + offset
                                                                          : nullptr;
  };
  Require(song::SniffSong(peek, static_cast<int64_t>(bytes.size())) == song::SongLikeness::kWhole);
  return 0;
}
