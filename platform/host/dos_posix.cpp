/*
 * Implements the DOS services with POSIX calls. A file handle is the Linux descriptor itself, and
 * names_ keeps the path each one was opened under so that failures can name the file. Every call
 * that can be refused asks Refused first, a hook that a test machine overrides. File-system errors
 * go through Failed, which records a DosFailure for LastFailure and maps errno to a DOS number.
 * Names are resolved case-insensitively before opening, creating, deleting or renaming. Folder
 * locks are flocks on the folder's own descriptor, held until they are released or the object is
 * destroyed.
 */
#include "platform/host/dos_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/case_names.h"
#include "platform/host/found_file.h"
#include "platform/host/shell_exit_word.h"
#include "platform/path_names.h"

// The C runtime's list of the process's variables, which Environment copies in order.
extern char** environ;

namespace platform::host {

// Our mapping of Linux errors onto the DOS numbers the programs know. Where DOS
// has no close equivalent the number is 1 ("invalid function"), which the
// disk-error dialog shows on its generic line.
int DosErrorFromErrno(int err) {
  // For example ENOENT gives kFileNotFound, while ENOTDIR (a part of the path is a file) gives
  // kPathNotFound.
  switch (err) {
    case 0:
      return dos_error::kOk;
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case EEXIST:
      return dos_error::kAccessDenied;
    case EBADF:
      return dos_error::kInvalidHandle;
    case ENODEV:
      return dos_error::kInvalidDrive;
    case EXDEV:
      return 17;  // not the same device
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return dos_error::kWriteError;
    case EROFS:
      return dos_error::kWriteProtected;
    case ENXIO:
    case ENOMEDIUM:
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN:
      return dos_error::kDriveNotReady;
    case EMEDIUMTYPE:
      return dos_error::kUnknownMedia;
    case ESPIPE:
    case EOVERFLOW:
      return dos_error::kSeekError;
    case EIO:
      return dos_error::kHardwareFailure;
    case ENOEXEC:
      return 11;  // invalid format
    case ENOMEM:
      return 8;  // not enough memory
    default:
      return 1;
  }
}

PosixDos::~PosixDos() {
  // Closing a lock's descriptor is what releases its flock.
  for (int fd : folder_locks_) close(fd);
  for (const auto& [folder, fd] : shared_locks_) close(fd);
}

int PosixDos::Failed(const char* operation, const std::string& path, int err) {
  // The fourth field is true only for EISDIR, that is, when the path named a folder.
  failure_ = {operation, path, std::strerror(err), err == EISDIR};
  return DosErrorFromErrno(err);
}

std::string PosixDos::NameOf(FileHandle handle) const {
  const auto it = names_.find(handle);
  // An unknown handle gives an empty name rather than failing, so the failure report still goes
  // through.
  return it == names_.end() ? std::string() : it->second;
}

std::string PosixDos::ResolveCase(const std::string& path) {
  return platform::host::ResolveCase(path);
}

namespace {

int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return O_RDONLY;
    case OpenMode::kWrite:
      return O_WRONLY;
    case OpenMode::kReadWrite:
      return O_RDWR;
  }
  // Reached only for a value outside the three modes.
  return O_RDONLY;
}

}  // namespace

int PosixDos::Opened(int fd, const std::string& name, FileHandle* handle) {
  *handle = fd;
  // A descriptor number that is reused after a close simply overwrites its old name.
  names_[fd] = name;
  return dos_error::kOk;
}

// found selects the stricter path used for files a program looks up: only regular files are
// opened, checked both before and after the open. Otherwise anything except a folder opens.
int PosixDos::OpenWith(const std::string& path, OpenMode mode, bool found, FileHandle* handle) {
  *handle = kNoHandle;
  // Runs before anything touches the disk, so a refused call leaves failure_ unchanged and the
  // handle at kNoHandle.
  if (const int refused = Refused(DosCall::kOpen)) return refused;
  const std::string resolved = ResolveCase(path);
  // A name found in no case is still tried as given, so open reports the real errno, such as
  // ENOENT.
  const std::string& name = resolved.empty() ? path : resolved;
  if (found) {
    FoundFile why;
    const int fd = OpenRegularFile(name, OpenFlags(mode), &why);
    if (fd >= 0) return Opened(fd, name, handle);
    if (why.fault == FoundFileFault::kFolder) return Failed("open", name, EISDIR);
    if (why.fault != FoundFileFault::kNotRegular) return Failed("open", name, why.err);
    // Devices, pipes and the like are refused without an errno. The text comes from
    // FoundFile::Reason, for example "not a regular file".
    failure_ = {"open", name, why.Reason(), false, true};
    return dos_error::kAccessDenied;
  }
  const int fd = open(name.c_str(), OpenFlags(mode) | O_CLOEXEC);
  if (fd < 0) return Failed("open", name, errno);
  struct stat st {};
  // open succeeds on a directory with O_RDONLY, so the type is checked afterwards and the
  // descriptor closed again.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return Failed("open", name, EISDIR);
  }
  return Opened(fd, name, handle);
}

