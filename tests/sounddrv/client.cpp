/*
 * Helpers for tests that talk to the driver over a Unix stream socket. ConnectDriver opens the
 * connection and sets a receive time-out, FrameBytes builds a little-endian frame, and SendBytes
 * sends it. ReadBytes reads back exact byte counts, and CallDriver chains these into one call
 * returning the 16-bit reply. TempDir and ReadFirstLine support tests that start driver processes.
 */
#include "client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace sounddrv_test {

int ConnectDriver(const std::string& path, int timeout_ms) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The value-initialised address keeps its last byte zero, so a path that is too long is cut
  // short but still terminated.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  // The time-out is split into seconds and microseconds, so 1500 ms becomes {1, 500000}.
  timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// The frame is the function, the word count, then each word, all as low byte then high byte.
std::vector<uint8_t> FrameBytes(uint16_t function, const std::vector<int16_t>& words) {
  std::vector<uint8_t> b = {static_cast<uint8_t>(function), static_cast<uint8_t>(function >> 8),
                            static_cast<uint8_t>(words.size()),
                            static_cast<uint8_t>(words.size() >> 8)};
  for (int16_t w : words) {
    b.push_back(static_cast<uint8_t>(w));
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(w) >> 8));
  }
  return b;
}

bool SendBytes(int fd, const std::vector<uint8_t>& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::optional<std::vector<uint8_t>> ReadBytes(int fd, size_t n) {
  std::vector<uint8_t> out(n);
  size_t have = 0;
  while (have < n) {
    const ssize_t got = recv(fd, out.data() + have, n - have, 0);
    // An interrupted recv is retried, while a closed peer (0) or a time-out ends the read with
    // nothing.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    have += static_cast<size_t>(got);
  }
  return out;
}

std::optional<int16_t> CallDriver(int fd, uint16_t function, const std::vector<int16_t>& words) {
  if (!SendBytes(fd, FrameBytes(function, words))) return std::nullopt;
  const auto reply = ReadBytes(fd, 2);
  if (!reply) return std::nullopt;
  return static_cast<int16_t>((*reply)[0] | (*reply)[1] << 8);
}

bool ClosedByPeer(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  uint8_t byte;
  // Pending data makes recv return 1, so only end of file gives true.
  return recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TempDir::TempDir() {
  char name[] = "/tmp/sounddrv-test-XXXXXX";
  path = mkdtemp(name);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path, ec);
}

std::string ReadFirstLine(int fd, int timeout_ms) {
  std::string line;
  char c;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, timeout_ms) > 0 && read(fd, &c, 1) == 1 && c != '\n') line += c;
  close(fd);
  return line;
}

}  // namespace sounddrv_test
