#include "sounddrv/in_process_transport.h"

#include "sounddrv/frame.h"
#include "sounddrv/server.h"

namespace sounddrv {

namespace ps = platform::sound;

ps::IdentityReply InProcessTransport::FetchIdentity(uint8_t (&bytes)[ps::kIdentityBytes]) {
  IdentityBytes(bytes);
  return ps::IdentityReply::kAnswered;
}

std::optional<int16_t> InProcessTransport::Call(uint16_t function,
                                                std::span<const ps::DriverArg> args) {
  uint16_t words[ps::kMaxWords];
  const int count = ps::FlattenDriverArgs(args, words);
  if (count < 0) return std::nullopt;
  Frame frame;
  frame.function = function;
  frame.count = static_cast<uint16_t>(count);
  for (int i = 0; i < count; ++i) frame.words[i] = static_cast<int16_t>(words[i]);
  bool malformed = false;
  const int16_t ax = DriverCall(driver_, frame, &malformed);
  // The server hangs up on a malformed call; so does this.
  if (malformed) return std::nullopt;
  if (after_call_ && !after_call_()) return std::nullopt;
  return ax;
}

}  // namespace sounddrv