int PosixDos::Open(const std::string& path, OpenMode mode, FileHandle* handle) {
  return OpenWith(path, mode, false, handle);
}

int PosixDos::OpenFound(const std::string& path, OpenMode mode, FileHandle* handle) {
  return OpenWith(path, mode, true, handle);
}

int PosixDos::Create(const std::string& path, FileHandle* handle) {
  *handle = kNoHandle;
  if (const int refused = Refused(DosCall::kCreate)) return refused;
  // Replace the file that is there, also when it was copied under another case.
  const std::string resolved = ResolveCase(path);
  const std::string& name = resolved.empty() ? path : resolved;
  FoundFile why;
  // O_TRUNC empties an existing file; OpenRegularFile turns away a device or folder before open
  // could act on it.
  const int fd = OpenRegularFile(name, O_RDWR | O_CREAT | O_TRUNC, &why);
  if (fd >= 0) return Opened(fd, name, handle);
  if (why.fault == FoundFileFault::kFolder) return Failed("create", name, EISDIR);
  if (why.fault != FoundFileFault::kNotRegular) return Failed("create", name, why.err);
  failure_ = {"create", name, why.Reason(), false, true};
  return dos_error::kAccessDenied;
}

int PosixDos::Close(FileHandle handle) {
  if (const int refused = Refused(DosCall::kClose)) return refused;
  // A negative handle is never a descriptor, so it is refused without a system call.
  if (handle < 0) return dos_error::kInvalidHandle;
  const std::string name = NameOf(handle);
  // The name is dropped before close, so even a failed close forgets the handle.
  names_.erase(handle);
  // On Linux the descriptor is released even when close reports EINTR, so that case counts as
  // closed.
  if (close(handle) != 0 && errno != EINTR) return Failed("close", name, errno);
  return dos_error::kOk;
}

int PosixDos::Seek(FileHandle handle, uint32_t position) {
  if (const int refused = Refused(DosCall::kSeek)) return refused;
  // Only absolute positions are supported; a 32-bit DOS offset always fits in off_t.
  if (lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0) {
    return Failed("seek", NameOf(handle), errno);
  }
  return dos_error::kOk;
}

int PosixDos::Read(FileHandle handle, void* data, size_t count, size_t* got) {
  *got = 0;
  if (const int refused = Refused(DosCall::kRead)) return refused;
  auto* bytes = static_cast<uint8_t*>(data);
  // read may return fewer bytes than asked, hence the loop. End of file stops early with kOk and a
  // short *got: asking for 100 bytes when 60 remain gives 60.
  while (*got < count) {
    const ssize_t n = read(handle, bytes + *got, count - *got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int dos = Failed("read", NameOf(handle), errno);
      // EIO becomes the DOS read fault rather than the general hardware failure.
      return errno == EIO ? dos_error::kReadError : dos;
    }
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return dos_error::kOk;
}

int PosixDos::Write(FileHandle handle, const void* data, size_t count) {
  if (const int refused = Refused(DosCall::kWrite)) return refused;
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = write(handle, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int dos = Failed("write", NameOf(handle), errno);
      return errno == EIO ? dos_error::kWriteError : dos;
    }
    // A write that moves no bytes would loop forever, so it is reported as a full disk.
    if (n == 0) return Failed("write", NameOf(handle), ENOSPC);
    done += static_cast<size_t>(n);
  }
  return dos_error::kOk;
}

int PosixDos::FileSize(FileHandle handle, uint32_t* size) {
  *size = 0;
  if (const int refused = Refused(DosCall::kFileSize)) return refused;
  struct stat st {};
  if (fstat(handle, &st) != 0) return Failed("read", NameOf(handle), errno);
  // DOS sizes are 32-bit, so a file of 4 GiB or more fails with a seek error and is noted as too
  // large.
  if (st.st_size > static_cast<off_t>(UINT32_MAX)) {
    Failed("read", NameOf(handle), EFBIG);
    return dos_error::kSeekError;
  }
  *size = static_cast<uint32_t>(st.st_size);
  return dos_error::kOk;
}

