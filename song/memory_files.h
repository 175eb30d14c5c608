#pragma once
// Files held in memory, read through the DOS interface: how the song kit reads
// a song and a bank that a host program handed over as bytes. Read-only; every
// other service answers with a DOS error.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace song {

class MemoryFiles final : public platform::Dos {
 public:
  using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
  // The bytes are shared, not copied: several readers may hold one song.
  void Add(const std::string& name, Bytes bytes);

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
  std::string ProgramPath() override { return {}; }
  int RunChild(const std::string& path) override;
  int LockFolder(const std::string& dir) override;

 private:
  struct OpenFile {
    const std::vector<uint8_t>* bytes;
    uint32_t position;
  };
  std::map<std::string, Bytes> files_;
  std::map<platform::FileHandle, OpenFile> open_;
  platform::FileHandle next_handle_ = 5;
};

}  // namespace song
