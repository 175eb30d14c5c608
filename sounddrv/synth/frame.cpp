/*
 * Reassembles request frames from bytes that may arrive in pieces of any size. DecodeFrame copies
 * into the FrameDecoder's buffer, first the header and then as many words as its count names, and
 * keeps partial bytes between calls, so the caller feeds each new piece from where *consumed left
 * off. WordsForFunction gives the fewest words each function needs.
 */
#include "sounddrv/synth/frame.h"

#include <algorithm>

#include "platform/little_endian.h"
#include "platform/sound/protocol.h"

namespace sounddrv {

namespace {

namespace fn = platform::sound::fn;

constexpr size_t kHeader = 4;

uint16_t Word(const uint8_t* p) {
  return platform::ReadLeU16(p);
}

}  // namespace

DecodeStatus DecodeFrame(FrameDecoder& d, const uint8_t* data, size_t size, size_t* consumed,
                         Frame* frame) {
  *consumed = 0;
  while (true) {
    size_t want = kHeader;
    if (d.have >= kHeader) {
      const uint16_t count = Word(&d.bytes[2]);
      // The bad header stays in the buffer, so each later call answers kMalformed at once unless
      // the caller clears the decoder.
      if (count > platform::sound::kMaxWords) return DecodeStatus::kMalformed;
      want = kHeader + 2u * count;
      if (d.have == want) {
        frame->function = Word(&d.bytes[0]);
        frame->count = count;
        for (uint16_t i = 0; i < count; ++i) {
          frame->words[i] = static_cast<int16_t>(Word(&d.bytes[kHeader + 2u * i]));
        }
        d.have = 0;
        return DecodeStatus::kFrame;
      }
    }
    if (*consumed == size) return DecodeStatus::kNeedMore;
    // Never takes past the current frame's end: bytes of the next frame stay in data for the next
    // call.
    const size_t take = std::min(want - d.have, size - *consumed);
    std::copy_n(data + *consumed, take, d.bytes.begin() + static_cast<std::ptrdiff_t>(d.have));
    d.have += take;
    *consumed += take;
  }
}

bool DecoderMidFrame(const FrameDecoder& d) {
  return d.have > 0;
}

int DecoderFunction(const FrameDecoder& d) {
  return d.have >= kHeader ? Word(&d.bytes[0]) : -1;
}

int WordsForFunction(uint16_t function) {
  switch (function) {
    case fn::kReset:
    case fn::kBusy:
    case fn::kFlush:
    case platform::sound::kIdentify:
    case platform::sound::kStop:
      return 0;
    case fn::kPlay:
    case fn::kPercussive:
    case fn::kTranspose:
    case fn::kSelectVoice:
    case fn::kTicksPerBeat:
    case fn::kWaveformSelect:
      return 1;
    case fn::kStartTime:
      return 2;
    case fn::kTempo:
      return 3;
    case fn::kVolume:
      return 4;
    case fn::kNote:
    case fn::kPitchBend:
      return 5;
    case fn::kTimbre:
      return platform::sound::kTimbreWords + 2;
    default:
      // An unknown function gives -1, which never exceeds a frame's count, so DriverCall passes it
      // on and Carry answers 0.
      return -1;
  }
}

}  // namespace sounddrv
