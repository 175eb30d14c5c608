#pragma once
// Whole-frame reads and writes on a stream socket to or from the sound driver.

#include <cstddef>
#include <cstdint>

namespace platform::sound {

// Each returns false when the peer has gone or the socket failed before all
// bytes moved. Writing never raises SIGPIPE.
bool WriteAll(int fd, const uint8_t* data, size_t size);
bool ReadAll(int fd, uint8_t* data, size_t size);
// Reads until size bytes have come or the peer has gone; how many came.
size_t ReadUpTo(int fd, uint8_t* data, size_t size);

}  // namespace platform::sound
