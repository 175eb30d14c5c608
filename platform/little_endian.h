#pragma once
// Little-endian numbers in byte buffers: the PC's byte order, in which every
// file and every frame to the sound driver stores them.

#include <cstdint>

namespace platform {

inline uint16_t ReadLeU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int16_t ReadLe16(const uint8_t* p) {
  return static_cast<int16_t>(ReadLeU16(p));
}
inline uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void WriteLe16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value & 0xFF);
  p[1] = static_cast<uint8_t>(value >> 8);
}
inline void WriteLe16(uint8_t* p, int16_t value) {
  WriteLe16(p, static_cast<uint16_t>(value));
}
inline void WriteLe32(uint8_t* p, uint32_t value) {
  WriteLe16(p, static_cast<uint16_t>(value & 0xFFFF));
  WriteLe16(p + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace platform
