// Runs the songplay program on songs of growing length against a driver on a
// socket that keeps a bounded queue and plays it out at a fixed pace, so that
// it refuses whenever the queue is full. Reports, per run, the program's peak
// memory and CPU time against the wall time, beside a peer run whose driver
// never refuses.
//
//   bench_songplay_feed [songplay binary]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "tests/songplay/fake_socket_driver.h"
#include "tools/bnk_writer.h"
#include "tools/rol_writer.h"

namespace fs = std::filesystem;
using namespace songplay::testing;
using namespace songplay::writers;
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

struct RunFigures {
  double wall_s;
  double cpu_s;
  long max_rss_kb;
};

void Save(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Every voice: `notes` notes of one tick, a volume change every 8 ticks and an
// instrument change every 64.
RolSong LongSong(int notes) {
  RolSong song;
  song.time_base = 4;
  for (int v = 0; v < 11; ++v) {
    RolVoice& voice = song.voices[v];
    voice.notes = RepeatNotes({{int16_t(48 + v), 1}, {0, 1}, {int16_t(55 + v), 1}}, notes);
    for (int t = 0; t < notes; t += 8)
      voice.volumes.push_back({int16_t(t), 0.5f + (t % 3) * 0.25f});
    for (int t = 0; t < notes; t += 64)
      voice.instruments.push_back({int16_t(t), t % 128 ? "PIANO1" : "BASS"});
  }
  return song;
}

RunFigures RunSongplay(const std::string& binary, const fs::path& dir, const std::string& song,
                       const std::string& socket) {
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    setenv("SOUNDDRV_SOCKET", socket.c_str(), 1);
    execl(binary.c_str(), binary.c_str(), song.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "songplay did not end cleanly (status %d)\n", status);
    std::exit(1);
  }
  const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
  return {wall, cpu, usage.ru_maxrss};
}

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
      const RunFigures r = RunSongplay(binary, dir, song, socket);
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
