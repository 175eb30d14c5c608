#pragma once
// Writes PCX files: the header from its fields, and scan lines run-length
// encoded the way the format's first writers did. The kit writes the
// pictures it makes with it; the demo and the tests make their files with it.

#include <cstddef>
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

// The bytes one plane of a scan line takes when bytes_per_line is 0.
int PcxBytesPerLine(int width, int bits);

// The 128-byte header.
std::vector<uint8_t> PcxHeaderBytes(const PcxFields& fields);
// Run-length encodes bytes (runs of up to 63, a count byte before any
// literal of C0h or more). Runs go on across line ends.
std::vector<uint8_t> RleEncode(std::span<const uint8_t> raw);
// The same, each piece of line_bytes (one plane of one scan line) alone:
// runs end with every line, as every reader of the format expects.
std::vector<uint8_t> RleEncodeLines(std::span<const uint8_t> raw, size_t line_bytes);
// A whole file: header, the encoded scan lines (every plane of every line,
// padding included) and an optional tail.
std::vector<uint8_t> MakePcx(const PcxFields& fields, std::span<const uint8_t> raw_lines,
                             std::span<const uint8_t> tail = {});

}  // namespace picture
