#pragma once
// The driver inside the calling program: songplay's calls go straight to the
// driver's own call handling, as the server would carry them out for a
// program on its socket, without any socket or resident driver.

#include <functional>

#include "platform/sound/driver.h"
#include "sounddrv/driver.h"

namespace sounddrv {

class InProcessTransport final : public platform::sound::DriverTransport {
 public:
  // `after_call` runs after every call; when it gives false the caller has
  // gone (as a program that hangs up) and later calls are not carried out.
  explicit InProcessTransport(Driver& driver, std::function<bool()> after_call = {})
      : driver_(driver), after_call_(std::move(after_call)) {}

  platform::sound::IdentityReply FetchIdentity(
      uint8_t (&bytes)[platform::sound::kIdentityBytes]) override;
  std::optional<int16_t> Call(uint16_t function,
                              std::span<const platform::sound::DriverArg> args) override;

 private:
  Driver& driver_;
  std::function<bool()> after_call_;
};

}  // namespace sounddrv
