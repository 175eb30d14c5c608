// The driver's socket under misuse: malformed frames, oversized counts, clients
// that die mid-call, a second client, other users, and its directory checks.
#include "sounddrv/resident/server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "client.h"
#include "platform/sound/protocol.h"
#include "running_driver.h"

namespace {

using namespace sounddrv;
using namespace sounddrv_test;
namespace ps = platform::sound;

TEST(Server, IdentifiesItselfAndAnswersCalls) {
  RunningDriver d;
  const int fd = ConnectDriver(d.path);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(SendBytes(fd, FrameBytes(ps::kIdentify, {})));
  const auto id = ReadBytes(fd, ps::kIdentityBytes);
  ASSERT_TRUE(id);
  EXPECT_EQ((*id)[0], kDriverVersion & 0xFF);
  EXPECT_EQ((*id)[1], kDriverVersion >> 8);
  EXPECT_EQ(std::string(id->begin() + 2, id->begin() + 21), "SOUND-DRIVER-FM-SYN");
  EXPECT_EQ(CallDriver(fd, 12, {3}), 1);
  EXPECT_EQ(CallDriver(fd, 99, {1, 2}), 0) << "unknown function: 0, connection kept";
  EXPECT_EQ(CallDriver(fd, 4), 0) << "nothing to play";
  close(fd);
}

TEST(Server, MalformedFramesCloseOnlyTheirConnection) {
  RunningDriver d;
  const int good = ConnectDriver(d.path);
  ASSERT_EQ(CallDriver(good, 0), 1);
  // A word count over the bound: closed as soon as the header is in, while
  // the good connection is playing.
  const int big = ConnectDriver(d.path);
  ASSERT_TRUE(SendBytes(big, {14, 0, 0xFF, 0xFF}));
  EXPECT_TRUE(ClosedByPeer(big));
  close(big);
  EXPECT_EQ(CallDriver(good, 12, {1}), 1);
  close(good);
  // Too few words for the function: closed.
  const int short_frame = ConnectDriver(d.path);
  ASSERT_TRUE(SendBytes(short_frame, FrameBytes(14, {1, 2})));
  EXPECT_TRUE(ClosedByPeer(short_frame));
  close(short_frame);
  // Garbage: whatever it parses as, the driver goes on serving.
  const int junk = ConnectDriver(d.path);
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + 11));
  SendBytes(junk, bytes);
  close(junk);
  const int after = ConnectDriver(d.path);
  EXPECT_EQ(CallDriver(after, 12, {2}), 1);
  close(after);
}

