#include "platform/sound/socket_transport.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/little_endian.h"
#include "platform/sound/socket_io.h"

namespace platform::sound {

namespace {

// A listener that never identifies itself must not hang the player. Calls get
// no limit: a driver serving another program holds ours until that one ends.
constexpr int kIdentifyTimeoutSeconds = 10;
// A call unanswered this long is held by a driver busy with another program.
constexpr int kSlowAnswerMs = 300;

int ConnectTo(const std::string& path, int type) {
  sockaddr_un addr{};
  if (path.empty() || path.size() >= sizeof(addr.sun_path)) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// Only a driver run by this very user may receive our calls and answer them.
bool PeerIsOurUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) {
    return false;
  }
  return cred.uid == getuid();
}

void SetReceiveTimeout(int fd, int seconds) {
  timeval tv{};
  tv.tv_sec = seconds;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
}

}  // namespace

SocketTransport::~SocketTransport() {
  Disconnect();
}

void SocketTransport::Disconnect() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool SocketTransport::EnsureConnected() {
  if (fd_ >= 0) return true;
  const std::string path = DriverSocketPath();
  int fd = ConnectTo(path, SOCK_STREAM);
  // A driver may keep its frames as packets; both carry the same bytes.
  if (fd < 0 && errno == EPROTOTYPE) fd = ConnectTo(path, SOCK_SEQPACKET);
  if (fd < 0) return false;
  if (!PeerIsOurUser(fd)) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool SocketTransport::SendFrame(uint16_t function, const uint16_t* words, int count) {
  uint8_t frame[4 + 2 * kMaxWords];
  WriteLe16(frame, function);
  WriteLe16(frame + 2, static_cast<uint16_t>(count));
  for (int i = 0; i < count; ++i) WriteLe16(frame + 4 + 2 * i, words[i]);
  return WriteAll(fd_, frame, 4 + 2 * static_cast<size_t>(count));
}

IdentityReply SocketTransport::FetchIdentity(uint8_t (&bytes)[kIdentityBytes]) {
  if (!EnsureConnected()) return IdentityReply::kNoAnswer;
  SetReceiveTimeout(fd_, kIdentifyTimeoutSeconds);
  // A driver that turns us away may have closed before our request arrived:
  // its notice is read all the same.
  const bool sent = SendFrame(kIdentify, nullptr, 0);
  const size_t got = ReadUpTo(fd_, bytes, kIdentityBytes);
  SetReceiveTimeout(fd_, 0);
  if (sent && got == kIdentityBytes) return IdentityReply::kAnswered;
  Disconnect();
  const bool busy = got == 2 && ReadLeU16(bytes) == kBusyNotice;
  return busy ? IdentityReply::kBusy : IdentityReply::kNoAnswer;
}

std::optional<int16_t> SocketTransport::Call(uint16_t function, std::span<const DriverArg> args) {
  uint16_t words[kMaxWords];
  int count = FlattenDriverArgs(args, words);
  if (count < 0 || !EnsureConnected()) return std::nullopt;
  uint8_t reply[2];
  if (!SendFrame(function, words, count) || !ReadAnswer(reply)) {
    Disconnect();
    return std::nullopt;
  }
  return ReadLe16(reply);
}

bool SocketTransport::ReadAnswer(uint8_t (&reply)[2]) {
  bool waited = false;
  if (wait_notice_) {
    pollfd p{fd_, POLLIN, 0};
    int rc;
    do {
      rc = poll(&p, 1, kSlowAnswerMs);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) {
      waited = true;
      wait_notice_(true);
    }
  }
  const bool read = ReadAll(fd_, reply, sizeof(reply));
  if (waited) wait_notice_(false);
  return read;
}

}  // namespace platform::sound
