#pragma once
// 16-bit little-endian words in byte buffers, as the files store them.

#include <cstdint>

namespace storage {

inline int16_t GetWord(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

inline void PutWord(uint8_t* p, int16_t value) {
  const auto bits = static_cast<uint16_t>(value);
  p[0] = static_cast<uint8_t>(bits & 0xFF);
  p[1] = static_cast<uint8_t>(bits >> 8);
}

}  // namespace storage
