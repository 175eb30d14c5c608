#include "platform/host/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host/link_target.h"
#include "platform/path_names.h"

namespace platform::host {

namespace {

constexpr int kNameAttempts = 100;

std::string Reason(int err) {
  return std::strerror(err);
}

// Six letters and digits that no other run is likely to pick.
std::string RandomTag() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Exclusive creation keeps a guessable name safe; it only costs retries.
    static unsigned counter = 0;
    const unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> i * 5);
  }
  std::string tag;
  for (unsigned char b : bytes) tag += kAlphabet[b % (sizeof kAlphabet - 1)];
  return tag;
}

// Some file systems cannot sync a folder or a special file; that is no failure.
bool SyncFailed(int fd) {
  return fsync(fd) != 0 && errno != EINVAL && errno != EROFS;
}

// The new file takes the place of `old`: its owner and group where this user
// may give them, else the group bits fall to what everyone has, since the
// file now belongs to another group; then the permission bits. Setuid,
// setgid and sticky bits are not carried over to new contents.
bool Inherit(int fd, const struct stat& old) {
  mode_t mode = old.st_mode & 0777;
  struct stat now {};
  if (fstat(fd, &now) != 0) return false;
  if (now.st_gid != old.st_gid || now.st_uid != old.st_uid) {
    const bool kept =
        fchown(fd, old.st_uid, old.st_gid) == 0 ||
        (now.st_gid != old.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0);
    if (!kept && now.st_gid != old.st_gid) mode = (mode & ~mode_t{070}) | ((mode & 07) << 3);
  }
  return fchmod(fd, mode) == 0;
}

}  // namespace

ReplacementFile::~ReplacementFile() {
  Discard();
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept {
  *this = std::move(other);
}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    temp_path_ = std::move(other.temp_path_);
    fd_ = std::exchange(other.fd_, -1);
    stream_ = std::exchange(other.stream_, nullptr);
    temp_exists_ = std::exchange(other.temp_exists_, false);
    replacing_ = other.replacing_;
    old_ = other.old_;
    in_place_ = other.in_place_;
    reason_ = std::move(other.reason_);
  }
  return *this;
}

bool ReplacementFile::Fail(std::string* error, const std::string& what, int err) {
  reason_ = Reason(err);
  *error = what + ": " + reason_;
  return false;
}

bool ReplacementFile::Begin(const std::string& target, std::string_view suffix, std::string* error,
                            LinkAtTarget link) {
  Discard();
  in_place_ = false;
  target_ = target;
  if (link == LinkAtTarget::kFollow) {
    int err = 0;
    target_ = LinkTarget(target, &err);
    if (target_.empty()) {
      return Fail(error, "cannot follow " + target, err);
    }
  }
  const bool there = stat(target_.c_str(), &old_) == 0;
  if (there && !S_ISREG(old_.st_mode)) {
    reason_ = S_ISDIR(old_.st_mode) ? Reason(EISDIR) : "Not a regular file";
    *error = target + (S_ISDIR(old_.st_mode) ? " is a directory" : " is not a regular file") +
             ": give the name of a file to write";
    return false;
  }
  // A link that gives way is not the file it named: the new file owes that
  // file neither its owner nor its mode.
  struct stat at {};
  const bool link_gives_way = lstat(target_.c_str(), &at) == 0 && S_ISLNK(at.st_mode);
  replacing_ = there && !link_gives_way;
  const std::string first = target_ + std::string(suffix);
  std::string name = first;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temp_path_ = name;
      temp_exists_ = true;
      if (replacing_ && !Inherit(fd_, old_)) {
        const int err = errno;
        Discard();
        return Fail(error, "cannot give " + name + " the mode of " + target_, err);
      }
      return true;
    }
    if (errno != EEXIST) return Fail(error, "cannot create " + name, errno);
    // Whatever has the name (a file left by an earlier run, a link) is not ours.
    name = target_ + "." + RandomTag() + std::string(suffix);
  }
  return Fail(error, "cannot create " + first, EEXIST);
}

bool ReplacementFile::Write(std::string_view bytes, std::string* error) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(error, "cannot write " + temp_path_, n < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::FILE* ReplacementFile::Stream() {
  if (stream_ == nullptr && fd_ >= 0) stream_ = fdopen(fd_, "wb");
  return stream_;
}

bool ReplacementFile::CloseFile() {
  bool ok = true;
  if (stream_ != nullptr) {
    ok = std::fclose(stream_) == 0;  // closes fd_ too
  } else if (fd_ >= 0) {
    ok = close(fd_) == 0 || errno == EINTR;
  }
  stream_ = nullptr;
  fd_ = -1;
  return ok;
}

bool ReplacementFile::Commit(std::string* error) {
  if (fd_ < 0) {
    reason_ = "no file is open";
    *error = "cannot write " + target_ + ": " + reason_;
    return false;
  }
  // A stream whose write failed holds less than its writer gave it, whether
  // or not the writer looked.
  if (stream_ != nullptr && std::ferror(stream_) != 0) {
    reason_ = "a write to it failed";
    *error = "cannot write " + temp_path_ + ": " + reason_;
    CloseFile();
    return false;
  }
  bool ok = stream_ == nullptr || std::fflush(stream_) == 0;
  ok = ok && !SyncFailed(fd_);
  const int err = errno;
  const bool closed = CloseFile();
  if (!ok || !closed) return Fail(error, "cannot write " + temp_path_, ok ? errno : err);
  if (std::rename(temp_path_.c_str(), target_.c_str()) != 0) {
    return Fail(error, "cannot replace " + target_, errno);
  }
  temp_exists_ = false;
  in_place_ = true;
  const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ok = !SyncFailed(folder);
    const int sync_err = errno;
    close(folder);
    if (!ok) {
      reason_ = Reason(sync_err);
      *error = "cannot sync the folder of " + target_ + " (" + reason_ +
               "): the new file is in place but may not be on disk yet";
      return false;
    }
  }
  return true;
}

void ReplacementFile::Keep() {
  CloseFile();
  temp_exists_ = false;
}

void ReplacementFile::Discard() {
  CloseFile();
  if (temp_exists_) unlink(temp_path_.c_str());
  temp_exists_ = false;
}

bool ReplaceFileWith(const std::string& path, std::string_view bytes, std::string_view suffix,
                     std::string* error, LinkAtTarget link) {
  ReplacementFile out;
  return out.Begin(path, suffix, error, link) && out.Write(bytes, error) && out.Commit(error);
}

}  // namespace platform::host
