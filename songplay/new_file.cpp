/*
 * Writes a file so that it appears whole or not at all. Create makes a uniquely named temporary
 * file beside the target, the caller writes through Descriptor, and Commit syncs it, closes it and
 * renames it over the target, then syncs the folder. Abandon, which the destructor and every
 * failure also run, closes the descriptor and unlinks the temporary file, so an object that is
 * never committed leaves nothing behind.
 */
#include "songplay/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace songplay {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // A bare name lives in the current folder, and "/x" gives "/" because substr would give an empty
  // string.
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string SystemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

NewFile::~NewFile() {
  Abandon();
}

bool NewFile::Create(const std::string& path, std::string* error) {
  Abandon();
  path_ = path;
  struct stat st {};
  // A missing target passes. stat follows links, so a link to a file passes too, and the rename
  // later replaces the link itself.
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *error = path + (S_ISDIR(st.st_mode) ? " is a directory" : " is not a regular file") +
             ": give the name of a file to write";
    return false;
  }
  // mkostemp needs a writable, NUL-terminated template, so the path plus ".XXXXXX" is copied into
  // a buffer it can fill in.
  std::vector<char> name(path.begin(), path.end());
  for (char c : std::string(".XXXXXX")) name.push_back(c);
  name.push_back('\0');
  fd_ = mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) {
    *error = SystemError("cannot create a file beside " + path);
    return false;
  }
  temp_path_ = name.data();
  // mkostemp makes the file private: give it the mode any new file gets.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd_, 0666 & ~mask);
  return true;
}

bool NewFile::Commit(std::string* error) {
  if (fd_ < 0) return false;
  // Both sync and close run even if the first fails. fd_ is cleared before the check so Abandon
  // does not close it twice.
  const bool synced = fsync(fd_) == 0;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!synced || !closed || std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    *error = SystemError("cannot write " + path_);
    Abandon();
    return false;
  }
  // After the rename the temporary name no longer exists, so Abandon must not try to remove it.
  temp_path_.clear();
  const int folder = open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

void NewFile::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) unlink(temp_path_.c_str());
  temp_path_.clear();
}

bool WriteNewFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
  NewFile file;
  if (!file.Create(path, error)) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(file.Descriptor(), bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal is retried. A short write carries on from `done`.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = SystemError("cannot write " + path);
      // Returning here destroys `file`, whose destructor removes the temporary file.
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return file.Commit(error);
}

}  // namespace songplay
