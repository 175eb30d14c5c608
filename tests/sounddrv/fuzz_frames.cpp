// Fuzz target: the frame reader alone, without the driver's calls and the
// chip, so that it runs millions of inputs in minutes. The stream is read
// twice, whole and in pieces of varying size as reads from a socket bring it:
// both readings must give the same frames and end the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sounddrv/synth/frame.h"

namespace {

struct Reading {
  std::vector<sounddrv::Frame> frames;
  bool malformed = false;
};

bool SameFrame(const sounddrv::Frame& a, const sounddrv::Frame& b) {
  if (a.function != b.function || a.count != b.count) return false;
  for (uint16_t i = 0; i < a.count; ++i) {
    if (a.words[i] != b.words[i]) return false;
  }
  return true;
}

Reading Read(const uint8_t* data, size_t size, bool in_pieces) {
  Reading r;
  sounddrv::FrameDecoder decoder;
  size_t piece = in_pieces ? 1 : size;
  while (size > 0) {
    const size_t n = piece < size ? piece : size;
    size_t offset = 0;
    while (offset < n) {
      size_t used = 0;
      sounddrv::Frame frame;
      const auto status = sounddrv::DecodeFrame(decoder, data + offset, n - offset, &used, &frame);
      if (used > n - offset) std::abort();
      offset += used;
      if (status == sounddrv::DecodeStatus::kMalformed) {
        r.malformed = true;
        return r;
      }
      if (status == sounddrv::DecodeStatus::kNeedMore) {
        if (offset != n) std::abort();  // more was wanted than it took
        break;
      }
      if (frame.count > platform::sound::kMaxWords) std::abort();
      sounddrv::WordsForFunction(frame.function);
      r.frames.push_back(frame);
    }
    data += n;
    size -= n;
    if (in_pieces) piece = piece * 7 % 61 + 1;
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Reading whole = Read(data, size, false);
  const Reading pieces = Read(data, size, true);
  if (whole.malformed != pieces.malformed || whole.frames.size() != pieces.frames.size()) {
    std::abort();
  }
  for (size_t i = 0; i < whole.frames.size(); ++i) {
    if (!SameFrame(whole.frames[i], pieces.frames[i])) std::abort();
  }
  return 0;
}
