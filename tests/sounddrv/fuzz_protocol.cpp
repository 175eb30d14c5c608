// Fuzz target: bytes from a client, through the frame reader and the driver's
// calls, with the chip rendering a little after every call.
#include <cstddef>
#include <cstdint>

#include "platform/sound/protocol.h"
#include "sounddrv/synth/driver.h"
#include "sounddrv/synth/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sounddrv::Driver driver;
  sounddrv::DriverConfig config;
  config.refusal_wait_ms = 0;
  config.output_rate = 44100;
  sounddrv::DriverInit(driver, config);
  sounddrv::FrameDecoder decoder;
  int16_t out[64];
  // The stream arrives in pieces of varying size, as reads from a socket do.
  size_t piece = 1;
  while (size > 0) {
    const size_t n = piece < size ? piece : size;
    size_t offset = 0;
    while (offset < n) {
      size_t used = 0;
      sounddrv::Frame frame;
      const auto status = sounddrv::DecodeFrame(decoder, data + offset, n - offset, &used, &frame);
      offset += used;
      if (status == sounddrv::DecodeStatus::kMalformed) return 0;
      if (status == sounddrv::DecodeStatus::kNeedMore) break;
      if (frame.function == platform::sound::kIdentify ||
          frame.function == platform::sound::kStop) {
        continue;
      }
      bool malformed = false;
      sounddrv::DriverCall(driver, frame, &malformed);
      if (malformed) return 0;
      sounddrv::DriverRenderLive(driver, out, 64);
    }
    data += n;
    size -= n;
    piece = piece * 7 % 61 + 1;
  }
  return 0;
}
