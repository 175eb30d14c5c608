#include "platform/sound/driver.h"

#include <cstring>
#include <utility>

#include "platform/little_endian.h"
#include "platform/sound/socket_transport.h"

namespace platform::sound {

namespace {

struct SoundDriverState {
  SocketTransport socket;
  DriverTransport* transport = &socket;
  bool lost = false;
  bool busy = false;
};

SoundDriverState& State() {
  static SoundDriverState state;
  return state;
}

class ResidentTransport final : public DriverTransport {
 public:
  IdentityReply FetchIdentity(uint8_t (&bytes)[kIdentityBytes]) override {
    return State().transport->FetchIdentity(bytes);
  }
  std::optional<int16_t> Call(uint16_t function, std::span<const DriverArg> args) override {
    const int16_t ax = SoundDriverCall(function, args);
    if (SoundDriverLost()) return std::nullopt;
    return ax;
  }
};

}  // namespace

DriverTransport& ResidentDriver() {
  static ResidentTransport resident;
  return resident;
}

void InstallDriverTransport(DriverTransport* transport) {
  SoundDriverState& s = State();
  s.socket.Disconnect();
  s.transport = transport != nullptr ? transport : &s.socket;
  s.lost = false;
}

DriverVersion DetectSoundDriver() {
  uint8_t bytes[kIdentityBytes] = {};
  const IdentityReply reply = State().transport->FetchIdentity(bytes);
  State().busy = reply == IdentityReply::kBusy;
  if (reply != IdentityReply::kAnswered) return 0;
  // The three bytes between the signature and the entry are not looked at.
  if (std::memcmp(bytes + 2, kSignature, kSignatureLength) != 0) return 0;
  return static_cast<DriverVersion>(ReadLeU16(bytes));
}

int16_t SoundDriverCall(uint16_t function, std::initializer_list<DriverArg> args) {
  return SoundDriverCall(function, std::span<const DriverArg>(args.begin(), args.size()));
}

int16_t SoundDriverCall(uint16_t function, std::span<const DriverArg> args) {
  SoundDriverState& s = State();
  if (s.lost) return 0;
  std::optional<int16_t> ax = s.transport->Call(function, args);
  if (!ax) {
    s.lost = true;
    return 0;
  }
  return *ax;
}

bool SoundDriverBusy() {
  return State().busy;
}

bool SoundDriverLost() {
  return State().lost;
}

void SetDriverWaitNotice(std::function<void(bool waiting)> notice) {
  State().socket.SetWaitNotice(std::move(notice));
}

int FlattenDriverArgs(std::span<const DriverArg> args, uint16_t (&words)[kMaxWords]) {
  int count = 0;
  for (const DriverArg& arg : args) {
    if (!arg.IsBlock()) {
      if (count >= kMaxWords) return -1;
      words[count++] = arg.Word();
      continue;
    }
    DriverWords block = arg.Block();
    if (block.count > kMaxWords - count || (block.count > 0 && block.data == nullptr)) return -1;
    for (uint16_t i = 0; i < block.count; ++i) {
      words[count++] = static_cast<uint16_t>(block.data[i]);
    }
  }
  return count;
}

}  // namespace platform::sound
