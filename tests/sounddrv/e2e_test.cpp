// songplay through a real sounddrv rendering offline: the notes of a song
// written here sound at their pitches and times in the WAV, the same song
// gives the same file twice, and a key stops songplay while the driver plays
// out what it holds. And the real songplay against a driver that idle
// connections have filled, and a live driver that rests while idle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "client.h"
#include "demo/demo_song.h"
#include "measure.h"
#include "running_driver.h"
#include "song_files.h"
#include "tools/rol_writer.h"

namespace {

using namespace sounddrv_test;
using Clock = std::chrono::steady_clock;

constexpr int kWavRate = 44100;

// A pure sine: the modulator never sounds (attack 0), the carrier at full
// level with instant attack and release. Values in the driver's 28-value order.
BankInstrument Sine() {
  return {"SINE", {0, 1, 0, 0,  0, 1, 0, 15, 63, 0, 0, 0, 1,  //
                   0, 1, 0, 15, 0, 1, 0, 15, 0,  0, 0, 0, 0,  //
                   0, 0}};
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& cwd, const std::string& socket,
            int in_fd, int out_fd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(cwd.c_str()) != 0) _exit(126);
  setenv("SOUNDDRV_SOCKET", socket.c_str(), 1);
  if (in_fd >= 0) dup2(in_fd, STDIN_FILENO);
  if (out_fd >= 0) dup2(out_fd, STDOUT_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// Exit status, or -1 when the process is still running after timeout_ms.
int WaitExit(pid_t pid, int timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Starts `sounddrv --foreground --wav FILE` and waits for its first line.
pid_t StartDriver(const TempDir& dir, const std::string& wav) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  const pid_t pid = Spawn({SOUNDDRV_BIN, "--foreground", "--wav", wav, "--log", wav + ".log"},
                          dir.path, dir.path + "/drv.sock", -1, out[1]);
  close(out[1]);
  const std::string line = ReadFirstLine(out[0]);
  EXPECT_NE(line.find("listening on " + dir.path + "/drv.sock"), std::string::npos) << line;
  return pid;
}

Samples ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  Samples s;
  if (bytes.size() < 44) return s;
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(bytes[24] | bytes[25] << 8, kWavRate);
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    s.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
  }
  return s;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Voice 0: C4 a beat, a rest of half a beat, E4, G4 a beat each, A4 two beats. Voice 1:
// rests to beat 6, then C5 and A3 a beat each, with the tempo halved from
// beat 7. 48 ticks a beat at 120 bpm: a beat is half a second.
SongDescription TestSong() {
  SongDescription song;
  song.voices[0].instruments = {{0, "SINE"}};
  song.voices[0].notes = {{60, 48}, {0, 24}, {64, 48}, {67, 48}, {69, 96}};
  song.voices[1].instruments = {{0, "sine"}};
  song.voices[1].notes = {{0, 288}, {72, 48}, {57, 48}};
  song.tempo_changes = {{336, 0.5f}};
  return song;
}

double Hz(int note) {
  return 440.0 * std::exp2((note - 69) / 12.0);
}

// Renders the song through songplay and a fresh driver; the WAV's samples.
Samples PlaySong(const TempDir& dir, const std::string& name) {
  const std::string wav = dir.path + "/" + name;
  const pid_t driver = StartDriver(dir, wav);
  const int null_fd = open("/dev/null", O_RDWR);
  const pid_t player =
      Spawn({SONGPLAY_BIN, "song.rol"}, dir.path, dir.path + "/drv.sock", null_fd, null_fd);
  close(null_fd);
  EXPECT_EQ(WaitExit(player, 60000), 0) << "songplay";
  EXPECT_EQ(WaitExit(driver, 60000), 0) << "sounddrv ends once the file is written";
  return ReadWav(wav);
}

class SongplayThroughDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteFileBytes(dir_.path + "/standard.bnk", BankBytes({Sine()})));
    ASSERT_TRUE(WriteFileBytes(dir_.path + "/song.rol", RolBytes(TestSong())));
  }
  TempDir dir_;
};

