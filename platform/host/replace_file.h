#pragma once
// A file written whole under another name and then put in the place of its
// target in one step, so that a reader finds the old file or the new one and
// never half of either.
//
// The temporary file lies beside the target and is always a new file of this
// run: created exclusively, never through a link, never one that was there
// before. Committing makes the bytes reach the disk before the rename and the
// rename reach the disk after it; until then the target is untouched.
//
//   ReplacementFile out;
//   if (!out.Begin(path, ".part", &error)) ...
//   write with out.Write(bytes), or through out.Stream(), or let a library
//   write to out.Descriptor() itself (it must not close it);
//   if (!out.Commit(&error)) ...      // the temporary file is gone again
//
// A ReplacementFile that is neither committed nor kept removes its temporary
// file when it is destroyed: a failed or abandoned write leaves nothing.
//
// A file that is replaced keeps its permission bits, and its owner and group
// where this user may give them; where the group cannot be kept, the group
// bits become those everyone has, so that no one gains access. A new file,
// and one that takes the place of a link, gets the usual owner and mode
// (0666 less the umask).

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace platform::host {

// What becomes of a symbolic link at the target's name.
enum class LinkAtTarget {
  kReplace,  // the link gives way to the new file; what it named is untouched
  kFollow,   // the file it names is replaced, in its own folder; the link stays
};

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file: target + suffix, or, when something already
  // has that name, target + "." + six random letters and digits + suffix.
  // With kFollow the target is first taken to the file its links lead to
  // (Target() then names that file). False with a one-line *error when the
  // target is there and is no regular file (a folder, a device: nothing a
  // file may replace), or when no temporary file can be made ("cannot create
  // NAME: reason").
  bool Begin(const std::string& target, std::string_view suffix, std::string* error,
             LinkAtTarget link = LinkAtTarget::kReplace);

  // Appends bytes; false with *error when they could not all be written.
  bool Write(std::string_view bytes, std::string* error);
  // A stdio stream on the file, made on first use and owned here. Use it or
  // Write, not both.
  std::FILE* Stream();
  // The open file, for a library that writes by itself; -1 when none is open.
  int Descriptor() const { return fd_; }

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Target() const { return target_; }
  const std::string& TemporaryPath() const { return temp_path_; }

  // Flushes, syncs and closes the file, renames it over the target and syncs
  // the folder. False with *error when any step fails, or when a write to
  // Stream() failed before (the stream's error flag). Before the rename the
  // target is as it was and the file still lies at TemporaryPath() until it
  // is discarded or kept; when only the folder's sync failed, InPlace() is
  // true and *error says that the new file is in place but may not be on
  // disk yet.
  bool Commit(std::string* error);
  // Whether the new file has taken the target's name.
  bool InPlace() const { return in_place_; }
  // The last failure in the system's words alone ("Permission denied"), for
  // a place too small for the whole line.
  const std::string& FailureReason() const { return reason_; }
  // Closes the file and leaves it at TemporaryPath() for good.
  void Keep();
  // Closes and removes the temporary file; the target stays as it was.
  void Discard();

 private:
  // Closes the stream or the descriptor; false when the close failed.
  bool CloseFile();
  // "what: reason" as *error, the reason kept; false.
  bool Fail(std::string* error, const std::string& what, int err);

  std::string target_;
  std::string temp_path_;
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  bool temp_exists_ = false;  // removed on destruction while true
  bool replacing_ = false;    // a file was there: old_ holds what it was
  struct stat old_ {};
  bool in_place_ = false;
  std::string reason_;
};

// The whole of `bytes` as the file `path`, by way of a ReplacementFile.
bool ReplaceFileWith(const std::string& path, std::string_view bytes, std::string_view suffix,
                     std::string* error, LinkAtTarget link = LinkAtTarget::kReplace);

}  // namespace platform::host
