#pragma once
// DOS services on Linux: files that report DOS error numbers, directories, the
// environment, the program's own path and running a child program.
//
// No path is cut to a DOS length. When a file to be opened is missing under its
// exact name, a name in the same directory differing only in letter case is used.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// DOS error numbers the programs know by name.
namespace dos_error {
constexpr int kOk = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kInvalidDrive = 15;
constexpr int kLockViolation = 33;  // another program holds the lock
constexpr int kReadError = 100;     // includes reading past the end of a file
constexpr int kWriteError = 101;    // reported to the user as a full disk
constexpr int kFileNotOpen = 103;
constexpr int kWriteProtected = 150;
constexpr int kDriveNotReady = 152;
constexpr int kCrcError = 154;
constexpr int kSeekError = 156;
constexpr int kUnknownMedia = 157;
constexpr int kSectorNotFound = 158;
constexpr int kWriteFault = 159;
constexpr int kReadFault = 160;
constexpr int kHardwareFailure = 162;
}  // namespace dos_error

// What the last failing call met, in words for the user.
struct DosFailure {
  std::string operation;  // "open", "create", "read", "write", ...
  std::string path;
  std::string reason;  // the system's own words
  // A folder where a file was wanted, which DOS reports as access denied.
  bool folder = false;
  // Neither a file nor a folder (a FIFO, a device) where OpenFound wanted a file.
  bool not_regular = false;
  bool Known() const { return !operation.empty(); }
};

using FileHandle = int;
constexpr FileHandle kNoHandle = -1;

enum class OpenMode { kRead, kWrite, kReadWrite };

class Dos {
 public:
  virtual ~Dos() = default;
  // Each returns a DOS error number, 0 on success.
  virtual int Open(const std::string& path, OpenMode mode, FileHandle* handle) = 0;
  // Open for a file the program looked for by itself rather than one the user
  // named: it never waits (on a FIFO, say) and opens only a regular file;
  // anything else fails with kAccessDenied and a LastFailure saying what it is.
  virtual int OpenFound(const std::string& path, OpenMode mode, FileHandle* handle) {
    return Open(path, mode, handle);
  }
  // Truncates. The programs create only files they name themselves, so a name
  // that holds anything but a regular file is refused as OpenFound refuses it.
  virtual int Create(const std::string& path, FileHandle* handle) = 0;
  virtual int Close(FileHandle handle) = 0;
  virtual int Seek(FileHandle handle, uint32_t position) = 0;
  // Reads up to count bytes; *got tells how many came (fewer at the end of the file).
  virtual int Read(FileHandle handle, void* data, size_t count, size_t* got) = 0;
  virtual int Write(FileHandle handle, const void* data, size_t count) = 0;
  virtual int FileSize(FileHandle handle, uint32_t* size) = 0;
  virtual int Flush(FileHandle handle) = 0;  // data reaches the disk
  // Find-first with a DOS attribute mask: 0 when a matching file exists.
  virtual int FindFirst(const std::string& path, uint8_t attributes) = 0;
  virtual int Delete(const std::string& path) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;  // replaces `to`
  virtual int GetCurrentDir(std::string* path) = 0;
  virtual int ChangeDir(const std::string& path) = 0;
  // The environment strings the program sees, NAME=value, in their order.
  virtual std::vector<std::string> Environment() = 0;
  // The full path of the running program's executable.
  virtual std::string ProgramPath() = 0;
  // Runs path directly (never through a shell command line) with an empty
  // command line and Environment(); returns when the child ends.
  virtual int RunChild(const std::string& path) = 0;
  // Whether the child at path ends on the word EXIT in capitals, as DOS's
  // command interpreter did.
  virtual bool ChildEndsOnCapitalExit(const std::string&) { return true; }
  // An advisory lock on a folder, held until the program ends (a killed
  // program's lock goes with it) and never inherited by a child. Taking it
  // again in the same program succeeds. kLockViolation while another program
  // holds it; other errors when the folder cannot be locked at all. Nothing is
  // written into the folder.
  virtual int LockFolder(const std::string& dir) = 0;
  // A shared hold on the same lock, for a program that only reads the
  // folder's files: taken at once or not at all (kLockViolation while a
  // program holds the lock itself), it keeps LockFolder from succeeding
  // elsewhere until ReleaseSharedLock. A layer without locks has none to give.
  virtual int ShareFolderLock(const std::string& /*dir*/) { return 1; }
  virtual void ReleaseSharedLock(const std::string& /*dir*/) {}
  // The last failure since ForgetFailure; a layer that keeps no detail knows none.
  virtual DosFailure LastFailure() const { return {}; }
  virtual void ForgetFailure() {}
};

}  // namespace platform
