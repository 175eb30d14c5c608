// Fuzz target for the run-length decoder alone: any bytes, handed over in
// pieces and asked for in requests of sizes the input chooses, must decode to
// what the plain token-by-token reading gives, and writes must stay inside the
// request (or its scratch bytes, when padded).
//
// Input: one byte of piece size, one of request pattern, then the data.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "picture/pcx/pcx_decoder.h"

namespace {

using namespace picture;

// The plain reading: each byte a literal, or a count byte (C0h and more)
// whose low six bits say how often the next byte repeats. A count byte
// without a value byte ends the data. Reads no further than the output
// reaches at_least bytes.
std::vector<uint8_t> PlainDecode(std::span<const uint8_t> data, size_t at_least) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < data.size() && out.size() < at_least; ++i) {
    if (data[i] < 0xC0) {
      out.push_back(data[i]);
    } else if (i + 1 < data.size()) {
      out.insert(out.end(), data[i] & 0x3Fu, data[i + 1]);
      ++i;
    }
  }
  return out;
}

// Each piece in a buffer of its own, so that the sanitizer sees a read past
// the end of any piece, not only the last.
class CopiedPieces final : public ChunkSource {
 public:
  CopiedPieces(std::span<const uint8_t> data, size_t piece) : data_(data), piece_(piece) {}
  std::span<const uint8_t> NextChunk() override {
    const auto chunk = data_.first(std::min(piece_, data_.size()));
    data_ = data_.subspan(chunk.size());
    copy_ = std::make_unique<uint8_t[]>(chunk.size());
    std::copy(chunk.begin(), chunk.end(), copy_.get());
    return {copy_.get(), chunk.size()};
  }

 private:
  std::span<const uint8_t> data_;
  size_t piece_;
  std::unique_ptr<uint8_t[]> copy_;
};

constexpr uint8_t kGuard = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Pieces of 1 to 255 bytes, or the whole data at once (0).
  const size_t piece = data[0] ? data[0] : SIZE_MAX;
  const uint8_t pattern = data[1];
  const std::span<const uint8_t> encoded(data + 2, size - 2);

  CopiedPieces chunks(encoded, piece);
  RleDecoder rle(chunks);
  const bool padded = pattern & 1;
  // Requests of one size, from 1 to 64 or whole lines of 64 to 4096 bytes.
  const size_t request = (pattern & 2) ? 64 * (1 + (pattern >> 2)) : 1 + (pattern >> 2);
  // Long runs make a few input bytes into much output: a bound on what is
  // compared keeps every input quick.
  constexpr size_t kCompared = 4096;
  const std::vector<uint8_t> expected = PlainDecode(encoded, kCompared + request);
  const size_t spare = padded ? RleDecoder::kScratchBytes : 0;
  std::vector<uint8_t> buffer(request + spare + 1, kGuard);
  size_t at = 0;
  while (at < kCompared) {
    const bool whole =
        padded ? rle.FillPadded(buffer.data(), request) : rle.Fill(buffer.data(), request);
    if (buffer.back() != kGuard) std::abort();  // written past what it may touch
    if (!whole) {
      // Only when the data cannot hold the request.
      if (expected.size() - at >= request) std::abort();
      break;
    }
    if (expected.size() - at < request) std::abort();
    if (std::memcmp(buffer.data(), expected.data() + at, request) != 0) std::abort();
    at += request;
  }
  return 0;
}
