/*
 * Opens and reads files that programs find by name, and reports each refusal as a FoundFileFault
 * that Reason turns into words. OpenRegularFile is the common gate: it accepts only regular files
 * and opens without blocking, so a FIFO or device cannot hang the call. ReadFoundFile reads such a
 * file whole, up to a size limit. ReadNamedFile opens anything but a folder and reads it in
 * chunks, so a pipe or device can be read as well, still within the limit.
 */
#include "platform/host/found_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/path_names.h"

namespace platform::host {

namespace {

FoundFileFault FaultOfType(mode_t mode) {
  if (S_ISREG(mode)) return FoundFileFault::kNone;
  return S_ISDIR(mode) ? FoundFileFault::kFolder : FoundFileFault::kNotRegular;
}

FoundFile Failed(FoundFileFault fault, int err = 0) {
  FoundFile result;
  result.fault = fault;
  result.err = err;
  return result;
}

FoundFile FailedOpen(int err) {
  // ENOTDIR also counts as missing: a part of the path is a file, so nothing can exist below it.
  if (err == ENOENT || err == ENOTDIR) return Failed(FoundFileFault::kMissing, err);
  if (err == EISDIR) return Failed(FoundFileFault::kFolder, err);
  return Failed(FoundFileFault::kUnreadable, err);
}

}  // namespace

// Running out of memory while building the text gives an empty reason instead of throwing.
std::string FoundFile::Reason() const try {
  switch (fault) {
    case FoundFileFault::kNone:
      return {};
    case FoundFileFault::kMissing:
      return "not found";
    case FoundFileFault::kFolder:
      return "a folder";
    case FoundFileFault::kNotRegular:
      return "not a regular file";
    case FoundFileFault::kTooLarge:
      // For example, size 70000 with limit 65536 reads "too large (70000 bytes, at most 65536)".
      return "too large (" + std::to_string(size) + " bytes, at most " + std::to_string(limit) +
             ")";
    case FoundFileFault::kUnreadable:
      return std::string("cannot be read: ") + std::strerror(err);
  }
  return {};
} catch (const std::bad_alloc&) {
  return {};
}

int OpenRegularFile(const std::string& path, int flags, FoundFile* result) {
  *result = {};
  // Judged before opening as well as after: opening a device may itself act.
  struct stat st {};
  // A name that does not exist yet passes, so O_CREAT can make it; other stat errors are left for
  // open to report.
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *result = Failed(FaultOfType(st.st_mode));
    return -1;
  }
  // O_NONBLOCK keeps a FIFO with no writer from blocking the open, and O_NOCTTY keeps a terminal
  // from becoming the controlling one. The 0666 mode applies only when the file is created,
  // reduced by the umask.
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    *result = FailedOpen(errno);
    return -1;
  }
  // Checked again on the descriptor, since the name could have changed between stat and open.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *result = fstat(fd, &st) != 0 ? Failed(FoundFileFault::kUnreadable, errno)
                                  : Failed(FaultOfType(st.st_mode));
    close(fd);
    return -1;
  }
  const int status = fcntl(fd, F_GETFL);
  // Blocking mode is restored, so later reads and writes on the file behave normally.
  if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

FoundFile ReadFoundFile(const std::string& path, size_t limit, std::vector<uint8_t>* bytes) {
  bytes->clear();
  FoundFile result;
  const int fd = OpenRegularFile(path, O_RDONLY, &result);
  if (fd < 0) return result;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    result = Failed(FoundFileFault::kUnreadable, errno);
  } else if (static_cast<uint64_t>(st.st_size) > limit) {
    result = Failed(FoundFileFault::kTooLarge);
    result.size = static_cast<uint64_t>(st.st_size);
    result.limit = limit;
  } else {
    try {
      bytes->resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
      result = Failed(FoundFileFault::kUnreadable, ENOMEM);
    }
    size_t got = 0;
    // Stops on an error or at end of file; a file that became shorter leaves got below the size.
    while (result.Serves() && got < bytes->size()) {
      const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) result = Failed(FoundFileFault::kUnreadable, errno);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // A file that shrank while it was read is taken as far as it came.
    bytes->resize(result.Serves() ? got : 0);
  }
  close(fd);
  return result;
}

FoundFile ReadNamedFile(const std::string& path, size_t limit, std::vector<uint8_t>* bytes) {
  bytes->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FailedOpen(errno);
  FoundFile result;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    result = Failed(FoundFileFault::kUnreadable, errno);
  } else if (S_ISDIR(st.st_mode)) {
    result = Failed(FoundFileFault::kFolder, EISDIR);
  } else if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > limit) {
    result = Failed(FoundFileFault::kTooLarge);
    result.size = static_cast<uint64_t>(st.st_size);
  }
  try {
    uint8_t chunk[1 << 16];
    while (result.Serves()) {
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) result = Failed(FoundFileFault::kUnreadable, errno);
      if (n <= 0) break;
      // Checked before appending, so bytes never grows past limit. With limit 100000, 65536 bytes
      // already read and another 65536 arriving, the read fails with size 131072.
      if (bytes->size() + static_cast<size_t>(n) > limit) {
        result = Failed(FoundFileFault::kTooLarge);
        result.size = bytes->size() + static_cast<size_t>(n);
        break;
      }
      bytes->insert(bytes->end(), chunk, chunk + n);
    }
  } catch (const std::bad_alloc&) {
    result = Failed(FoundFileFault::kUnreadable, ENOMEM);
  }
  // limit is filled in here once, for both too-large paths.
  if (result.fault == FoundFileFault::kTooLarge) result.limit = limit;
  // When the result does not serve, bytes are cleared, so no partial data is ever returned.
  if (!result.Serves()) bytes->clear();
  close(fd);
  return result;
}

}  // namespace platform::host
