/*
 * Points stderr at /dev/null in the constructor and puts back the saved duplicate in the
 * destructor; stdio is flushed first each time so buffered text lands where it was meant.
 */
#include "platform/host/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace platform::host {

QuietStandardError::QuietStandardError(bool quiet) {
  if (!quiet) return;
  std::fflush(stderr);
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
  if (null_fd >= 0) close(null_fd);
}

QuietStandardError::~QuietStandardError() {
  if (saved_ < 0) return;
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
}

}  // namespace platform::host
