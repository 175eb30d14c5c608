#pragma once
// The PCX run-length decoder and the scan-line converters. Data comes in
// chunks (a memory span, or a file read through the kit's work buffer); runs
// may cross plane and line ends, and a count byte of C0h repeats nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "picture/pcx/pcx_header.h"

namespace picture {

class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // The next bytes of picture data; empty at the end of the data or when the
  // file cannot be read.
  virtual std::span<const uint8_t> NextChunk() = 0;
};

// A span of memory, handed over whole or in pieces of at most `piece` bytes.
class MemoryChunks final : public ChunkSource {
 public:
  explicit MemoryChunks(std::span<const uint8_t> data, size_t piece = SIZE_MAX)
      : data_(data), piece_(piece) {}
  std::span<const uint8_t> NextChunk() override {
    const auto chunk = data_.first(std::min(piece_, data_.size()));
    data_ = data_.subspan(chunk.size());
    return chunk;
  }

 private:
  std::span<const uint8_t> data_;
  size_t piece_;
};

class RleDecoder {
 public:
  // Bytes past its end that FillPadded may scribble on.
  static constexpr size_t kScratchBytes = 16;

  explicit RleDecoder(ChunkSource& source) : source_(source) {}
  // Decodes exactly count bytes into out; false when the data ends first.
  bool Fill(uint8_t* out, size_t count) { return Decode(out, out + count, out + count); }
  // As Fill, into a buffer with kScratchBytes to spare after the count bytes,
  // whose contents it leaves undefined.
  bool FillPadded(uint8_t* out, size_t count) {
    return Decode(out, out + count, out + count + kScratchBytes);
  }

 private:
  bool Decode(uint8_t* out, uint8_t* stop, uint8_t* scratch_end);
  bool Refill();

  ChunkSource& source_;
  const uint8_t* pos_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint8_t run_value_ = 0;
  size_t run_left_ = 0;
};

// The most bytes that data_bytes of run-length data can decode to: every two
// bytes a run of 63.
constexpr uint64_t MaxDecodedBytes(uint64_t data_bytes) {
  return data_bytes / 2 * 63 + data_bytes % 2;
}

// Whether data_bytes of run-length data can possibly hold rows scan lines.
inline bool DataCanHold(const PcxLayout& layout, uint64_t data_bytes, uint64_t rows) {
  return uint64_t{layout.line_bytes} * rows <= MaxDecodedBytes(data_bytes);
}

// Decodes the first rows scan lines, each with every plane.
class PcxLineReader {
 public:
  PcxLineReader(const PcxLayout& layout, ChunkSource& source, size_t rows);
  bool Next();  // false when the data ends early, or past the rows
  // The next count scan lines straight into out, which holds them (every
  // plane); not mixed with Next.
  bool NextInto(uint8_t* out, size_t count);
  const uint8_t* Line() const { return lines_.data() + line_bytes_ * at_; }

 private:
  RleDecoder rle_;
  size_t line_bytes_;
  size_t rows_left_;
  // Lines are decoded a batch at a time: the decoder's fast path breaks off
  // near the end of each request.
  std::vector<uint8_t> lines_;  // with the decoder's scratch bytes after them
  size_t batch_lines_ = 0;
  size_t in_batch_ = 0;
  size_t at_ = 0;
};

// The first count pixels of a decoded line as colour indices (indexed
// pictures), or as RGB triples (true colour; a fourth plane scales the
// colour, as alpha over black).
void LineToIndices(const PcxLayout& layout, const uint8_t* line, int count, uint8_t* out);
void LineToRgb(const PcxLayout& layout, const uint8_t* line, int count, uint8_t* out);

// Bytes a pixel takes once decoded: 1 (an index) or 3 (RGB).
inline size_t DecodedPixelBytes(const PcxLayout& layout) {
  return layout.true_colour ? 3 : 1;
}

// Decodes the top-left width x height pixels (width at most the picture's)
// into out, rows of width x DecodedPixelBytes; false when the data ends first.
bool DecodeRows(const PcxLayout& layout, ChunkSource& source, int width, int height, uint8_t* out);

}  // namespace picture
