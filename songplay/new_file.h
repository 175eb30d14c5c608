#pragma once
// A file written under a temporary name of its own beside its target and
// given the target's name only once it is complete and on the disk: a reader
// never meets half a file, a failure leaves no file, and nothing that stood
// at a name before (a file, a link) is written through.

#include <cstdint>
#include <span>
#include <string>

namespace songplay {

class NewFile {
 public:
  NewFile() = default;
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // False with a one-line reason when the target is a folder or another
  // thing that is not a file, or the temporary file cannot be made.
  bool Create(const std::string& path, std::string* error);
  int Descriptor() const { return fd_; }
  // Synced, renamed over the target, and the folder synced.
  bool Commit(std::string* error);
  // Removes the temporary file.
  void Abandon();

 private:
  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
};

// The whole of `bytes` as the file `path`, by way of a NewFile.
bool WriteNewFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error);

}  // namespace songplay