TEST(Server, ClientKilledMidCallLeavesTheDriverServing) {
  RunningDriver d;
  for (bool half_frame : {true, false}) {
    const pid_t child = fork();
    if (child == 0) {
      const int fd = ConnectDriver(d.path);
      if (half_frame) {
        // Half a note: the header and two of its five words.
        SendBytes(fd, {14, 0, 5, 0, 1, 0, 2});
      } else {
        // A whole call, then gone before the answer is read.
        SendBytes(fd, FrameBytes(4, {}));
      }
      kill(getpid(), SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    const int fd = ConnectDriver(d.path);
    EXPECT_EQ(CallDriver(fd, 12, {0}), 1) << "half frame " << half_frame;
    close(fd);
  }
}

TEST(Server, ASecondClientWaitsItsTurn) {
  RunningDriver d;
  const int first = ConnectDriver(d.path);
  ASSERT_EQ(CallDriver(first, 0), 1);
  const int second = ConnectDriver(d.path, 300);
  // Asking who is there is answered at once; playing waits.
  ASSERT_TRUE(SendBytes(second, FrameBytes(ps::kIdentify, {})));
  EXPECT_TRUE(ReadBytes(second, ps::kIdentityBytes));
  ASSERT_TRUE(SendBytes(second, FrameBytes(12, {5})));
  EXPECT_FALSE(ReadBytes(second, 2)) << "no answer while the first plays";
  EXPECT_EQ(CallDriver(first, 12, {1}), 1);
  close(first);
  timeval tv{3, 0};
  setsockopt(second, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const auto reply = ReadBytes(second, 2);
  ASSERT_TRUE(reply) << "answered once the first has gone";
  EXPECT_EQ((*reply)[0], 1);
  EXPECT_EQ(CallDriver(second, 4), 0);
  close(second);
}

TEST(Server, OtherUsersCannotConnect) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  RunningDriver d;
  // Open the door wide so that only the credential check stands in the way.
  ASSERT_EQ(chmod(d.dir.path.c_str(), 0755), 0);
  ASSERT_EQ(chmod(d.path.c_str(), 0666), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const int fd = ConnectDriver(d.path);
    if (fd < 0) _exit(0);  // refused at the door
    SendBytes(fd, FrameBytes(ps::kIdentify, {}));
    _exit(ReadBytes(fd, ps::kIdentityBytes) ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "another user was answered";
  const int fd = ConnectDriver(d.path);
  EXPECT_EQ(CallDriver(fd, 12, {0}), 1) << "the owner still is";
  close(fd);
}

TEST(Server, StallInTheMiddleOfAFrameIsClosed) {
  ServeOptions options;
  options.stall_timeout = std::chrono::milliseconds(200);
  RunningDriver d(options);
  const int fd = ConnectDriver(d.path);
  ASSERT_TRUE(SendBytes(fd, {12, 0}));
  EXPECT_TRUE(ClosedByPeer(fd, 3000));
  close(fd);
  // An idle connection between frames is left alone.
  const int idle = ConnectDriver(d.path);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(CallDriver(idle, 12, {0}), 1);
  close(idle);
}

TEST(Server, StopRequestEndsServing) {
  RunningDriver d;
  const int fd = ConnectDriver(d.path);
  EXPECT_EQ(CallDriver(fd, ps::kStop), 0);
  EXPECT_EQ(d.Join(), ServeEnd::kStopRequest);
  close(fd);
}

TEST(Server, OfflineFinishesWhenThePlayerHasGone) {
  ServeOptions options;
  options.offline = true;
  options.finish_grace = std::chrono::milliseconds(100);
  RunningDriver d(options);
  // Asking who is there does not make a player.
  const int asker = ConnectDriver(d.path);
  ASSERT_TRUE(SendBytes(asker, FrameBytes(ps::kIdentify, {})));
  ASSERT_TRUE(ReadBytes(asker, ps::kIdentityBytes));
  close(asker);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int player = ConnectDriver(d.path);
  EXPECT_EQ(CallDriver(player, 0), 1);
  close(player);
  EXPECT_EQ(d.Join(), ServeEnd::kFinished);
}

// A device that only counts: the tests read its counts from their own thread.
struct CountingOutput : RestingOutput {
  Driver* driver = nullptr;
  bool can_wake = true;
  std::atomic<int> rests{0};
  std::atomic<int> wakes{0};
  std::atomic<int> voice_at_wake{-1};  // the selected voice when it woke
  void Rest() override { ++rests; }
  bool Wake() override {
    voice_at_wake = driver->seq.current_voice;
    ++wakes;
    return can_wake;
  }
};

// Waits up to timeout_ms for count to reach want.
bool Reaches(const std::atomic<int>& count, int want, int timeout_ms) {
  for (int waited = 0; count < want && waited < timeout_ms; waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return count >= want;
}

ServeOptions Resting(CountingOutput& output) {
  ServeOptions options;
  options.output = &output;
  options.rest_after = std::chrono::milliseconds(200);
  return options;
}

TEST(ServerRest, OnlyWhenNobodyIsConnectedAndNothingIsLeftToPlay) {
  CountingOutput output;
  RunningDriver d(Resting(output));
  output.driver = &d.driver;
  // A program that stays connected, doing nothing, keeps the device open.
  const int quiet = ConnectDriver(d.path);
  ASSERT_EQ(CallDriver(quiet, 12, {1}), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(output.rests, 0);
  // So does a note still to be played once it has gone.
  EXPECT_EQ(CallDriver(quiet, 3, {1}), 1);
  EXPECT_EQ(CallDriver(quiet, 14, {0, 1, 1, 1, 1}), 1);
  close(quiet);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(output.rests, 0) << "a note waits to be played";
  const int flusher = ConnectDriver(d.path);
  ASSERT_EQ(CallDriver(flusher, 5), 1);
  close(flusher);
  EXPECT_TRUE(Reaches(output.rests, 1, 3000));

  // Asking who is there wakes nothing; the next call wakes the device before
  // it is carried out.
  const int next = ConnectDriver(d.path);
  ASSERT_TRUE(SendBytes(next, FrameBytes(ps::kIdentify, {})));
  ASSERT_TRUE(ReadBytes(next, ps::kIdentityBytes));
  EXPECT_EQ(output.wakes, 0);
  EXPECT_EQ(CallDriver(next, 12, {3}), 1);
  EXPECT_EQ(output.wakes, 1);
  EXPECT_EQ(output.voice_at_wake, 1) << "woken before the call selecting voice 3 was carried out";
  EXPECT_EQ(CallDriver(next, 12, {4}), 1);
  EXPECT_EQ(output.wakes, 1) << "woken once";
  close(next);
  EXPECT_TRUE(Reaches(output.rests, 2, 3000));
}

TEST(ServerRest, ADeviceThatCannotBeOpenedAgainEndsServing) {
  CountingOutput output;
  output.can_wake = false;
  RunningDriver d(Resting(output));
  output.driver = &d.driver;
  ASSERT_TRUE(Reaches(output.rests, 1, 3000));
  const int fd = ConnectDriver(d.path);
  EXPECT_FALSE(CallDriver(fd, 12, {2})) << "not carried out";
  EXPECT_EQ(d.Join(), ServeEnd::kError);
  close(fd);
}

TEST(ServerIdleEnd, ServesAConnectionAlreadyWaitingThenEnds) {
  TempDir dir;
  const std::string path = dir.path + "/sounddrv.sock";
  Driver driver;
  DriverInit(driver, DriverConfig{});
  ListenSocket socket;
  std::string error;
  ASSERT_TRUE(Listen(socket, path, &error)) << error;
  // The call is waiting before the driver looks: its time is up at once.
  const int early = ConnectDriver(path);
  ASSERT_TRUE(SendBytes(early, FrameBytes(ps::kIdentify, {})));
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  ServeOptions options;
  options.exit_when_idle = std::chrono::milliseconds(1);
  ServeEnd end = ServeEnd::kError;
  std::thread serving([&] { end = Serve(socket, driver, options, wake[0]); });
  EXPECT_TRUE(ReadBytes(early, ps::kIdentityBytes)) << "answered before the end";
  EXPECT_EQ(CallDriver(early, 12, {1}), 1);
  close(early);
  serving.join();
  EXPECT_EQ(end, ServeEnd::kIdle);
  CloseListenSocket(socket);
  close(wake[0]);
  close(wake[1]);
}

TEST(ListenSocket, RefusesARunningDriverReplacesAStaleOneLeavesOthersAlone) {
  RunningDriver d;
  ListenSocket second;
  std::string error;
  EXPECT_FALSE(Listen(second, d.path, &error));
  EXPECT_NE(error.find("already running"), std::string::npos) << error;

  TempDir dir;
  // A socket file nobody listens on is left over from a driver that died.
  const std::string stale = dir.path + "/stale.sock";
  {
    ListenSocket old;
    ASSERT_TRUE(Listen(old, stale, &error));
    close(old.fd);
  }
  ListenSocket fresh;
  EXPECT_TRUE(Listen(fresh, stale, &error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(stale.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  CloseListenSocket(fresh);
  EXPECT_NE(access(stale.c_str(), F_OK), 0) << "removed on close";

  const std::string file = dir.path + "/plain";
  close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  EXPECT_FALSE(Listen(fresh, file, &error));
  EXPECT_EQ(access(file.c_str(), F_OK), 0) << "not removed";
}

TEST(SocketDirectory, TheSharedFallbackMustBePrivate) {
  TempDir root;
  const std::string dir = root.path + "/sounddrv-1";
  const std::string path = dir + "/sounddrv.sock";
  std::string error;
  ASSERT_TRUE(PrepareSocketDirectory(path, dir, &error)) << error;
  struct stat st {};
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(PrepareSocketDirectory(path, dir, &error)) << "ours already";

  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  EXPECT_FALSE(PrepareSocketDirectory(path, dir, &error)) << "open to others";

  const std::string target = root.path + "/elsewhere";
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  const std::string link = root.path + "/sounddrv-2";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_FALSE(PrepareSocketDirectory(link + "/sounddrv.sock", link, &error)) << "a symbolic link";

  // A path elsewhere (the user's own choice) is not examined.
  EXPECT_TRUE(PrepareSocketDirectory(root.path + "/x/sounddrv.sock", dir, &error));
}

}  // namespace
