// Runs the songplay program on songs of growing length against a driver on a
// socket that keeps a bounded queue and plays it out at a fixed pace, so that
// it refuses whenever the queue is full. Reports, per run, the program's peak
// memory and CPU time against the wall time, beside a peer run whose driver
// never refuses.
//
//   bench_songplay_feed [songplay binary]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "bench/songplay/bench_support.h"
#include "tests/songplay/fake_socket_driver.h"
#include "tools/bnk_writer.h"
#include "tools/rol_writer.h"

namespace fs = std::filesystem;
using namespace songplay::testing;
using namespace tools;
using namespace songplay_bench;
using Clock = std::chrono::steady_clock;

namespace {

// The stand-in driver's queue: events it holds, played out at a fixed pace.
struct PacedQueue {
  int capacity;
  double events_per_second;  // 0: plays instantly, never refuses
  std::mutex mutex;
  double held = 0;
  Clock::time_point last = Clock::now();
  long refused = 0;
  long taken = 0;

  int16_t Answer(const WireFrame& f) {
    std::lock_guard<std::mutex> lock(mutex);
    const Clock::time_point now = Clock::now();
    held =
        std::max(0.0, held - std::chrono::duration<double>(now - last).count() * events_per_second);
    last = now;
    const bool timed = f.function == 8 || f.function == 9 || f.function == 14 || f.function == 16 ||
                       f.function == 17;
    if (f.function == 4) return held > 0.5 ? 1 : 0;
    if (!timed || events_per_second == 0) return timed ? (++taken, 1) : 1;
    if (held + 1 > capacity) {
      ++refused;
      return 0;
    }
    held += 1;
    ++taken;
    return 1;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : SONGPLAY_BINARY;
  char tmpl[] = "/tmp/songplay-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const fs::path dir = tmpl;
  BankDescription bank;
  bank.instruments = {Instrument("PIANO1", 1), Instrument("BASS", 2)};
  Save(dir / "standard.bnk", WriteBank(bank));

  const int lengths[] = {500, 4000, 16000};
  for (int notes : lengths)
    Save(dir / ("song" + std::to_string(notes) + ".rol"), WriteRol(LongSong(notes)));

  std::printf("%-8s %-9s %8s %9s %8s %8s %10s %9s %9s\n", "notes", "driver", "events", "refused",
              "wall_s", "cpu_s", "cpu/wall", "rss_kb", "file_kb");
  std::vector<RunFigures> paced_runs;
  for (int notes : lengths) {
    for (bool paced : {false, true}) {
      // Room for 64 events, played at 40000 events a second.
      PacedQueue queue{64, paced ? 40000.0 : 0.0};
      const std::string socket = (dir / "drv.sock").string();
      FakeSocketDriver driver(socket, DriverIdentity(0x0100),
                              [&queue](const WireFrame& f) { return queue.Answer(f); });
      driver.KeepFrames(false);
      if (!driver.Start()) return 1;
      const std::string song = "song" + std::to_string(notes) + ".rol";
      const RunFigures r = RunTimed(binary, dir, {song}, socket);
      driver.Stop();
      if (paced) paced_runs.push_back(r);
      std::printf("%-8d %-9s %8ld %9ld %8.3f %8.3f %9.1f%% %9ld %9ld\n", notes,
                  paced ? "refusing" : "taking", queue.taken, queue.refused, r.wall_s, r.cpu_s,
                  100.0 * r.cpu_s / r.wall_s, r.max_rss_kb,
                  static_cast<long>(fs::file_size(dir / song) / 1024));
    }
  }
  std::printf("peak memory, longest / shortest song (refusing driver): %.3f\n",
              double(paced_runs.back().max_rss_kb) / double(paced_runs.front().max_rss_kb));
  fs::remove_all(dir);
  return 0;
}
