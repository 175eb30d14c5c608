/*
 * Builds long test songs and times a program run as a child process. LongSong fills all 11 voices
 * with a repeating note pattern plus regular volume and instrument changes. Save writes raw bytes
 * to a file. RunTimed forks and execs the program, then collects its wall time, user plus system
 * CPU time and peak resident memory through wait4. RunTimed ends the whole benchmark when the
 * child fails, so callers only see figures from runs that exited with 0.
 */
#include "bench/songplay/bench_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace songplay_bench {

using namespace tools;
using Clock = std::chrono::steady_clock;

RolSong LongSong(int notes) {
  RolSong song;
  song.time_base = 4;
  for (int v = 0; v < 11; ++v) {
    RolVoice& voice = song.voices[v];
    // The three-step pattern is a note, a rest (note 0) and a note, each one tick long, with both
    // keys raised by the voice number.
    voice.notes = RepeatNotes({{int16_t(48 + v), 1}, {0, 1}, {int16_t(55 + v), 1}}, notes);
    for (int t = 0; t < notes; t += 8)
      voice.volumes.push_back({int16_t(t), 0.5f + (t % 3) * 0.25f});
    for (int t = 0; t < notes; t += 64)
      voice.instruments.push_back({int16_t(t), t % 128 ? "PIANO1" : "BASS"});
  }
  return song;
}

void Save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

RunFigures RunTimed(const std::string& binary, const std::filesystem::path& dir,
                    const std::vector<std::string>& args, const std::string& socket) {
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    setenv("SOUNDDRV_SOCKET", socket.c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>(binary.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 fills in the child's own resource usage, so the CPU time and ru_maxrss (kilobytes on
  // Linux) exclude this process.
  wait4(child, &status, 0, &usage);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s did not end cleanly (status %d)\n", binary.c_str(), status);
    std::exit(1);
  }
  const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
  return {wall, cpu, usage.ru_maxrss};
}

}  // namespace songplay_bench
