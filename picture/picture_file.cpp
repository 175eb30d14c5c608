/*
 * Opens a picture file through the DOS layer, takes its size and wraps the handle in
 * DosPictureBytes, so the readers of picture_reader do the work. OpenFile owns the handle and
 * closes it when each call returns, after every reader borrowing it is done. DosPictureBytes and
 * the FileChunks it makes share one failed flag, which lets LoadPicture tell a failed read from
 * data that ends early. A failure to open or size the file is returned as a LoadError before any
 * byte is read.
 */
#include "picture/picture_file.h"

#include <algorithm>
#include <memory>

#include "picture/pcx/pcx_decoder.h"
#include "platform/machine.h"

namespace picture {

namespace {

// An open file, closed on every way out.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path) {
    // On failure the handle is reset to kNoHandle, so the destructor closes nothing, and whether
    // the path names a folder is taken from LastFailure at once.
    error_ = platform::dos().Open(path, platform::OpenMode::kRead, &handle_);
    if (error_ != platform::dos_error::kOk) {
      handle_ = platform::kNoHandle;
      folder_ = platform::dos().LastFailure().folder;
    }
  }
  ~OpenFile() {
    if (handle_ != platform::kNoHandle) platform::dos().Close(handle_);
  }
  // Not copyable, so the handle is closed once.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool ok() const { return handle_ != platform::kNoHandle; }
  // A folder is reported first, whatever the error code; file or path not found gives kNotFound,
  // and every other error kOpen.
  LoadError failure() const {
    if (folder_) return LoadError::kFolder;
    const bool missing = error_ == platform::dos_error::kFileNotFound ||
                         error_ == platform::dos_error::kPathNotFound;
    return missing ? LoadError::kNotFound : LoadError::kOpen;
  }
  platform::FileHandle handle() const { return handle_; }

 private:
  platform::FileHandle handle_ = platform::kNoHandle;
  int error_ = platform::dos_error::kOk;
  bool folder_ = false;
};

// The picture data, read in large pieces: a few read calls for a whole
// picture instead of one per bufferful of the caller's small work buffer.
class FileChunks final : public ChunkSource {
 public:
  // The buffer is the range's length up to kPieceBytes, and at least 1 byte even for an empty
  // range: a 1000-byte range gets 1000 bytes, a 1 MiB range 256 KiB.
  FileChunks(platform::FileHandle handle, uint32_t begin, uint32_t end, bool& failed)
      : handle_(handle),
        position_(begin),
        end_(end),
        size_(std::min<size_t>(kPieceBytes, end > begin ? end - begin : 1)),
        buffer_(new uint8_t[size_]),
        failed_(failed) {
    // This also clears a failure left by an earlier range; a failed seek makes the first NextChunk
    // return empty.
    failed_ = platform::dos().Seek(handle_, begin) != platform::dos_error::kOk;
  }

  std::span<const uint8_t> NextChunk() override {
    // An empty span tells the decoder the data has ended or reading failed.
    if (position_ >= end_ || failed_) return {};
    const size_t want = std::min<size_t>(size_, end_ - position_);
    size_t got = 0;
    // Zero bytes before end_ counts as a failure: the file is shorter than the size it reported.
    if (platform::dos().Read(handle_, buffer_.get(), want, &got) != platform::dos_error::kOk ||
        got == 0) {
      failed_ = true;
      return {};
    }
    // got may be less than want; the next call asks for the rest.
    position_ += uint32_t(got);
    return {buffer_.get(), got};
  }

 private:
  // Large enough for few calls, small enough not to read much past the rows shown.
  static constexpr size_t kPieceBytes = size_t{256} << 10;
  platform::FileHandle handle_;
  uint32_t position_;
  uint32_t end_;
  size_t size_;
  std::unique_ptr<uint8_t[]> buffer_;  // left uninitialised: every byte is read before use
  // Refers to the flag of the DosPictureBytes that made this source, which must outlive it.
  bool& failed_;
};

// A file open through the DOS layer.
class DosPictureBytes final : public PictureBytes {
 public:
  DosPictureBytes(platform::FileHandle handle, uint32_t size) : handle_(handle), size_(size) {}
  uint64_t Size() const override { return size_; }
  // A position past the size is refused, which also keeps the 32-bit cast exact; a read running
  // past the end fails through got != out.size().
  bool ReadAt(uint64_t position, std::span<uint8_t> out) override {
    size_t got = 0;
    return position <= size_ &&
           platform::dos().Seek(handle_, uint32_t(position)) == platform::dos_error::kOk &&
           platform::dos().Read(handle_, out.data(), out.size(), &got) ==
               platform::dos_error::kOk &&
           got == out.size();
  }
  std::unique_ptr<ChunkSource> Range(uint64_t begin, uint64_t end) override {
    // The end is clamped to the file and the start to the end, so the range is never reversed.
    end = std::min<uint64_t>(end, size_);
    return std::make_unique<FileChunks>(handle_, uint32_t(std::min(begin, end)), uint32_t(end),
                                        failed_);
  }
  // Reports the most recent range only, as each FileChunks resets the shared flag.
  bool RangeFailed() const override { return failed_; }

 private:
  platform::FileHandle handle_;
  uint32_t size_;
  bool failed_ = false;
};

}  // namespace

LoadError ReadPictureHeader(const std::string& path, PcxHeader& header, PcxLayout& layout) {
  OpenFile file(path);
  if (!file.ok()) return file.failure();
  uint32_t size = 0;
  if (platform::dos().FileSize(file.handle(), &size) != platform::dos_error::kOk)
    return LoadError::kRead;
  DosPictureBytes bytes(file.handle(), size);
  return ReadPictureHeader(bytes, header, layout);
}

LoadError LoadPicture(const std::string& path, std::span<uint8_t> work, int max_width,
                      int max_height, LoadedPicture& out) {
  // The output is emptied first, so any failure leaves no part of an earlier picture.
  out = LoadedPicture{};
  OpenFile file(path);
  if (!file.ok()) return file.failure();
  uint32_t size = 0;
  if (platform::dos().FileSize(file.handle(), &size) != platform::dos_error::kOk)
    return LoadError::kRead;
  DosPictureBytes bytes(file.handle(), size);
  return LoadPicture(bytes, work, max_width, max_height, out);
}

LoadError ShowFileOnChosenType(const std::string& path, PictureAsShown& out) {
  out = PictureAsShown{};
  OpenFile file(path);
  if (!file.ok()) return file.failure();
  uint32_t size = 0;
  if (platform::dos().FileSize(file.handle(), &size) != platform::dos_error::kOk)
    return LoadError::kRead;
  DosPictureBytes bytes(file.handle(), size);
  return ShowOnChosenType(bytes, out);
}

}  // namespace picture
