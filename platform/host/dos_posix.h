#pragma once
// The DOS services on a real Linux system.

#include <map>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace platform::host {

// Maps a Linux errno onto the DOS error number that means the same to a user.
int DosErrorFromErrno(int err);

// The calls a test machine can make fail (PosixDos::Refused).
enum class DosCall {
  kOpen,
  kCreate,
  kClose,
  kSeek,
  kRead,
  kWrite,
  kFileSize,
  kFlush,
  kFindFirst,
  kDelete,
  kRename,
  kGetCurrentDir,
  kChangeDir,
  kRunChild,
  kLockFolder
};

class PosixDos : public Dos {
 public:
  ~PosixDos() override;
  int Open(const std::string& path, OpenMode mode, FileHandle* handle) override;
  int OpenFound(const std::string& path, OpenMode mode, FileHandle* handle) override;
  int Create(const std::string& path, FileHandle* handle) override;
  int Close(FileHandle handle) override;
  int Seek(FileHandle handle, uint32_t position) override;
  int Read(FileHandle handle, void* data, size_t count, size_t* got) override;
  int Write(FileHandle handle, const void* data, size_t count) override;
  int FileSize(FileHandle handle, uint32_t* size) override;
  int Flush(FileHandle handle) override;
  int FindFirst(const std::string& path, uint8_t attributes) override;
  int Delete(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int GetCurrentDir(std::string* path) override;
  int ChangeDir(const std::string& path) override;
  std::vector<std::string> Environment() override;
  std::string ProgramPath() override;
  int RunChild(const std::string& path) override;
  bool ChildEndsOnCapitalExit(const std::string& path) override;
  int LockFolder(const std::string& dir) override;
  int ShareFolderLock(const std::string& dir) override;
  void ReleaseSharedLock(const std::string& dir) override;
  DosFailure LastFailure() const override { return failure_; }
  void ForgetFailure() override { failure_ = {}; }

  // The path that names an existing file: path itself, or a name in the same
  // directory that differs only in letter case. Empty when there is neither.
  static std::string ResolveCase(const std::string& path);

 protected:
  // Where a test machine makes a call fail with a DOS error number before it
  // reaches the file system; 0 lets it through.
  virtual int Refused(DosCall) { return 0; }

 private:
  // Notes what failed and returns the DOS error number for err.
  int Failed(const char* operation, const std::string& path, int err);
  int OpenWith(const std::string& path, OpenMode mode, bool found, FileHandle* handle);
  // Keeps an open file's descriptor as a handle.
  int Opened(int fd, const std::string& name, FileHandle* handle);
  std::string NameOf(FileHandle handle) const;
  // Closes the folder's descriptor and tells why flock refused: another
  // program's hold (kLockViolation), or a folder that cannot be locked.
  int LockRefused(int fd, const std::string& path, int err);

  DosFailure failure_;
  std::map<FileHandle, std::string> names_;  // of the files open
  std::vector<int> folder_locks_;            // descriptors that hold a lock
  std::map<std::string, int> shared_locks_;  // folder -> descriptor holding a shared lock
};

}  // namespace platform::host
