// The real driver started by a service manager on the first call: under
// systemd-socket-activate, the socket waits in the user's runtime directory,
// songplay finds it there as it finds a driver started by hand, and the driver
// that the connection starts renders the song. Such a driver ends on --stop
// and by itself when idle; --stop before the first call, and a --wav driver
// started beside the socket, are refused without starting the waiting one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "client.h"
#include "platform/sound/protocol.h"
#include "song_files.h"

namespace {

using namespace sounddrv_test;
using Clock = std::chrono::steady_clock;
namespace ps = platform::sound;

// Runs argv in cwd with exactly the environment env; output to out_path.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& cwd, const std::string& out_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> args, vars;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
  args.push_back(nullptr);
  vars.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), vars.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Exit status, or -1 (and the process killed) when it outlives timeout.
int Finish(pid_t pid, std::chrono::seconds timeout) {
  const auto end = Clock::now() + timeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (Clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// The sanitizers' settings, which the service manager would not pass on.
std::vector<std::string> Inherited(std::vector<std::string> env) {
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

// systemd-socket-activate holding the socket at runtime/sounddrv.sock for
// the driver with the given arguments; it becomes the driver on the first call.
pid_t StartManager(const std::string& runtime, const std::vector<std::string>& driver_args,
                   const std::string& out_path) {
  const std::string socket = runtime + "/sounddrv.sock";
  std::vector<std::string> manager = {"systemd-socket-activate", "--listen=" + socket,
                                      "--setenv=SDL_AUDIODRIVER=dummy"};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (std::getenv(name)) manager.push_back(std::string("--setenv=") + name);
  }
  manager.push_back(SOUNDDRV_BIN);
  manager.insert(manager.end(), driver_args.begin(), driver_args.end());
  const pid_t pid = Start(manager, Inherited({}), runtime, out_path);
  for (int i = 0; pid > 0 && i < 500 && !Exists(socket); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pid;
}

// The driver's own call, as songplay's first: who is there.
bool Identified(const std::string& socket) {
  const int fd = ConnectDriver(socket);
  const bool answered = fd >= 0 && SendBytes(fd, FrameBytes(ps::kIdentify, {})) &&
                        ReadBytes(fd, ps::kIdentityBytes).has_value();
  if (fd >= 0) close(fd);
  return answered;
}

TEST(DriverBySocketActivation, TheFirstSongplayStartsTheDriver) {
  TempDir dir;
  const std::string runtime = dir.path + "/run";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  const std::string socket = runtime + "/sounddrv.sock";
  const std::string wav = dir.path + "/song.wav";
  const std::string log = dir.path + "/calls.log";
  // A sine, then C4 and E4 a beat each.
  const BankInstrument sine{"SINE", {0, 1, 0,  0, 0, 1, 0,  15, 63, 0, 0, 0, 1, 0,
                                     1, 0, 15, 0, 1, 0, 15, 0,  0,  0, 0, 0, 0, 0}};
  SongDescription song;
  song.voices[0].instruments = {{0, "SINE"}};
  song.voices[0].notes = {{60, 48}, {64, 48}};
  ASSERT_TRUE(WriteFileBytes(dir.path + "/standard.bnk", BankBytes({sine})));
  ASSERT_TRUE(WriteFileBytes(dir.path + "/song.rol", RolBytes(song)));

  std::vector<std::string> manager = {"systemd-socket-activate", "--listen=" + socket};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (std::getenv(name)) manager.push_back(std::string("--setenv=") + name);
  }
  for (const std::string& a : {std::string(SOUNDDRV_BIN), std::string("--foreground"),
                               std::string("--wav"), wav, std::string("--log"), log}) {
    manager.push_back(a);
  }
  const pid_t driver = Start(manager, Inherited({}), dir.path, dir.path + "/driver.out");
  ASSERT_GT(driver, 0) << "systemd-socket-activate (Debian package systemd) cannot be run";
  for (int i = 0; i < 500 && !Exists(socket); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(Exists(socket)) << FileText(dir.path + "/driver.out");
  EXPECT_FALSE(Exists(log)) << "the driver waits for its first caller";

  // songplay is told nothing but the runtime directory, as in a login session.
  const pid_t player = Start({SONGPLAY_BIN, "song.rol"}, Inherited({"XDG_RUNTIME_DIR=" + runtime}),
                             dir.path, dir.path + "/player.out");
  ASSERT_GT(player, 0);
  EXPECT_EQ(Finish(player, std::chrono::seconds(60)), 0);
  EXPECT_EQ(FileText(dir.path + "/player.out"), "");
  EXPECT_EQ(Finish(driver, std::chrono::seconds(60)), 0)
      << "the driver ends once the file is written\n"
      << FileText(dir.path + "/driver.out");

  const std::string calls = FileText(log);
  EXPECT_NE(calls.find(" fn 14 0 48 48 48 48 -> 1"), std::string::npos) << calls;
  EXPECT_NE(calls.find(" fn 14 4 48 48 48 48 -> 1"), std::string::npos) << calls;
  // Two beats at 120 a minute: a second of sound, 16-bit mono at 44100 Hz.
  struct stat st {};
  ASSERT_EQ(stat(wav.c_str(), &st), 0);
  EXPECT_GE(st.st_size, 44 + 2 * 44100);
  EXPECT_FALSE(Exists(wav + ".part"));
}

// A runtime directory in which systemd-socket-activate holds the socket of a
// live driver (SDL's dummy device) that keeps a call log.
class SocketActivatedDriver : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0); }
  pid_t StartDriver(std::vector<std::string> args = {}) {
    args.insert(args.end(), {"--foreground", "--log", log_});
    const pid_t pid = StartManager(runtime_, args, dir_.path + "/driver.out");
    EXPECT_GT(pid, 0) << "systemd-socket-activate (Debian package systemd) cannot be run";
    return pid;
  }
  // A program of the same login session, its output to dir/out_name.
  pid_t Run(const std::vector<std::string>& argv, const std::string& out_name) {
    return Start(argv, Inherited({"XDG_RUNTIME_DIR=" + runtime_}), dir_.path,
                 dir_.path + "/" + out_name);
  }
  std::string Said(const std::string& out_name) { return FileText(dir_.path + "/" + out_name); }

  TempDir dir_;
  const std::string runtime_ = dir_.path + "/run";
  const std::string socket_ = runtime_ + "/sounddrv.sock";
  const std::string log_ = dir_.path + "/calls.log";
};