TEST_F(SongplayThroughDriver, NotesSoundAtTheirPitchesAndTimes) {
  const Samples s = PlaySong(dir_, "song.wav");
  ASSERT_GT(s.size(), static_cast<size_t>(4.5 * kWavRate));
  struct Note {
    double start, end;
    int note;
  };
  const Note notes[] = {{0.0, 0.5, 60},   {0.75, 1.25, 64}, {1.25, 1.75, 67},
                        {1.75, 2.75, 69}, {3.0, 3.5, 72},   {3.5, 4.5, 57}};
  for (const Note& n : notes) {
    const size_t b = static_cast<size_t>((n.start + 0.05) * kWavRate);
    const size_t e = static_cast<size_t>((n.end - 0.05) * kWavRate);
    EXPECT_NEAR(ZeroCrossingFrequency(s, b, e, kWavRate) / Hz(n.note), 1.0, 0.002)
        << "note " << n.note << " at " << n.start << " s";
    EXPECT_GT(PeakAbs(s, b, e), 3500) << "note " << n.note;
  }
  // Silence in the rests and after the end, each start where it belongs.
  for (auto [from, to] : {std::pair{0.51, 0.74}, {2.76, 2.99}, {4.51, 4.9}}) {
    EXPECT_EQ(PeakAbs(s, static_cast<size_t>(from * kWavRate), static_cast<size_t>(to * kWavRate)),
              0)
        << from << " s";
  }
  for (double start : {0.75, 3.0}) {
    const long onset = FirstReaching(s, static_cast<size_t>((start - 0.2) * kWavRate), 1);
    EXPECT_NEAR(onset / static_cast<double>(kWavRate), start, 0.003) << start;
  }
  // The halved tempo: A3's one beat lasts a second, to 4.5 s.
  EXPECT_GT(PeakAbs(s, static_cast<size_t>(4.45 * kWavRate), static_cast<size_t>(4.49 * kWavRate)),
            3500);
  // The call log has the song's tempo and a note of A3 (57 - 60).
  const std::string log = FileText(dir_.path + "/song.wav.log");
  EXPECT_NE(log.find(" fn 9 120 0 48 -> 1"), std::string::npos);
  EXPECT_NE(log.find(" fn 14 -3 48 48 48 48 -> 1"), std::string::npos);
}

TEST_F(SongplayThroughDriver, SameSongTwiceGivesIdenticalFiles) {
  PlaySong(dir_, "first.wav");
  PlaySong(dir_, "second.wav");
  const std::string first = FileText(dir_.path + "/first.wav");
  ASSERT_GT(first.size(), 44u + 2 * 4 * kWavRate);
  EXPECT_TRUE(first == FileText(dir_.path + "/second.wav"));
}

