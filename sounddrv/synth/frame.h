#pragma once
// Reading request frames from a byte stream: u16 function, u16 word count, the
// words, all little-endian. A count over the protocol's bound is refused as soon
// as the header is in, before any word is read.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/sound/protocol.h"
#include "sounddrv/driver_terms.h"

namespace sounddrv {

struct Frame {
  uint16_t function = 0;
  uint16_t count = 0;
  std::array<int16_t, platform::sound::kMaxWords> words{};
};

enum class DecodeStatus { kNeedMore, kFrame, kMalformed };

struct FrameDecoder {
  std::array<uint8_t, 4 + 2 * platform::sound::kMaxWords> bytes{};
  size_t have = 0;
};

// Takes bytes from data until one frame is complete (kFrame: frame filled), the
// data is used up (kNeedMore) or the header is bad (kMalformed). *consumed says
// how many bytes were taken.
DecodeStatus DecodeFrame(FrameDecoder& d, const uint8_t* data, size_t size, size_t* consumed,
                         Frame* frame);
// True when part of a frame has been read.
bool DecoderMidFrame(const FrameDecoder& d);
// The function of the frame being read, once its header is in; -1 before.
int DecoderFunction(const FrameDecoder& d);

}  // namespace sounddrv
