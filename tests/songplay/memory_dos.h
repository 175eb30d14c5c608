#pragma once
// DOS files held in memory, for tests and fuzzing: files are byte vectors by
// name, every read is logged, and reads or opens can be made to fail.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace songplay::testing {

struct ReadRecord {
  std::string file;
  uint32_t position;
  size_t count;
  size_t got;
};

class MemoryDos : public platform::Dos {
 public:
  void AddFile(const std::string& name, std::vector<uint8_t> bytes) {
    files_[name] = std::move(bytes);
  }
  std::vector<uint8_t>& File(const std::string& name) { return files_.at(name); }

  // Every later read fails with a read error while this is set.
  void FailReads(bool fail) { fail_reads_ = fail; }

  const std::vector<ReadRecord>& Reads() const { return reads_; }
  void ClearReads() { reads_.clear(); }
  // Forgets the reads and opens logged so far (long fuzzing runs).
  void ClearLogs() {
    reads_.clear();
    opened_.clear();
  }
  int OpenHandles() const { return static_cast<int>(open_.size()); }
  const std::vector<std::string>& Opened() const { return opened_; }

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
  std::string ProgramPath() override { return "/memory/songplay"; }
  int RunChild(const std::string& path) override;
  // Nothing else shares these files.
  int LockFolder(const std::string&) override { return platform::dos_error::kOk; }

 private:
  struct OpenFile {
    std::string name;
    uint32_t position = 0;
  };
  std::map<std::string, std::vector<uint8_t>> files_;
  std::map<platform::FileHandle, OpenFile> open_;
  std::vector<ReadRecord> reads_;
  std::vector<std::string> opened_;
  platform::FileHandle next_handle_ = 5;
  bool fail_reads_ = false;
};

}  // namespace songplay::testing
