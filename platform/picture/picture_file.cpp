#include "platform/picture/picture_file.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/machine.h"
#include "platform/picture/pcx_decoder.h"

namespace platform::picture {

namespace {

// An open file, closed on every way out.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path) {
    error_ = dos().Open(path, OpenMode::kRead, &handle_);
    if (error_ != dos_error::kOk) handle_ = kNoHandle;
  }
  ~OpenFile() {
    if (handle_ != kNoHandle) dos().Close(handle_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool ok() const { return handle_ != kNoHandle; }
  LoadError failure() const {
    const bool missing = error_ == dos_error::kFileNotFound || error_ == dos_error::kPathNotFound;
    return missing ? LoadError::kNotFound : LoadError::kOpen;
  }
  FileHandle handle() const { return handle_; }

  // Reads exactly out.size() bytes at position.
  bool ReadAt(uint32_t position, std::span<uint8_t> out) {
    size_t got = 0;
    return dos().Seek(handle_, position) == dos_error::kOk &&
           dos().Read(handle_, out.data(), out.size(), &got) == dos_error::kOk && got == out.size();
  }

 private:
  FileHandle handle_ = kNoHandle;
  int error_ = dos_error::kOk;
};

// The picture data, read in large pieces: a few read calls for a whole
// picture instead of one per bufferful of the caller's small work buffer.
class FileChunks final : public ChunkSource {
 public:
  FileChunks(OpenFile& file, uint32_t end)
      : file_(file),
        end_(end),
        size_(std::min<size_t>(kPieceBytes, end > kPcxHeaderBytes ? end - kPcxHeaderBytes : 1)),
        buffer_(new uint8_t[size_]) {}

  std::span<const uint8_t> NextChunk() override {
    if (position_ >= end_ || failed_) return {};
    const size_t want = std::min<size_t>(size_, end_ - position_);
    size_t got = 0;
    if (dos().Read(file_.handle(), buffer_.get(), want, &got) != dos_error::kOk || got == 0) {
      failed_ = true;
      return {};
    }
    position_ += uint32_t(got);
    return {buffer_.get(), got};
  }

  bool failed() const { return failed_; }

 private:
  // Large enough for few calls, small enough not to read much past the rows shown.
  static constexpr size_t kPieceBytes = size_t{256} << 10;
  OpenFile& file_;
  uint32_t end_;
  size_t size_;
  std::unique_ptr<uint8_t[]> buffer_;  // left uninitialised: every byte is read before use
  uint32_t position_ = kPcxHeaderBytes;
  bool failed_ = false;
};

LoadError ReadHeader(OpenFile& file, uint32_t size, PcxHeader& header, PcxLayout& layout) {
  std::array<uint8_t, kPcxHeaderBytes> bytes{};
  if (size < kPcxHeaderBytes) return LoadError::kNotPcx;
  if (!file.ReadAt(0, bytes)) return LoadError::kRead;
  header = ReadPcxHeader(bytes);
  return FromPcxError(CheckPcxHeader(header, layout));
}

}  // namespace

LoadError FromPcxError(PcxError e) {
  switch (e) {
    case PcxError::kOk:
      return LoadError::kOk;
    case PcxError::kNotPcx:
      return LoadError::kNotPcx;
    case PcxError::kUnsupported:
      return LoadError::kUnsupported;
    case PcxError::kReadFailed:
      return LoadError::kRead;
    case PcxError::kTruncated:
      return LoadError::kTruncated;
    case PcxError::kBadSize:
    case PcxError::kTooLarge:
      return LoadError::kDamaged;
  }
  return LoadError::kDamaged;
}

const char* LoadErrorText(LoadError e) {
  switch (e) {
    case LoadError::kOk:
      return "no error";
    case LoadError::kNotFound:
      return "not found";
    case LoadError::kOpen:
      return "cannot be opened";
    case LoadError::kRead:
      return "cannot be read";
    case LoadError::kNotPcx:
      return "not a PCX file";
    case LoadError::kUnsupported:
      return "a PCX variant that no program of the time wrote";
    case LoadError::kDamaged:
      return "damaged: the sizes in its header contradict each other";
    case LoadError::kTruncated:
      return "damaged: the picture data ends early";
  }
  return "damaged";
}

LoadError ReadPictureHeader(const std::string& path, PcxHeader& header, PcxLayout& layout) {
  OpenFile file(path);
  if (!file.ok()) return file.failure();
  uint32_t size = 0;
  if (dos().FileSize(file.handle(), &size) != dos_error::kOk) return LoadError::kRead;
  return ReadHeader(file, size, header, layout);
}

LoadError LoadPicture(const std::string& path, std::span<uint8_t> work, int max_width,
                      int max_height, LoadedPicture& out) {
  out = LoadedPicture{};
  OpenFile file(path);
  if (!file.ok()) return file.failure();
  uint32_t size = 0;
  if (dos().FileSize(file.handle(), &size) != dos_error::kOk) return LoadError::kRead;
  PcxHeader header;
  PcxLayout layout;
  if (const LoadError e = ReadHeader(file, size, header, layout); e != LoadError::kOk) return e;

  uint32_t data_end = size;
  if (!layout.true_colour) {
    // Only a 256-colour picture can end in a palette: only then is it read.
    std::span<uint8_t> end;
    if (layout.colours == 256 && size >= kPcxHeaderBytes + kPcxTailPaletteBytes) {
      end = work.first(kPcxTailPaletteBytes);
      if (!file.ReadAt(size - uint32_t(kPcxTailPaletteBytes), end)) return LoadError::kRead;
    }
    bool tail = false;
    out.colours = IndexedColours(header, layout, size, end, &tail);
    if (tail) data_end = size - uint32_t(kPcxTailPaletteBytes);
  }

  out.layout = layout;
  out.width = std::clamp(layout.width, 0, std::max(max_width, 0));
  out.height = std::clamp(layout.height, 0, std::max(max_height, 0));
  out.pixels.resize(size_t(out.width) * size_t(out.height) * DecodedPixelBytes(layout));
  if (out.pixels.empty()) return LoadError::kOk;

  if (dos().Seek(file.handle(), uint32_t(kPcxHeaderBytes)) != dos_error::kOk) {
    return LoadError::kRead;
  }
  FileChunks chunks(file, data_end);
  if (!DecodeRows(layout, chunks, out.width, out.height, out.pixels.data())) {
    return chunks.failed() ? LoadError::kRead : LoadError::kTruncated;
  }
  return LoadError::kOk;
}

}  // namespace platform::picture
