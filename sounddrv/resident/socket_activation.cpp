#include "sounddrv/resident/socket_activation.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace sounddrv {

namespace {

// A whole positive decimal number, or -1.
long PositiveNumber(const char* text) {
  if (text == nullptr || *text == '\0') return -1;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value <= 0) return -1;
  return value;
}

int SocketOption(int fd, int option) {
  int value = -1;
  socklen_t len = sizeof value;
  if (getsockopt(fd, SOL_SOCKET, option, &value, &len) != 0) return -1;
  return value;
}

// The path the socket is bound to; empty for an unnamed or abstract socket.
std::string BoundPath(int fd) {
  sockaddr_un addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "";
  const size_t header = offsetof(sockaddr_un, sun_path);
  if (len <= header || addr.sun_path[0] == '\0') return "";
  return std::string(addr.sun_path, strnlen(addr.sun_path, len - header));
}

}  // namespace

Activation TakeActivatedSocket(ListenSocket& s, std::string* error, int first_fd) {
  const long pid = PositiveNumber(std::getenv("LISTEN_PID"));
  const long count = PositiveNumber(std::getenv("LISTEN_FDS"));
  const bool present = std::getenv("LISTEN_PID") != nullptr || std::getenv("LISTEN_FDS") != nullptr;
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  if (!present || pid != static_cast<long>(getpid())) return Activation::kNone;
  if (count != 1) {
    *error = "the service manager handed over " + std::string(count < 0 ? "no" : "several") +
             " sockets; the driver listens on exactly one";
    return Activation::kError;
  }
  const int fd = first_fd;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) || SocketOption(fd, SO_DOMAIN) != AF_UNIX ||
      SocketOption(fd, SO_TYPE) != SOCK_STREAM || SocketOption(fd, SO_ACCEPTCONN) != 1) {
    *error = "the socket handed over by the service manager is not a listening Unix stream socket";
    return Activation::kError;
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  s = ListenSocket{};
  s.fd = fd;
  s.path = BoundPath(fd);
  // device and inode stay 0: the socket file belongs to the service manager,
  // so CloseListenSocket leaves it in place for the next activation.
  return Activation::kTaken;
}

}  // namespace sounddrv
