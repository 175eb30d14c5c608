#include "sounddrv/resident/running_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace sounddrv {

namespace {

// The lock file stays when the driver ends: removing it could part a later
// driver's lock from the name --stop opens.
std::string LockPath(const std::string& socket_path) {
  return socket_path + ".lock";
}

}  // namespace

int HoldRunningLock(const std::string& socket_path) {
  const int fd =
      open(LockPath(socket_path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool DriverRunsAt(const std::string& socket_path) {
  const int fd = open(LockPath(socket_path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // No lock file: no driver has run here. One that cannot be read tells
  // nothing, and asking the socket is the safe way on.
  if (fd < 0) return errno != ENOENT;
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

}  // namespace sounddrv
