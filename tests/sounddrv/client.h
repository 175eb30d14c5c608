#pragma once
// A plain test client of the driver's socket: raw frames in, raw bytes out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sounddrv_test {

// Connected socket or -1. Replies time out after timeout_ms.
int ConnectDriver(const std::string& path, int timeout_ms = 3000);
std::vector<uint8_t> FrameBytes(uint16_t function, const std::vector<int16_t>& words);
bool SendBytes(int fd, const std::vector<uint8_t>& bytes);
// AX of one call; nothing when the connection closed or timed out.
std::optional<int16_t> CallDriver(int fd, uint16_t function,
                                  const std::vector<int16_t>& words = {});
// Reads exactly n bytes; nothing on close or time-out.
std::optional<std::vector<uint8_t>> ReadBytes(int fd, size_t n);
// The first line a process writes to fd (without its newline), or what came
// before it ended or went quiet for timeout_ms; closes fd.
std::string ReadFirstLine(int fd, int timeout_ms = 10000);
// True when the driver closed the connection (end of file) within timeout_ms.
bool ClosedByPeer(int fd, int timeout_ms = 2000);
// A temporary directory, removed with its contents by the destructor.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
};

}  // namespace sounddrv_test
