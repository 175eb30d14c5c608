#pragma once
// Files a program looks for by itself (a bank beside a song, a catalogue in
// its folder), as against files a user names: whatever lies under such a name
// may be a FIFO, a folder or a device put there by anyone, so it is opened
// without waiting and used only when it is a regular file. Nothing here prints
// or throws: the media players' plugins use it too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::host {

// Why a found file does not serve; kNone when it does.
enum class FoundFileFault { kNone, kMissing, kFolder, kNotRegular, kTooLarge, kUnreadable };

struct FoundFile {
  FoundFileFault fault = FoundFileFault::kNone;
  int err = 0;        // errno, for kMissing and kUnreadable
  uint64_t size = 0;  // of a file too large
  uint64_t limit = 0;
  bool Serves() const { return fault == FoundFileFault::kNone; }
  // In words for a message after the file's name: "is not a regular file",
  // "is a folder", "is too large (N bytes, at most M)", "cannot be read: ...".
  std::string Reason() const;
};

// Opens path (exactly as written) with open(2) flags, never waiting on a FIFO
// or device, and keeps the descriptor only for a regular file; it is then in
// blocking mode. -1 with *result saying why otherwise.
int OpenRegularFile(const std::string& path, int flags, FoundFile* result);

// The whole of a regular file of at most `limit` bytes, read as OpenRegularFile
// opens it; bytes is left empty when the file does not serve.
FoundFile ReadFoundFile(const std::string& path, size_t limit, std::vector<uint8_t>* bytes);

// The whole of a file the user named, which may be a pipe or a FIFO as with
// other tools (<(cat photo.png)): opened as named, waiting for a writer if it
// must, and read to its end. Anything but a folder serves while it holds at
// most `limit` bytes; a regular file larger than that is refused unread.
FoundFile ReadNamedFile(const std::string& path, size_t limit, std::vector<uint8_t>* bytes);

}  // namespace platform::host