int PosixDos::Flush(FileHandle handle) {
  if (const int refused = Refused(DosCall::kFlush)) return refused;
  // EINVAL and EROFS mean the descriptor cannot be synced at all (for example a pipe), so they
  // count as success.
  if (fsync(handle) != 0 && errno != EINVAL && errno != EROFS) {
    return Failed("write", NameOf(handle), errno);
  }
  return dos_error::kOk;
}

int PosixDos::FindFirst(const std::string& path, uint8_t attributes) {
  if (const int refused = Refused(DosCall::kFindFirst)) return refused;
  // The DOS directory attribute: without it, folders never satisfy a search.
  constexpr uint8_t kDirectoryBit = 0x10;
  const std::string dir = FolderOf(path);
  const std::string base = BaseName(path);
  struct stat dst {};
  // A folder that is missing or is a file gives kPathNotFound, the DOS answer for a bad path.
  if (stat(dir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) return dos_error::kPathNotFound;
  // A plain name that exists as written needs no look through the folder.
  if (!base.empty() && base != "." && base != ".." &&
      base.find_first_of("*?[\\") == std::string::npos) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && (!S_ISDIR(st.st_mode) || (attributes & kDirectoryBit))) {
      return dos_error::kOk;
    }
  }
  // Only existence is reported: the first sorted entry that is not an excluded folder ends the
  // search.
  for (const std::string& found : PathsMatching(path)) {
    struct stat st {};
    if (stat(found.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode) && (attributes & kDirectoryBit) == 0) continue;
    return dos_error::kOk;
  }
  return dos_error::kFileNotFound;
}

int PosixDos::Delete(const std::string& path) {
  if (const int refused = Refused(DosCall::kDelete)) return refused;
  const std::string resolved = ResolveCase(path);
  // A name found in no case gives kFileNotFound without recording a failure.
  if (resolved.empty()) return dos_error::kFileNotFound;
  if (unlink(resolved.c_str()) != 0) return Failed("delete", resolved, errno);
  return dos_error::kOk;
}

int PosixDos::Rename(const std::string& from, const std::string& to) {
  if (const int refused = Refused(DosCall::kRename)) return refused;
  const std::string resolved = ResolveCase(from);
  if (resolved.empty()) return dos_error::kFileNotFound;
  // The target is resolved too, so renaming replaces an existing file whose name differs in case
  // instead of adding a second file.
  const std::string target = ResolveCase(to);
  const std::string& destination = target.empty() ? to : target;
  if (rename(resolved.c_str(), destination.c_str()) != 0) {
    // A failure is reported against the destination path.
    return Failed("replace", destination, errno);
  }
  return dos_error::kOk;
}

int PosixDos::GetCurrentDir(std::string* path) {
  if (const int refused = Refused(DosCall::kGetCurrentDir)) return refused;
  path->clear();
  std::vector<char> buf(PATH_MAX);
  // getcwd fails with ERANGE when the buffer is too short; the buffer then doubles from PATH_MAX
  // until the path fits.
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return DosErrorFromErrno(errno);
    buf.resize(buf.size() * 2);
  }
  *path = buf.data();
  return dos_error::kOk;
}

int PosixDos::ChangeDir(const std::string& path) {
  if (const int refused = Refused(DosCall::kChangeDir)) return refused;
  if (chdir(path.c_str()) != 0) {
    // A missing folder is a path error to DOS, not the "file not found" that the general mapping
    // would give.
    return errno == ENOENT ? dos_error::kPathNotFound : DosErrorFromErrno(errno);
  }
  return dos_error::kOk;
}

std::vector<std::string> PosixDos::Environment() {
  std::vector<std::string> env;
  bool has_comspec = false;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    env.emplace_back(*e);
    if (env.back().rfind("COMSPEC=", 0) == 0) has_comspec = true;
  }
  // DOS always had a command interpreter named; here it is the user's shell.
  if (!has_comspec) {
    const char* shell = std::getenv("SHELL");
    // An empty SHELL counts as unset and falls back to /bin/sh.
    env.push_back(std::string("COMSPEC=") + (shell != nullptr && *shell ? shell : "/bin/sh"));
  }
  return env;
}

bool PosixDos::ChildEndsOnCapitalExit(const std::string& path) {
  return host::ShellLearnsExitWord(path);
}

