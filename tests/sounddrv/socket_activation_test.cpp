// The driver takes over the socket a service manager hands it only when it is
// meant for this process and is one listening Unix stream socket; the
// variables never reach a child.
#include "sounddrv/resident/socket_activation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "client.h"

namespace {

using sounddrv::Activation;
using sounddrv::ListenSocket;
using sounddrv::TakeActivatedSocket;
using sounddrv_test::TempDir;

// Sets the three variables a service manager passes to an activated process, naming pid as the
// process they are meant for; by default that is this one.
void HandOver(int count, pid_t pid = getpid()) {
  setenv("LISTEN_PID", std::to_string(pid).c_str(), 1);
  setenv("LISTEN_FDS", std::to_string(count).c_str(), 1);
  setenv("LISTEN_FDNAMES", "fb-sounddrv.socket", 1);
}

// True when none of the three variables remain, as the tests expect after every hand-over they
// make.
bool VariablesGone() {
  return std::getenv("LISTEN_PID") == nullptr && std::getenv("LISTEN_FDS") == nullptr &&
         std::getenv("LISTEN_FDNAMES") == nullptr;
}

// A Unix socket of `type` bound at path; listening when asked.
int UnixSocket(int type, const std::string& path, bool listening) {
  // The caller passes SOCK_STREAM or SOCK_DGRAM. Only listening stream sockets are meant to be
  // accepted.
  const int fd = socket(AF_UNIX, type, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address is value-initialised and at most size minus one bytes are copied, so sun_path
  // stays terminated; longer paths are cut short.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  if (listening) EXPECT_EQ(listen(fd, 4), 0);
  return fd;
}

TEST(SocketActivation, NothingHandedOverLeavesTheDriverToListenItself) {
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  ListenSocket s;
  std::string error;
  // With LISTEN_PID and LISTEN_FDS unset, nothing is taken and s keeps its -1.
  EXPECT_EQ(TakeActivatedSocket(s, &error, 1000), Activation::kNone);
  EXPECT_EQ(s.fd, -1);
}

TEST(SocketActivation, SocketsMeantForAnotherProcessAreNotTaken) {
  TempDir dir;
  const int fd = UnixSocket(SOCK_STREAM, dir.path + "/s", true);
  // getppid names another process, so the pid check fails even though the socket itself would be
  // accepted; the variables are still cleared.
  HandOver(1, getppid());
  ListenSocket s;
  std::string error;
  EXPECT_EQ(TakeActivatedSocket(s, &error, fd), Activation::kNone);
  EXPECT_EQ(s.fd, -1);
  EXPECT_TRUE(VariablesGone());
  close(fd);
}

TEST(SocketActivation, AListeningUnixStreamSocketIsTakenWithItsPath) {
  TempDir dir;
  const std::string path = dir.path + "/sounddrv.sock";
  const int fd = UnixSocket(SOCK_STREAM, path, true);
  HandOver(1);
  ListenSocket s;
  std::string error;
  ASSERT_EQ(TakeActivatedSocket(s, &error, fd), Activation::kTaken) << error;
  EXPECT_EQ(s.fd, fd);
  EXPECT_EQ(s.path, path);
  EXPECT_TRUE(VariablesGone());
  // The taken descriptor is marked close-on-exec, so it does not reach a child either.
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  // The socket file belongs to the service manager: closing leaves it.
  sounddrv::CloseListenSocket(s);
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
}

TEST(SocketActivation, AnythingElseHandedOverIsAnError) {
  TempDir dir;
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  struct Case {
    const char* what;
    int count;
    std::function<int()> make;
  };
  // Each case breaks exactly one condition: not a socket, not a stream, not listening, not a Unix
  // socket, or a count other than one.
  const Case cases[] = {
      {"a pipe", 1, [&] { return pipe_fds[0]; }},
      {"a datagram socket", 1, [&] { return UnixSocket(SOCK_DGRAM, dir.path + "/d", false); }},
      {"a stream socket not listening", 1,
       [&] { return UnixSocket(SOCK_STREAM, dir.path + "/n", false); }},
      {"an internet socket", 1, [] { return socket(AF_INET, SOCK_STREAM, 0); }},
      {"two sockets", 2, [&] { return UnixSocket(SOCK_STREAM, dir.path + "/t", true); }},
  };
  for (const Case& c : cases) {
    // A fresh descriptor is made before HandOver in each pass, and each pass closes its own. The
    // pipe's read end is closed in its pass, and the write end after the loop.
    const int fd = c.make();
    HandOver(c.count);
    ListenSocket s;
    std::string error;
    EXPECT_EQ(TakeActivatedSocket(s, &error, fd), Activation::kError) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(s.fd, -1) << c.what;
    // Even on error the variables are cleared.
    EXPECT_TRUE(VariablesGone()) << c.what;
    close(fd);
  }
  close(pipe_fds[1]);
}

}  // namespace
