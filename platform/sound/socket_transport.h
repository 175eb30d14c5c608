#pragma once
// The driver reached through its Unix socket (DriverSocketPath()). The
// connection is opened on first use and kept for the whole run; a peer that is
// not running as our own user is never talked to.

#include <functional>
#include <utility>

#include "platform/sound/driver.h"

namespace platform::sound {

class SocketTransport final : public DriverTransport {
 public:
  SocketTransport() = default;
  SocketTransport(const SocketTransport&) = delete;
  SocketTransport& operator=(const SocketTransport&) = delete;
  ~SocketTransport() override;

  IdentityReply FetchIdentity(uint8_t (&bytes)[kIdentityBytes]) override;
  std::optional<int16_t> Call(uint16_t function, std::span<const DriverArg> args) override;

  void Disconnect();
  // Told when a call's answer is slow to come, and when it has come.
  void SetWaitNotice(std::function<void(bool waiting)> notice) { wait_notice_ = std::move(notice); }

 private:
  bool EnsureConnected();
  bool SendFrame(uint16_t function, const uint16_t* words, int count);

  bool ReadAnswer(uint8_t (&reply)[2]);

  int fd_ = -1;
  std::function<void(bool waiting)> wait_notice_;
};

}  // namespace platform::sound
