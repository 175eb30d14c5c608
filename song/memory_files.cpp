/*
 * Serves named byte vectors through the platform::Dos interface, for reading only. Add stores
 * shared bytes under a name. Open looks the name up and binds a new handle to its own position,
 * starting at 0. Seek and Read then move that position and copy from it. Every service that would
 * write, delete, rename, lock or run something only returns an error. Opens and reads are recorded
 * only in the kOpensAndReads mode, and FailReads makes every Read fail.
 */
#include "song/memory_files.h"

#include <algorithm>
#include <cstring>

namespace song {

namespace e = platform::dos_error;

void MemoryFiles::Add(const std::string& name, Bytes bytes) {
  // A null pointer is ignored, so the name keeps whatever bytes it had before.
  if (bytes) files_[name] = std::move(bytes);
}

void MemoryFiles::Add(const std::string& name, std::vector<uint8_t> bytes) {
  files_[name] = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

int MemoryFiles::Open(const std::string& path, platform::OpenMode mode,
                      platform::FileHandle* handle) {
  *handle = platform::kNoHandle;
  if (mode != platform::OpenMode::kRead) return e::kAccessDenied;
  auto it = files_.find(path);
  if (it == files_.end()) return e::kFileNotFound;
  *handle = next_handle_++;
  // Each handle holds its own position and its own share of the bytes, so two opens of one name
  // read independently.
  open_[*handle] = OpenFile{path, it->second, 0};
  if (logging_ == Logging::kOpensAndReads) opened_.push_back(path);
  return e::kOk;
}

int MemoryFiles::Create(const std::string&, platform::FileHandle* handle) {
  *handle = platform::kNoHandle;
  return e::kAccessDenied;
}

int MemoryFiles::Close(platform::FileHandle handle) {
  return open_.erase(handle) == 1 ? e::kOk : e::kInvalidHandle;
}

int MemoryFiles::Seek(platform::FileHandle handle, uint32_t position) {
  auto it = open_.find(handle);
  if (it == open_.end()) return e::kInvalidHandle;
  // Any position is accepted, even one past the end; a Read there gets 0 bytes rather than
  // failing.
  it->second.position = position;
  return e::kOk;
}

int MemoryFiles::Read(platform::FileHandle handle, void* data, size_t count, size_t* got) {
  *got = 0;
  auto it = open_.find(handle);
  if (it == open_.end()) return e::kInvalidHandle;
  OpenFile& f = it->second;
  const bool log = logging_ == Logging::kOpensAndReads;
  if (fail_reads_) {
    // A failed read is still logged, with got 0, and it leaves the position where it was.
    if (log) reads_.push_back({f.name, f.position, count, 0});
    return e::kReadError;
  }
  const std::vector<uint8_t>& bytes = *f.bytes;
  // Example: with 10 bytes, position 8 and count 4, got is 2 and the position becomes 10. At or
  // past the end, got stays 0 and the result is still kOk.
  if (f.position < bytes.size()) *got = std::min<size_t>(count, bytes.size() - f.position);
  if (*got > 0) std::memcpy(data, bytes.data() + f.position, *got);
  if (log) reads_.push_back({f.name, f.position, count, *got});
  f.position += static_cast<uint32_t>(*got);
  return e::kOk;
}

int MemoryFiles::Write(platform::FileHandle, const void*, size_t) {
  return e::kAccessDenied;
}

int MemoryFiles::FileSize(platform::FileHandle handle, uint32_t* size) {
  auto it = open_.find(handle);
  if (it == open_.end()) return e::kInvalidHandle;
  *size = static_cast<uint32_t>(it->second.bytes->size());
  return e::kOk;
}

int MemoryFiles::Flush(platform::FileHandle) {
  return e::kOk;
}

int MemoryFiles::FindFirst(const std::string& path, uint8_t) {
  return files_.count(path) != 0 ? e::kOk : e::kFileNotFound;
}

int MemoryFiles::Delete(const std::string&) {
  return e::kAccessDenied;
}

int MemoryFiles::Rename(const std::string&, const std::string&) {
  return e::kAccessDenied;
}

int MemoryFiles::GetCurrentDir(std::string* path) {
  // Assigning a literal here trips a false -Wrestrict in GCC 12.
  path->assign(1, '/');
  return e::kOk;
}

int MemoryFiles::ChangeDir(const std::string&) {
  return e::kPathNotFound;
}

int MemoryFiles::RunChild(const std::string&) {
  return e::kFileNotFound;
}

int MemoryFiles::LockFolder(const std::string&) {
  return e::kAccessDenied;
}

}  // namespace song
