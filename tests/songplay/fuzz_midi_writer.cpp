// Fuzzes songplay --midi's path: the bytes are the song, played through the
// notating driver and written as a MIDI file, whose structure is then walked
// chunk by chunk and event by event. A file that does not hold together
// stops the run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "song/memory_files.h"
#include "songplay/player.h"
#include "songplay/song_notation.h"
#include "songplay/song_to_midi.h"
#include "tools/bnk_writer.h"

using tools::BankDescription;
using tools::Instrument;

namespace {

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

uint32_t Big32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// A variable-length number of at most four bytes, inside [*at, end).
uint32_t Variable(const std::vector<uint8_t>& f, size_t* at, size_t end) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    Require(*at < end);
    const uint8_t b = f[(*at)++];
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return value;
  }
  Require(false);
  return 0;
}

void CheckTrack(const std::vector<uint8_t>& f, size_t at, size_t end) {
  bool ended = false;
  while (at < end) {
    Require(!ended);
    Variable(f, &at, end);
    Require(at < end);
    const uint8_t status = f[at++];
    if (status == 0xFF) {
      Require(at < end);
      const uint8_t type = f[at++];
      const uint32_t length = Variable(f, &at, end);
      Require(length <= end - at);
      if (type == 0x51) Require(length == 3);
      ended = type == 0x2F;
      if (ended) Require(length == 0);
      at += length;
      continue;
    }
    // Only the messages the writer makes, each with its data bytes.
    const uint8_t kind = status & 0xF0;
    Require(kind == 0x80 || kind == 0x90 || kind == 0xB0 || kind == 0xC0 || kind == 0xE0);
    const size_t data = kind == 0xC0 ? 1 : 2;
    Require(data <= end - at);
    for (size_t i = 0; i < data; ++i) Require(f[at + i] < 0x80);
    at += data;
  }
  Require(ended);
}

void CheckFile(const std::vector<uint8_t>& f) {
  Require(f.size() >= 14 && std::equal(f.begin(), f.begin() + 4, "MThd"));
  Require(Big32(&f[4]) == 6 && f[8] == 0 && f[9] == 1);
  const int tracks = (f[10] << 8) | f[11];
  const int division = (f[12] << 8) | f[13];
  Require(division > 0 && division < 0x8000 && tracks >= 1);
  size_t at = 14;
  for (int t = 0; t < tracks; ++t) {
    Require(f.size() - at >= 8 && std::equal(f.begin() + at, f.begin() + at + 4, "MTrk"));
    const uint32_t length = Big32(&f[at + 4]);
    at += 8;
    Require(length <= f.size() - at);
    CheckTrack(f, at, at + length);
    at += length;
  }
  Require(at == f.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static song::MemoryFiles* dos = [] {
    auto* d = new song::MemoryFiles;
    BankDescription bank;
    bank.instruments = {Instrument("PIANO1", 1), Instrument("BASS", 2), Instrument("ABCDEFGHI", 3)};
    d->Add("standard.bnk", tools::WriteBank(bank));
    return d;
  }();
  dos->Add("song.rol", std::vector<uint8_t>(data, data + size));
  songplay::NotatingDriver notating;
  songplay::InitPlayer(*dos, 0, notating);
  if (songplay::LoadSong("song.rol", "standard.bnk") == song::kSongReady) {
    while (songplay::FeedEvents() == 1) {
    }
  }
  songplay::EndSong();
  CheckFile(songplay::NotationToMidi(notating.Notation(), "song.rol"));
  return 0;
}