std::string PosixDos::ProgramPath() {
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    // readlink neither terminates the string nor reports truncation, so a result that fills the
    // buffer may be cut short; the buffer grows and the read is retried.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

int PosixDos::RunChild(const std::string& path) {
  if (path.empty()) return dos_error::kFileNotFound;
  std::vector<std::string> env = Environment();
  // Built before envp because it receives env by pointer, and envp points into env's strings.
  const host::ExitWord exit_word(path, &env);
  std::vector<char*> envp;
  for (const auto& s : env) envp.push_back(const_cast<char*>(s.c_str()));
  envp.push_back(nullptr);
  // The child gets no arguments beyond its own path as argv[0].
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};

  // Like system(): while the child owns the terminal, its Ctrl-C is not ours.
  struct sigaction ignore {
  }, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  // The exec error comes back through a pipe that closes on a successful exec.
  int report[2];
  // Without a pipe the child still runs; an exec failure then cannot be told apart from the
  // child's own exit.
  if (pipe2(report, O_CLOEXEC) != 0) report[0] = report[1] = -1;
  const pid_t pid = fork();
  if (pid == 0) {
    // The child restores the default actions, so that Ctrl-C can stop it.
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    execve(path.c_str(), argv, envp.data());
    const int err = errno;
    // Only the errno travels back; 127 is the shell's usual code for a command that could not be
    // run.
    if (report[1] >= 0) (void)!write(report[1], &err, sizeof err);
    _exit(127);
  }
  int result = dos_error::kOk;
  // The parent closes its write end, so the read below sees end of file once the child has exec'd
  // or exited.
  if (report[1] >= 0) close(report[1]);
  if (pid < 0) {
    result = DosErrorFromErrno(errno);
  } else {
    int err = 0;
    if (report[0] >= 0) {
      ssize_t n;
      do {
        n = read(report[0], &err, sizeof err);
      } while (n < 0 && errno == EINTR);
      // A whole int means exec failed, for example ENOENT gives kFileNotFound; zero bytes mean
      // exec succeeded. The child's exit status is collected but does not change the result.
      if (n == static_cast<ssize_t>(sizeof err)) result = DosErrorFromErrno(err);
    }
    int status = 0;
    // The child is reaped before the signals are restored, so Ctrl-C stays ignored for as long as
    // it runs.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (report[0] >= 0) close(report[0]);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}

namespace {

// A reader holds the lock shared for the moment it takes to read the files:
// a program that wants it for itself waits that long before it gives up.
constexpr int kLockAttempts = 25;
// With 25 attempts 10 ms apart, a contended lock is tried for about 240 ms before giving up.
constexpr useconds_t kLockRetryMicroseconds = 10000;

}  // namespace

int PosixDos::LockRefused(int fd, const std::string& path, int err) {
  close(fd);
  // flock answers EWOULDBLOCK when another holder conflicts; any other error means a real failure.
  if (err != EWOULDBLOCK) return Failed("lock", path, err);
  failure_ = {"lock", path, "another program holds it"};
  return dos_error::kLockViolation;
}

int PosixDos::LockFolder(const std::string& dir) {
  if (const int refused = Refused(DosCall::kLockFolder)) return refused;
  // An empty folder means the current one.
  const std::string path = dir.empty() ? "." : dir;
  // The folder itself carries the lock, so that no lock file is ever made.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failed("lock", path, errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return Failed("lock", path, err);
  }
  for (int held : folder_locks_) {
    struct stat held_st {};
    // The same folder under another spelling is recognised by device and inode. Its held lock is
    // reused, because a second exclusive flock through a new descriptor would conflict with the
    // first.
    if (fstat(held, &held_st) == 0 && held_st.st_dev == st.st_dev && held_st.st_ino == st.st_ino) {
      close(fd);
      return dos_error::kOk;
    }
  }
  int locked = -1;
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    if (attempt > 0) usleep(kLockRetryMicroseconds);
    locked = flock(fd, LOCK_EX | LOCK_NB);
    // Only contention is retried; any other error stops at once.
    if (locked == 0 || errno != EWOULDBLOCK) break;
  }
  // errno still holds flock's error at this point.
  if (locked != 0) return LockRefused(fd, path, errno);
  // The descriptor stays open, since closing it would drop the lock.
  folder_locks_.push_back(fd);
  return dos_error::kOk;
}

int PosixDos::ShareFolderLock(const std::string& dir) {
  const std::string path = dir.empty() ? "." : dir;
  // Keyed by the path as given; a path already holding a shared lock counts as success.
  if (shared_locks_.contains(path)) return dos_error::kOk;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failed("lock", path, errno);
  // Not retried: a folder held exclusively is refused at once.
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) return LockRefused(fd, path, errno);
  shared_locks_[path] = fd;
  return dos_error::kOk;
}

void PosixDos::ReleaseSharedLock(const std::string& dir) {
  const auto it = shared_locks_.find(dir.empty() ? "." : dir);
  if (it == shared_locks_.end()) return;
  // Closing the descriptor releases the shared flock.
  close(it->second);
  shared_locks_.erase(it);
}

}  // namespace platform::host
