// Preloaded into a program, this stands in for a disk that fails the last
// steps of replacing movie.cfg, as FB_FAILING_REPLACE says: "rename" fails
// the rename over it (a file system gone read-only), "folder-sync" fails the
// first sync of a folder, which comes after the rename.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool Asked(const char* what) {
  const char* value = std::getenv("FB_FAILING_REPLACE");
  return value != nullptr && std::strcmp(value, what) == 0;
}

bool EndsWith(const char* text, const char* end) {
  const size_t n = std::strlen(text), m = std::strlen(end);
  return n >= m && std::strcmp(text + n - m, end) == 0;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  if (Asked("rename") && EndsWith(to, "movie.cfg")) {
    errno = EROFS;
    return -1;
  }
  return static_cast<int>(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

extern "C" int fsync(int fd) {
  static bool failed_once = false;
  struct stat st {};
  if (!failed_once && Asked("folder-sync") && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    failed_once = true;
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}
