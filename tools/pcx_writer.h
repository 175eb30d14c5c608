#pragma once
// Writes PCX files: the header from its fields, and scan lines run-length
// encoded the way the format's first writers did. Used to make the demo pictures and the
// tests' hand-made files.

#include <cstdint>
#include <span>
#include <vector>

namespace picture {

struct PcxFields {
  uint8_t version = 5;
  uint8_t bits = 8;
  uint8_t planes = 1;
  int16_t xmin = 0, ymin = 0;
  int width = 1, height = 1;
  int bytes_per_line = 0;        // 0: the least that holds a line, rounded up to even
  std::vector<uint8_t> palette;  // up to 48 header bytes
};

// The 128-byte header.
std::vector<uint8_t> PcxHeaderBytes(const PcxFields& fields);
// Run-length encodes bytes (runs of up to 63, a count byte before any
// literal of C0h or more). Runs go on across line ends.
std::vector<uint8_t> RleEncode(std::span<const uint8_t> raw);
// A whole file: header, the encoded scan lines (every plane of every line,
// padding included) and an optional tail.
std::vector<uint8_t> MakePcx(const PcxFields& fields, std::span<const uint8_t> raw_lines,
                             std::span<const uint8_t> tail = {});

}  // namespace picture
