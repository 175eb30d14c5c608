// Runs songplay's file outputs on songs of growing length: --midi on songs of
// 500, 4000 and 16000 notes per voice in all 11 voices, and the sound files
// (--wav, and --out in FLAC, Ogg Vorbis and MP3) on the two shorter ones.
// Reports each run's wall and CPU time, peak memory and the file's size.
//
//   bench_songplay_outputs [songplay binary]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/songplay/bench_support.h"
#include "tools/bnk_writer.h"

namespace fs = std::filesystem;
using namespace tools;
using namespace songplay_bench;

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : SONGPLAY_BINARY;
  char tmpl[] = "/tmp/songplay-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const fs::path dir = tmpl;
  BankDescription bank;
  bank.instruments = {Instrument("PIANO1", 1), Instrument("BASS", 2)};
  Save(dir / "standard.bnk", WriteBank(bank));

  std::printf("%-8s %-8s %9s %8s %8s %9s %9s %9s\n", "notes", "output", "song_s", "wall_s", "cpu_s",
              "x_real", "rss_kb", "file_kb");
  for (int notes : {500, 4000, 16000}) {
    const std::string song = "song" + std::to_string(notes) + ".rol";
    Save(dir / song, WriteRol(LongSong(notes)));
    // Four ticks a beat at 120 beats a minute.
    const double song_seconds = notes / 4.0 * 0.5;
    for (const char* output : {"mid", "wav", "flac", "ogg", "mp3"}) {
      const bool midi = std::string(output) == "mid";
      if (!midi && notes > 4000) continue;
      const std::string file = std::string("out.") + output;
      const std::vector<std::string> args = {midi                           ? "--midi"
                                             : std::string(output) == "wav" ? "--wav"
                                                                            : "--out",
                                             file, song};
      const RunFigures r = RunTimed(binary, dir, args, (dir / "nobody.sock").string());
      std::printf("%-8d %-8s %9.1f %8.3f %8.3f %9.0f %9ld %9ld\n", notes, output, song_seconds,
                  r.wall_s, r.cpu_s, song_seconds / r.wall_s, r.max_rss_kb,
                  static_cast<long>(fs::file_size(dir / file) / 1024));
    }
  }
  fs::remove_all(dir);
  return 0;
}
