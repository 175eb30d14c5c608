/*
 * A Dos that serves one named non-regular file, such as a FIFO, from memory and passes everything
 * else to the ordinary file layer. HoldWhenPiped must run before the song is opened. It reads the
 * whole stream once, up to kMaxSongBytes, into held_, because a pipe can be read only once and
 * cannot be seeked. After that, calls by name ask IsHeld, and calls by handle go through Serving
 * to whichever layer owns the handle.
 */
#include "songplay/piped_song.h"

#include <sys/stat.h>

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
  // The size fault is tested before Serves, so an oversized stream gets the size message rather
  // than a read error.
  if (read.fault == platform::host::FoundFileFault::kTooLarge) {
    *error = path + ": too large for a ROL song (more than " + std::to_string(song::kMaxSongBytes) +
             " bytes)";
    return false;
  }
  if (!read.Serves()) {
    *error = path + ": the song cannot be read: " + std::strerror(read.err);
    return false;
  }
  // From here on, opens and searches of this exact name go to the in-memory copy.
  held_name_ = path;
  held_.Add(path, std::move(bytes));
  return true;
}

int PipedSongDos::Open(const std::string& path, platform::OpenMode mode,
                       platform::FileHandle* handle) {
  return IsHeld(path) ? held_.Open(path, mode, handle) : files_.Open(path, mode, handle);
}

int PipedSongDos::OpenFound(const std::string& path, platform::OpenMode mode,
                            platform::FileHandle* handle) {
  // The song was named, not found: taken as it was read.
  return IsHeld(path) ? held_.Open(path, mode, handle) : files_.OpenFound(path, mode, handle);
}

int PipedSongDos::Close(platform::FileHandle handle) {
  return Serving(handle).Close(handle);
}

int PipedSongDos::Seek(platform::FileHandle handle, uint32_t position) {
  return Serving(handle).Seek(handle, position);
}

int PipedSongDos::Read(platform::FileHandle handle, void* data, size_t count, size_t* got) {
  return Serving(handle).Read(handle, data, count, got);
}

int PipedSongDos::Write(platform::FileHandle handle, const void* data, size_t count) {
  return Serving(handle).Write(handle, data, count);
}

int PipedSongDos::FileSize(platform::FileHandle handle, uint32_t* size) {
  return Serving(handle).FileSize(handle, size);
}

int PipedSongDos::Flush(platform::FileHandle handle) {
  return Serving(handle).Flush(handle);
}

int PipedSongDos::FindFirst(const std::string& path, uint8_t attributes) {
  return IsHeld(path) ? held_.FindFirst(path, attributes) : files_.FindFirst(path, attributes);
}

}  // namespace songplay