TEST_F(SocketActivatedDriver, StopEndsIt) {
  const pid_t driver = StartDriver();
  ASSERT_TRUE(Identified(socket_)) << Said("driver.out");
  ASSERT_TRUE(Exists(log_)) << "started by the call";
  EXPECT_EQ(Finish(Run({SOUNDDRV_BIN, "--stop"}, "stop.out"), std::chrono::seconds(30)), 0)
      << Said("stop.out");
  EXPECT_EQ(Finish(driver, std::chrono::seconds(5)), 0) << "gone once --stop has returned\n"
                                                        << Said("driver.out");
  EXPECT_TRUE(Exists(socket_)) << "the manager's socket stays for the next call";
}

TEST_F(SocketActivatedDriver, StopWithOnlyTheSocketWaitingStartsNothing) {
  const pid_t manager = StartDriver();
  EXPECT_EQ(Finish(Run({SOUNDDRV_BIN, "--stop"}, "stop.out"), std::chrono::seconds(10)), 1);
  const std::string said = Said("stop.out");
  EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
  EXPECT_NE(said.find("no driver is running"), std::string::npos) << said;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(Exists(log_)) << "the waiting driver was started";
  // The socket still starts the driver for the next caller, and --stop then ends it.
  ASSERT_TRUE(Identified(socket_)) << Said("driver.out");
  EXPECT_EQ(Finish(Run({SOUNDDRV_BIN, "--stop"}, "stop2.out"), std::chrono::seconds(30)), 0)
      << Said("stop2.out");
  EXPECT_EQ(Finish(manager, std::chrono::seconds(5)), 0) << Said("driver.out");
}

TEST_F(SocketActivatedDriver, EndsWhenIdleForTheSocketToStartItAgain) {
  const pid_t driver = StartDriver({"--exit-when-idle", "1"});
  ASSERT_TRUE(Identified(socket_));
  EXPECT_EQ(Finish(driver, std::chrono::seconds(20)), 0) << Said("driver.out");
  EXPECT_NE(FileText(log_).find("ended: idle"), std::string::npos) << FileText(log_);
}

TEST_F(SocketActivatedDriver, AWavDriverBesideItIsRefusedAndStartsNothing) {
  const pid_t manager = StartDriver();
  EXPECT_EQ(
      Finish(Run({SOUNDDRV_BIN, "--wav", "song.wav"}, "render.out"), std::chrono::seconds(10)), 1);
  const std::string said = Said("render.out");
  EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
  EXPECT_NE(said.find("songplay --wav song.wav"), std::string::npos) << said;
  EXPECT_NE(said.find("systemctl --user stop fb-sounddrv.socket"), std::string::npos) << said;
  EXPECT_FALSE(Exists(dir_.path + "/song.wav.part"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(Exists(log_)) << "the waiting driver was started";
  kill(manager, SIGTERM);
  Finish(manager, std::chrono::seconds(5));
}

}  // namespace
