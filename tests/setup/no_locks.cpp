// Preloaded into a program, this stands in for a file system that has no
// locks (an NFS mount without its lock service): every flock fails.

#include <cerrno>

extern "C" int flock(int /*fd*/, int /*operation*/) {
  errno = ENOLCK;
  return -1;
}
