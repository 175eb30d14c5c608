#include "setup/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/dos_posix.h"

namespace config {

namespace {

std::string Why(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace

bool ReplaceFileWhole(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
  const std::string resolved = platform::PosixDos::ResolveCase(path);
  std::error_code ec;
  const std::filesystem::path target =
      std::filesystem::canonical(resolved.empty() ? path : resolved, ec);
  if (ec) {
    *error = "cannot find " + path + ": " + ec.message();
    return false;
  }
  struct stat old {};
  if (stat(target.c_str(), &old) != 0) {
    *error = Why("cannot read", target.string());
    return false;
  }
  // mkstemp creates the new file exclusively, with a name no one else holds.
  std::string temporary = target.string() + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = Why("cannot create a new file beside", target.string());
    return false;
  }
  bool ok = fchmod(fd, old.st_mode & 07777) == 0;
  if (ok) ok = WriteAll(fd, bytes);
  if (ok) ok = fsync(fd) == 0;
  if (!ok) *error = Why("cannot write", temporary);
  if (close(fd) != 0 && ok) {
    ok = false;
    *error = Why("cannot write", temporary);
  }
  if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    *error = Why("cannot replace", target.string());
  }
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  if (!SyncFolder(target.parent_path().string())) {
    *error = Why("cannot sync the folder of", target.string());
    return false;
  }
  return true;
}

}  // namespace config