TEST_F(SongplayThroughDriver, AKeyStopsSongplayWhileTheDriverPlaysOn) {
  // Two and a half minutes of eighth notes: songplay is still feeding when the
  // key comes.
  SongDescription song;
  song.voices[0].instruments = {{0, "SINE"}};
  for (int i = 0; i < 1200; ++i) song.voices[0].notes.push_back({60 + i % 12, 12});
  ASSERT_TRUE(WriteFileBytes(dir_.path + "/long.rol", RolBytes(song)));
  const std::string wav = dir_.path + "/long.wav";
  const pid_t driver = StartDriver(dir_, wav);

  // songplay on a terminal of its own, where it watches for keys.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave_name = ptsname(master);
  const pid_t player = fork();
  if (player == 0) {
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    if (chdir(dir_.path.c_str()) != 0) _exit(126);
    setenv("SOUNDDRV_SOCKET", (dir_.path + "/drv.sock").c_str(), 1);
    execl(SONGPLAY_BIN, SONGPLAY_BIN, "long.rol", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Drain the terminal so songplay never blocks on output.
  std::thread drain([master] {
    char buffer[256];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(write(master, "q", 1), 1);
  EXPECT_EQ(WaitExit(player, 15000), 0) << "songplay stops at the key";
  EXPECT_EQ(WaitExit(driver, 120000), 0);
  close(master);
  drain.join();
  const Samples s = ReadWav(wav);
  ASSERT_GT(s.size(), static_cast<size_t>(kWavRate));
  const double seconds = static_cast<double>(s.size()) / kWavRate;
  EXPECT_GT(seconds, 1.0) << "what songplay had sent was played";
  EXPECT_LT(seconds, 140.0) << "the rest of the song was never sent";
  EXPECT_NEAR(ZeroCrossingFrequency(s, 1000, kWavRate / 8 - 1000, kWavRate) / Hz(60), 1.0, 0.002);
}

// The demo song from the build's examples, with the demo bank: the whole
// song, then its drums alone and its melodic voices alone.
class DemoSong : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string examples = FB_EXAMPLES_DIR;
    ASSERT_TRUE(WriteFileBytes(dir_.path + "/standard.bnk", FileBytes(examples + "/standard.bnk")));
    demo_ = FileBytes(examples + "/demo.rol");
    ASSERT_GT(demo_.size(), 201u);
  }
  static std::vector<uint8_t> FileBytes(const std::string& path) {
    const std::string text = FileText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  // The demo song with only the voices from `first` to `last` left.
  static std::vector<uint8_t> Voices(int first, int last) {
    tools::RolSong song = demo::DemoSong();
    for (int v = 0; v < 11; ++v) {
      if (v < first || v > last) song.voices[v] = {};
    }
    return tools::WriteRol(song);
  }
  Samples Play(const std::vector<uint8_t>& song, const std::string& wav) {
    EXPECT_TRUE(WriteFileBytes(dir_.path + "/song.rol", song));
    return PlaySong(dir_, wav);
  }
  static size_t At(double seconds) { return static_cast<size_t>(seconds * kWavRate); }

  TempDir dir_;
  std::vector<uint8_t> demo_;
};

// 17 bars: 32 beats at 132 bpm, 28 at 144, 4 at 105, 4 at 78.
constexpr double kDemoEnd = 32 * 60.0 / 132 + 28 * 60.0 / 144 + 4 * 60.0 / 105 + 4 * 60.0 / 78;
// The drums come in at bar 5.
constexpr double kDrumsIn = 16 * 60.0 / 132;

TEST_F(DemoSong, PlaysWholeWithEveryInstrumentEventTaken) {
  const Samples s = Play(demo_, "demo.wav");
  const double seconds = static_cast<double>(s.size()) / kWavRate;
  EXPECT_GT(seconds, kDemoEnd);
  EXPECT_LT(seconds, kDemoEnd + 3) << "the last notes ring out, then the file ends";
  for (double t = 0; t + 0.5 < kDemoEnd; t += 0.5) {
    EXPECT_GT(Rms(s, At(t), At(t + 0.5)), 300) << "sound at " << t << " s";
  }
  EXPECT_LT(PeakAbs(s, 0, s.size()), 32000) << "never clipped";
  // Every instrument the song names is in the bank: each event's timbre
  // reached the driver (twelve events), with its tempo, volume and pitch changes.
  const std::string log = FileText(dir_.path + "/demo.wav.log");
  // Calls the driver took (a refused call comes again and is taken later).
  auto count = [&log](const std::string& call) {
    size_t n = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      if (line.find(call) != std::string::npos && line.ends_with("-> 1")) ++n;
    }
    return n;
  };
  EXPECT_EQ(count(" fn 16 "), 12u);
  EXPECT_EQ(count(" fn 9 "), 4u);
  EXPECT_EQ(count(" fn 17 "), 4u);
  EXPECT_EQ(count(" fn 8 "), 7u);
}

TEST_F(DemoSong, DrumsAndMelodicVoicesEachSound) {
  const Samples drums = Play(Voices(6, 10), "drums.wav");
  EXPECT_EQ(PeakAbs(drums, 0, At(kDrumsIn - 0.05)), 0) << "no drums in the first four bars";
  for (double t = kDrumsIn; t + 0.5 < kDemoEnd - 4; t += 0.5) {
    EXPECT_GT(Rms(drums, At(t), At(t + 0.5)), 200) << "drums at " << t << " s";
  }
  // A drum decays fast: a hit of the bass drum (on every second beat) has
  // faded by 20 dB within a beat.
  const double beat = 60.0 / 132;
  EXPECT_GT(PeakAbs(drums, At(kDrumsIn), At(kDrumsIn + 0.05)),
            10 * PeakAbs(drums, At(kDrumsIn + 0.9 * beat), At(kDrumsIn + beat - 0.01)));

  const Samples melodic = Play(Voices(0, 5), "melodic.wav");
  for (double t = 0; t + 0.5 < kDemoEnd; t += 0.5) {
    EXPECT_GT(Rms(melodic, At(t), At(t + 0.5)), 300) << "melodic voices at " << t << " s";
  }
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// A program with its arguments, run in `dir` with the driver at `socket` and
// no terminal, to its end.
Outcome RunProgram(const std::string& dir, const std::string& socket,
                   const std::vector<std::string>& argv) {
  std::string command = "cd '" + dir + "' && SOUNDDRV_SOCKET='" + socket + "'";
  for (const std::string& a : argv) command += " '" + a + "'";
  command += " </dev/null >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileText(dir + "/out.txt"),
          FileText(dir + "/err.txt")};
}

Outcome RunSongplay(const std::string& dir, const std::string& socket, const std::string& song) {
  return RunProgram(dir, socket, {SONGPLAY_BIN, song});
}

size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(NoAudioDevice, OnlyTheDriversOwnLineUnlessVerbose) {
  TempDir dir;
  const std::string socket = dir.path + "/drv.sock";
  // The library behind SDL's usual backend, which talks to the terminal.
  const std::vector<std::string> start = {"env", "SDL_AUDIODRIVER=alsa", SOUNDDRV_BIN};
  const Outcome plain = RunProgram(dir.path, socket, start);
  if (plain.status == 0) {
    RunProgram(dir.path, socket, {SOUNDDRV_BIN, "--stop"});
    GTEST_SKIP() << "this machine has a sound device";
  }
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(Lines(plain.err), 1u) << plain.err;
  EXPECT_EQ(plain.err.rfind("sounddrv: cannot open the audio device", 0), 0u) << plain.err;
  EXPECT_NE(plain.err.find("--wav FILE"), std::string::npos);
  EXPECT_NE(plain.err.find("SDL_AUDIODRIVER=dummy"), std::string::npos);

  std::vector<std::string> verbose_start = start;
  verbose_start.push_back("--verbose");
  const Outcome verbose = RunProgram(dir.path, socket, verbose_start);
  EXPECT_EQ(verbose.status, 1);
  EXPECT_GT(Lines(verbose.err), 1u) << "the library's own messages: " << verbose.err;
  EXPECT_TRUE(verbose.err.ends_with(plain.err)) << verbose.err;
}

TEST(WavTarget, WhatCannotBecomeTheFileIsRefusedAtStart) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir.path + "/render").c_str(), 0700), 0);
  const char* const targets[] = {"render", "/dev/null", "missing/song.wav"};
  for (const char* target : targets) {
    const Outcome o = RunProgram(dir.path, dir.path + "/drv.sock",
                                 {SOUNDDRV_BIN, "--foreground", "--wav", target});
    EXPECT_EQ(o.status, 1) << target;
    EXPECT_EQ(o.out, "") << target;
    ASSERT_FALSE(o.err.empty()) << target;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
    EXPECT_EQ(o.err.rfind("sounddrv: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(target), std::string::npos) << o.err;
    EXPECT_NE(access((std::string(target) + ".part").c_str(), F_OK), 0) << target;
    EXPECT_NE(access((dir.path + "/drv.sock").c_str(), F_OK), 0) << "no socket left";
  }
}

TEST(WavTarget, AFinalWriteThatFailsKeepsThePartFileAndSaysSo) {
  TempDir dir;
  const std::string wav = dir.path + "/song.wav";
  const pid_t driver = StartDriver(dir, wav);
  // A folder where the file should go stops the rename, for root too.
  ASSERT_EQ(mkdir(wav.c_str(), 0700), 0);
  kill(driver, SIGTERM);
  EXPECT_EQ(WaitExit(driver, 10000), 1);
  EXPECT_GE(FileText(wav + ".part").size(), 44u) << "what was rendered is kept";
  const std::string log = FileText(wav + ".log");
  EXPECT_NE(log.find("kept in " + wav + ".part"), std::string::npos) << log;
}

// The CPU time a process has used, in clock ticks.
long CpuTicks(pid_t pid) {
  const std::string stat = FileText("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  // After the name: state is field 3; utime and stime are 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stol(field);
  }
  return ticks;
}

size_t Threads(pid_t pid) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(task),
                                           std::filesystem::directory_iterator()));
}

