#pragma once
// What the songplay benchmarks share: long songs from the song writer, and
// a child run of the real program with its own CPU time and peak memory.

#include <filesystem>
#include <string>
#include <vector>

#include "tools/rol_writer.h"

namespace songplay_bench {

struct RunFigures {
  double wall_s;
  double cpu_s;
  long max_rss_kb;
};

// Every voice: `notes` notes of one tick, a volume change every 8 ticks and an
// instrument change every 64 (PIANO1 and BASS).
tools::RolSong LongSong(int notes);

void Save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Runs binary with args in dir, nothing on standard input or output, with
// SOUNDDRV_SOCKET set to socket; ends the benchmark unless it exits with 0.
RunFigures RunTimed(const std::string& binary, const std::filesystem::path& dir,
                    const std::vector<std::string>& args, const std::string& socket);

}  // namespace songplay_bench
