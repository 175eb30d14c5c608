#include "songplay/piped_song.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/found_file.h"
#include "song/song_render.h"

namespace songplay {

namespace e = platform::dos_error;

bool PipedSongDos::HoldWhenPiped(const std::string& path, std::string* error) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
    return true;  // opened as any file, and fails as one when it must
  // The user named it: waiting for a FIFO's writer is what they asked for.
  std::vector<uint8_t> bytes;
  const platform::host::FoundFile read =
      platform::host::ReadNamedFile(path, song::kMaxSongBytes, &bytes);
  if (read.fault == platform::host::FoundFileFault::kTooLarge) {
    *error = path + ": too large for a ROL song (more than " + std::to_string(song::kMaxSongBytes) +
             " bytes)";
    return false;
  }
  if (!read.Serves()) {
    *error = path + ": the song cannot be read: " + std::strerror(read.err);
    return false;
  }
  held_name_ = path;
  held_ = std::move(bytes);
  return true;
}

int PipedSongDos::Open(const std::string& path, platform::OpenMode mode,
                       platform::FileHandle* handle) {
  if (held_name_.empty() || path != held_name_) return files_.Open(path, mode, handle);
  *handle = platform::kNoHandle;
  if (mode != platform::OpenMode::kRead) return e::kAccessDenied;
  *handle = next_handle_++;
  positions_[*handle] = 0;
  return e::kOk;
}

int PipedSongDos::OpenFound(const std::string& path, platform::OpenMode mode,
                            platform::FileHandle* handle) {
  // The song was named, not found: taken as it was read.
  if (!held_name_.empty() && path == held_name_) return Open(path, mode, handle);
  return files_.OpenFound(path, mode, handle);
}

int PipedSongDos::Close(platform::FileHandle handle) {
  if (!Held(handle)) return files_.Close(handle);
  positions_.erase(handle);
  return e::kOk;
}

int PipedSongDos::Seek(platform::FileHandle handle, uint32_t position) {
  if (!Held(handle)) return files_.Seek(handle, position);
  positions_[handle] = position;
  return e::kOk;
}

int PipedSongDos::Read(platform::FileHandle handle, void* data, size_t count, size_t* got) {
  if (!Held(handle)) return files_.Read(handle, data, count, got);
  uint32_t& position = positions_[handle];
  *got = position < held_.size() ? std::min<size_t>(count, held_.size() - position) : 0;
  if (*got > 0) std::memcpy(data, held_.data() + position, *got);
  position += static_cast<uint32_t>(*got);
  return e::kOk;
}

int PipedSongDos::Write(platform::FileHandle handle, const void* data, size_t count) {
  if (!Held(handle)) return files_.Write(handle, data, count);
  return e::kAccessDenied;
}

int PipedSongDos::FileSize(platform::FileHandle handle, uint32_t* size) {
  if (!Held(handle)) return files_.FileSize(handle, size);
  *size = static_cast<uint32_t>(held_.size());
  return e::kOk;
}

int PipedSongDos::Flush(platform::FileHandle handle) {
  return Held(handle) ? e::kOk : files_.Flush(handle);
}

int PipedSongDos::FindFirst(const std::string& path, uint8_t attributes) {
  if (!held_name_.empty() && path == held_name_) return e::kOk;
  return files_.FindFirst(path, attributes);
}

}  // namespace songplay