Samples ReadRaw(const std::string& path) {
  const std::string bytes = FileText(path);
  Samples s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// SDL's disk backend stands in for the sound card: it takes samples at the
// device's pace and writes them to a file, which it starts again each time
// the device is opened.
TEST(LiveDevice, RestsWhenIdleAndTheNextSongWakesItWhole) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.path + "/standard.bnk", BankBytes({Sine()})));
  SongDescription song;
  song.voices[0].instruments = {{0, "SINE"}};
  song.voices[0].notes = {{60, 48}, {64, 48}};
  ASSERT_TRUE(WriteFileBytes(dir.path + "/song.rol", RolBytes(song)));
  const std::string device = dir.path + "/device.raw";
  const std::string log = dir.path + "/calls.log";
  const std::string socket = dir.path + "/drv.sock";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t driver = Spawn({"/usr/bin/env", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + device,
                              SOUNDDRV_BIN, "--foreground", "--rate", "44100", "--log", log},
                             dir.path, socket, -1, out[1]);
  close(out[1]);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0) WaitExit(pid, 0);
    }
  } reaper{driver};
  ASSERT_NE(ReadFirstLine(out[0]).find("listening on"), std::string::npos);

  // Nothing to play and nobody connected: the device closes after 10 s.
  for (int i = 0; i < 300 && FileText(log).find("device closed") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(FileText(log).find("device closed"), std::string::npos) << "the device stays open";
  const size_t rested_size = FileText(device).size();
  const long rested_ticks = CpuTicks(driver);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(FileText(device).size(), rested_size) << "samples still reach the device";
  EXPECT_EQ(CpuTicks(driver), rested_ticks) << "the resting driver works";
  EXPECT_EQ(Threads(driver), 1u) << "the audio thread is still there";

  // The next song opens the device again, and all of it reaches the device.
  const Outcome played = RunSongplay(dir.path, socket, "song.rol");
  EXPECT_EQ(played.status, 0) << played.err;
  // songplay has handed the song over; the device plays it in real time.
  const size_t song_bytes = 2 * static_cast<size_t>(1.5 * kWavRate);
  for (int i = 0; i < 100 && FileText(device).size() < song_bytes; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const Samples s = ReadRaw(device);
  ASSERT_GT(s.size(), static_cast<size_t>(1.2 * kWavRate));
  // It starts from silence (or the first note's very start, when the device
  // thread is late under load), not in the middle of a waveform.
  EXPECT_LT(std::abs(s[0]), 1000) << "a stale sample from before the rest";
  const long onset = FirstReaching(s, 0, 1000);
  ASSERT_GE(onset, 0);
  auto at = [&](double seconds) { return static_cast<size_t>(onset + seconds * kWavRate); };
  EXPECT_NEAR(ZeroCrossingFrequency(s, at(0.05), at(0.45), kWavRate) / Hz(60), 1.0, 0.002);
  EXPECT_NEAR(ZeroCrossingFrequency(s, at(0.55), at(0.95), kWavRate) / Hz(64), 1.0, 0.002);
  EXPECT_GT(PeakAbs(s, at(0.55), at(0.95)), 3500) << "the second note";

  const Outcome stopped = RunProgram(dir.path, socket, {SOUNDDRV_BIN, "--stop"});
  EXPECT_EQ(stopped.status, 0) << stopped.err;
  reaper.pid = 0;
  EXPECT_EQ(WaitExit(driver, 5000), 0) << "gone once --stop has returned";
}

TEST(SongplayAgainstAFullDriver, IsToldItIsBusyUntilTheIdleConnectionsAreClosed) {
  sounddrv::ServeOptions options;
  options.idle_timeout = std::chrono::milliseconds(2000);
  RunningDriver d(options);
  ASSERT_TRUE(WriteFileBytes(d.dir.path + "/standard.bnk", BankBytes({Sine()})));
  SongDescription song;
  song.voices[0].instruments = {{0, "SINE"}};
  song.voices[0].notes = {{60, 12}, {62, 12}};
  ASSERT_TRUE(WriteFileBytes(d.dir.path + "/song.rol", RolBytes(song)));

  std::vector<int> idle;
  for (int i = 0; i < options.max_connections; ++i) idle.push_back(ConnectDriver(d.path));
  const auto filled = Clock::now();
  const Outcome turned_away = RunSongplay(d.dir.path, d.path, "song.rol");
  ASSERT_LT(Clock::now() - filled, options.idle_timeout) << "too slow to see the full driver";
  EXPECT_NE(turned_away.status, 0);
  EXPECT_EQ(turned_away.out, "");
  EXPECT_NE(turned_away.err.find("sound driver is busy"), std::string::npos) << turned_away.err;

  for (int fd : idle) {
    EXPECT_TRUE(ClosedByPeer(fd, 5000)) << "an idle connection is closed";
    close(fd);
  }
  const Outcome played = RunSongplay(d.dir.path, d.path, "song.rol");
  EXPECT_EQ(played.status, 0);
  EXPECT_EQ(played.out, "");
  EXPECT_EQ(played.err, "");
}

}  // namespace
