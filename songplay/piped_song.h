#pragma once
// A song named on the command line that is not a regular file (a pipe such as
// <(cat song.rol), a FIFO) can be read only once, as it comes, while songplay
// opens a song several times: to measure it, to check it and to play it. Such
// a song is read whole first, within the song size limit, and served from
// memory under its name; every other file goes to the machine's DOS layer.
// A song that is a regular file is read from the disk as always.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "song/memory_files.h"

namespace songplay {

class PipedSongDos final : public platform::Dos {
 public:
  explicit PipedSongDos(platform::Dos& files) : files_(files) {}

  // Reads `path` whole when it is neither a regular file nor a folder; false
  // with *error (naming the song) when it cannot be read or is too large.
  bool HoldWhenPiped(const std::string& path, std::string* error);

  int Open(const std::string& path, platform::OpenMode mode, platform::FileHandle* handle) override;
  int OpenFound(const std::string& path, platform::OpenMode mode,
                platform::FileHandle* handle) override;
  int Create(const std::string& path, platform::FileHandle* handle) override {
    return files_.Create(path, handle);
  }
  int Close(platform::FileHandle handle) override;
  int Seek(platform::FileHandle handle, uint32_t position) override;
  int Read(platform::FileHandle handle, void* data, size_t count, size_t* got) override;
  int Write(platform::FileHandle handle, const void* data, size_t count) override;
  int FileSize(platform::FileHandle handle, uint32_t* size) override;
  int Flush(platform::FileHandle handle) override;
  int FindFirst(const std::string& path, uint8_t attributes) override;
  int Delete(const std::string& path) override { return files_.Delete(path); }
  int Rename(const std::string& from, const std::string& to) override {
    return files_.Rename(from, to);
  }
  int GetCurrentDir(std::string* path) override { return files_.GetCurrentDir(path); }
  int ChangeDir(const std::string& path) override { return files_.ChangeDir(path); }
  std::vector<std::string> Environment() override { return files_.Environment(); }
  std::string ProgramPath() override { return files_.ProgramPath(); }
  int RunChild(const std::string& path) override { return files_.RunChild(path); }
  bool ChildEndsOnCapitalExit(const std::string& path) override {
    return files_.ChildEndsOnCapitalExit(path);
  }
  int LockFolder(const std::string& dir) override { return files_.LockFolder(dir); }
  int ShareFolderLock(const std::string& dir) override { return files_.ShareFolderLock(dir); }
  void ReleaseSharedLock(const std::string& dir) override { files_.ReleaseSharedLock(dir); }
  platform::DosFailure LastFailure() const override { return files_.LastFailure(); }
  void ForgetFailure() override { files_.ForgetFailure(); }

 private:
  // Handles of the held song lie far above any descriptor the system gives.
  static constexpr platform::FileHandle kFirstHeldHandle = 1 << 30;
  bool IsHeld(const std::string& path) const { return !held_name_.empty() && path == held_name_; }
  // The DOS layer that serves `handle`.
  platform::Dos& Serving(platform::FileHandle handle) {
    return held_.IsOpen(handle) ? static_cast<platform::Dos&>(held_) : files_;
  }

  platform::Dos& files_;
  std::string held_name_;
  song::MemoryFiles held_{song::MemoryFiles::Logging::kOff, kFirstHeldHandle};
};

}  // namespace songplay
