#pragma once
// Files held in memory, read through the DOS interface: how the song kit reads
// a song and a bank that a host program handed over as bytes. Read-only; every
// other service answers with a DOS error. Tests may also ask it to log every
// open and read, and to fail reads.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace song {

// One read as the reader asked for it, and what it got.
struct ReadRecord {
  std::string file;
  uint32_t position;
  size_t count;
  size_t got;
};

class MemoryFiles : public platform::Dos {
 public:
  using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
  // A host program reads through these files for as long as it plays, so the
  // logs are kept only when asked for.
  enum class Logging { kOff, kOpensAndReads };

  explicit MemoryFiles(Logging logging = Logging::kOff) : logging_(logging) {}
  // Handles numbered from `first_handle`, for a layer that serves these files
  // beside another one's and tells the two apart by handle.
  MemoryFiles(Logging logging, platform::FileHandle first_handle)
      : next_handle_(first_handle), logging_(logging) {}

  // The bytes are shared, not copied: several readers may hold one song.
  void Add(const std::string& name, Bytes bytes);
  void Add(const std::string& name, std::vector<uint8_t> bytes);
  // Where the bank search looks for the package's files; empty by default.
  void SetProgramPath(std::string path) { program_path_ = std::move(path); }

  // Every later read fails with a read error while this is set.
  void FailReads(bool fail) { fail_reads_ = fail; }
  int OpenHandles() const { return static_cast<int>(open_.size()); }
  bool IsOpen(platform::FileHandle handle) const { return open_.count(handle) != 0; }
  // The logs, empty unless logging was asked for.
  const std::vector<ReadRecord>& Reads() const { return reads_; }
  const std::vector<std::string>& Opened() const { return opened_; }
  void ClearReads() { reads_.clear(); }

  int Open(const std::string& path, platform::OpenMode mode, platform::FileHandle* handle) override;
  int Create(const std::string& path, platform::FileHandle* handle) override;
  int Close(platform::FileHandle handle) override;
  int Seek(platform::FileHandle handle, uint32_t position) override;
  int Read(platform::FileHandle handle, void* data, size_t count, size_t* got) override;
  int Write(platform::FileHandle handle, const void* data, size_t count) override;
  int FileSize(platform::FileHandle handle, uint32_t* size) override;
  int Flush(platform::FileHandle handle) override;
  int FindFirst(const std::string& path, uint8_t attributes) override;
  int Delete(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int GetCurrentDir(std::string* path) override;
  int ChangeDir(const std::string& path) override;
  std::vector<std::string> Environment() override { return {}; }
  std::string ProgramPath() override { return program_path_; }
  int RunChild(const std::string& path) override;
  int LockFolder(const std::string& dir) override;

 private:
  struct OpenFile {
    std::string name;
    // Held, so that a file added again under its name leaves this reader's bytes alone.
    Bytes bytes;
    uint32_t position;
  };
  std::map<std::string, Bytes> files_;
  std::map<platform::FileHandle, OpenFile> open_;
  platform::FileHandle next_handle_ = 5;
  std::string program_path_;
  Logging logging_;
  bool fail_reads_ = false;
  std::vector<ReadRecord> reads_;
  std::vector<std::string> opened_;
};

}  // namespace song
