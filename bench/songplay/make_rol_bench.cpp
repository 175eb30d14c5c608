// Runs songplay --make-rol on a 25-minute MIDI file of 25,000 notes (six
// channels and the drums, a volume and expression change every bar, bends,
// a tempo change every 64 bars, 480 ticks a quarter note), and as a peer run
// songplay --midi on the song it made: wall and CPU time and peak memory of
// each, from the child's own usage.
//
//   bench_songplay_make_rol [songplay binary]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/songplay/bench_support.h"
#include "songplay/midi_file.h"
#include "tools/bnk_writer.h"

namespace fs = std::filesystem;
using namespace tools;
using namespace songplay_bench;
using songplay::MidiTrack;

namespace {

constexpr int kQuarter = 480;
constexpr int kBars = 750;  // 3000 quarter notes: 25 minutes at 120 a minute

struct Counter {
  int notes = 0;
};

// Adds a note-on at velocity 90 and a matching 0x80 note-off `length` ticks later, and counts the
// pair as one note.
void Note(MidiTrack& t, Counter& c, int channel, int key, int64_t at, int64_t length) {
  t.Add(at, 1, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), 90});
  t.Add(at + length, 0, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0});
  ++c.notes;
}

// Track 0 carries only the tempo changes, tracks 1 to 5 carry channels 0 to 4, and track 7 carries
// channel 9. The total note count is written through `notes` once all bars are built.
std::vector<uint8_t> LongMidi(int* notes) {
  Counter c;
  std::vector<MidiTrack> tracks(8);
  for (int bar = 0; bar < kBars; ++bar) {
    // A bar is 4 × 480 = 1920 ticks, so bar 2 starts at tick 3840.
    const int64_t at = int64_t{bar} * 4 * kQuarter;
    if (bar % 64 == 0) {
      // Every 64 bars the tempo alternates: 500000 µs a quarter (120 a minute) on bars divisible
      // by 128, and 476190 (about 126 a minute) on the others, such as bar 64.
      tracks[0].AddTempo(at, 1, bar % 128 == 0 ? 500000 : 476190);
    }
    for (int beat = 0; beat < 4; ++beat) {
      const int64_t b = at + beat * kQuarter;
      // Channel 9 gets key 42 on every beat and half beat, and key 36 or 38 on even or odd beats.
      Note(tracks[7], c, 9, 42, b, 60);
      Note(tracks[7], c, 9, 42, b + kQuarter / 2, 60);
      Note(tracks[7], c, 9, beat % 2 == 0 ? 36 : 38, b, 120);
      // Each bass note ends 40 ticks before the next beat, so consecutive notes never overlap.
      Note(tracks[2], c, 1, 36 + (bar + beat) % 12, b, kQuarter - 40);
      for (int eighth = 0; eighth < 2; ++eighth) {
        // Two eighth notes a beat, with keys from 72 to 83; for example, bar 1, beat 0 gives 72 +
        // 3 % 12 = 75 and then 76.
        Note(tracks[3], c, 2, 72 + (bar * 3 + beat * 2 + eighth) % 12, b + eighth * kQuarter / 2,
             kQuarter / 2 - 20);
      }
    }
    for (int half = 0; half < 2; ++half) {
      for (int key : {60, 64, 67}) {
        // A three-note chord at each half bar, raised by bar % 5.
        Note(tracks[1], c, 0, key + bar % 5, at + half * 2 * kQuarter, 2 * kQuarter - 30);
      }
    }
    // Held notes that end 10 ticks before the next bar.
    for (int key : {55, 59}) Note(tracks[4], c, 3, key, at, 4 * kQuarter - 10);
    Note(tracks[5], c, 4, 84 + bar % 7, at + kQuarter, kQuarter);
    // Every third bar adds a second, shorter note on the last beat.
    if (bar % 3 == 0) Note(tracks[5], c, 4, 86 + bar % 5, at + 3 * kQuarter, kQuarter / 2);
    for (int channel = 0; channel < 5; ++channel) {
      MidiTrack& t = tracks[channel + 1];
      // Controller 7 at the bar start and controller 11 one quarter later, on each of channels 0
      // to 4.
      t.Add(at, 1, {static_cast<uint8_t>(0xB0 | channel), 7, static_cast<uint8_t>(90 + bar % 30)});
      t.Add(at + kQuarter, 1,
            {static_cast<uint8_t>(0xB0 | channel), 11, static_cast<uint8_t>(100 + bar % 27)});
    }
    for (int step = 0; step < 8; ++step) {
      // The wheel rises 8192, 8704, … to 10240 at step 4 and falls back to 8704 at step 7. Its
      // 14-bit value is sent as a low 7 bits and a high 7 bits; for example, 10240 gives 0 and 80.
      const int wheel = 8192 + (step < 4 ? step : 8 - step) * 512;
      // The bends start on the last beat of each bar and are 30 ticks apart.
      tracks[3].Add(at + 3 * kQuarter + step * 30, 1,
                    {0xE2, static_cast<uint8_t>(wheel & 0x7F), static_cast<uint8_t>(wheel >> 7)});
    }
  }
  *notes = c.notes;
  return songplay::WriteMidiFile(kQuarter, tracks);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : SONGPLAY_BINARY;
  char tmpl[] = "/tmp/songplay-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const fs::path dir = tmpl;
  BankDescription bank;
  for (const char* name : {"PIANO", "BASS", "FLUTE", "STRINGS", "BDRUM", "SNARE", "HIHAT"}) {
    bank.instruments.push_back(Instrument(name, 1));
  }
  Save(dir / "standard.bnk", WriteBank(bank));
  int notes = 0;
  Save(dir / "long.mid", LongMidi(&notes));

  std::printf("%-10s %8s %9s %8s %8s %9s %9s\n", "run", "notes", "midi_kb", "wall_s", "cpu_s",
              "rss_kb", "rol_kb");
  // No driver is started, so the socket path has no listener.
  const RunFigures make =
      RunTimed(binary, dir, {"--make-rol", "long.rol", "long.mid"}, (dir / "nobody.sock").string());
  const long midi_kb = static_cast<long>(fs::file_size(dir / "long.mid") / 1024);
  // long.rol can be read here because RunTimed only returns after an exit status of 0.
  const long rol_kb = static_cast<long>(fs::file_size(dir / "long.rol") / 1024);
  std::printf("%-10s %8d %9ld %8.3f %8.3f %9ld %9ld\n", "make-rol", notes, midi_kb, make.wall_s,
              make.cpu_s, make.max_rss_kb, rol_kb);
  // The peer run reads long.rol, which the make-rol run above made.
  const RunFigures peer =
      RunTimed(binary, dir, {"--midi", "again.mid", "long.rol"}, (dir / "nobody.sock").string());
  std::printf("%-10s %8s %9ld %8.3f %8.3f %9ld %9ld\n", "midi(peer)", "-",
              static_cast<long>(fs::file_size(dir / "again.mid") / 1024), peer.wall_s, peer.cpu_s,
              peer.max_rss_kb, rol_kb);
  fs::remove_all(dir);
  return 0;
}
