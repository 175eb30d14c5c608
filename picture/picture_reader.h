#pragma once
// Reading the part of a PCX picture that fits on a screen from wherever its
// bytes are: a file through the DOS layer, or memory (an image library hands
// a loader the bytes it has read).

#include <cstdint>
#include <memory>
#include <span>

#include "picture/pcx/pcx_decoder.h"
#include "picture/pcx/pcx_header.h"
#include "picture/zeroed_bytes.h"

namespace picture {

enum class LoadError {
  kOk,
  kNotFound,  // no such file
  kOpen,      // there, but it cannot be opened
  kFolder,    // a folder where the picture file was wanted
  kRead,
  kNotPcx,
  kUnsupported,
  kDamaged,    // the header's sizes contradict each other
  kTruncated,  // the picture data ends early
  kHeaderCut,  // the file ends inside its header
  kTooLarge,   // more pixels than a caller takes whole
};

// What a LoadError means, for a message to the user.
const char* LoadErrorText(LoadError e);

LoadError FromPcxError(PcxError e);

// Where a picture's bytes come from.
class PictureBytes {
 public:
  virtual ~PictureBytes() = default;
  virtual uint64_t Size() const = 0;
  // Exactly out.size() bytes from position; false when they cannot be read.
  virtual bool ReadAt(uint64_t position, std::span<uint8_t> out) = 0;
  // The bytes from begin to end, a piece at a time.
  virtual std::unique_ptr<ChunkSource> Range(uint64_t begin, uint64_t end) = 0;
  // After a Range ended early: true when reading failed, false when the
  // data itself was too short.
  virtual bool RangeFailed() const { return false; }
};

// Bytes already in memory, which must outlive it.
class MemoryPictureBytes final : public PictureBytes {
 public:
  explicit MemoryPictureBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t position, std::span<uint8_t> out) override;
  std::unique_ptr<ChunkSource> Range(uint64_t begin, uint64_t end) override;

 private:
  std::span<const uint8_t> bytes_;
};

struct LoadedPicture {
  PcxLayout layout;
  PictureColours colours;  // indexed pictures
  int width = 0;           // the part that was read: the top-left
  int height = 0;          // width x height pixels of the picture
  ZeroedBytes pixels;      // indices, or RGB for true colour
};

// The header alone.
LoadError ReadPictureHeader(PictureBytes& bytes, PcxHeader& header, PcxLayout& layout);

// A header read and checked by ReadPictureHeader, handed on so that one load
// reads it once.
struct PictureHeader {
  PcxHeader header;
  PcxLayout layout;
};
LoadError ReadPictureHeader(PictureBytes& bytes, PictureHeader& out);

// The most pixels a picture read whole may have (an 8192 x 8192 picture).
constexpr uint64_t kMaxWholePixels = uint64_t{64} << 20;

// Reads the top-left part of the picture, at most max_width x max_height
// pixels; rows below that are never decoded. Data too short for those rows
// is found before anything is allocated. work holds a 256-colour
// palette on its way (kPcxTailPaletteBytes at least).
LoadError LoadPicture(PictureBytes& bytes, std::span<uint8_t> work, int max_width, int max_height,
                      LoadedPicture& out);
// The same, with the header these bytes begin with already read.
LoadError LoadPicture(PictureBytes& bytes, const PictureHeader& header, std::span<uint8_t> work,
                      int max_width, int max_height, LoadedPicture& out);

}  // namespace picture
