/*
 * Builds PCX files in memory: a 128-byte header filled from PcxFields, then run-length encoded
 * scan-line bytes, then any tail bytes appended as given. MakePcx encodes all raw lines as one
 * stream through RleEncode, so its runs may cross line ends; RleEncodeLines encodes each line on
 * its own.
 */
#include "picture/pcx_writer.h"

#include <algorithm>

#include "platform/little_endian.h"

namespace picture {

int PcxBytesPerLine(int width, int bits) {
  // The bits of a line rounded up to whole bytes, then up to an even count: width 5 at 1 bit gives
  // 1 byte, then 2; width 3 at 8 bits gives 3, then 4.
  return ((width * bits + 7) / 8 + 1) & ~1;
}

std::vector<uint8_t> PcxHeaderBytes(const PcxFields& s) {
  std::vector<uint8_t> h(128, 0);
  auto word = [&h](size_t at, int v) { platform::WriteLe16(&h[at], static_cast<uint16_t>(v)); };
  // Byte 0 is the PCX marker and byte 2 the run-length encoding value.
  h[0] = 10;
  h[1] = s.version;
  h[2] = 1;
  h[3] = s.bits;
  word(4, s.xmin);
  word(6, s.ymin);
  // The far edges are stored as inclusive coordinates, so a reader's width is xmax - xmin + 1.
  word(8, s.xmin + s.width - 1);
  word(10, s.ymin + s.height - 1);
  word(12, 72);
  word(14, 72);
  // At most 48 palette bytes are copied; a shorter palette leaves the rest zero.
  for (size_t i = 0; i < s.palette.size() && i < 48; ++i) h[16 + i] = s.palette[i];
  h[65] = s.planes;
  const int bpl = s.bytes_per_line != 0 ? s.bytes_per_line : PcxBytesPerLine(s.width, s.bits);
  word(66, bpl);
  word(68, 1);
  return h;
}

std::vector<uint8_t> RleEncode(std::span<const uint8_t> raw) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < raw.size();) {
    size_t run = 1;
    while (i + run < raw.size() && raw[i + run] == raw[i] && run < 63) ++run;
    // A count byte comes before any run and before a single byte with both top bits set, so a
    // reader never takes that byte as a count: a lone C5h becomes C1h C5h. The count fits in the
    // low six bits, so 63 is the longest run.
    if (run > 1 || raw[i] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
    out.push_back(raw[i]);
    i += run;
  }
  return out;
}

std::vector<uint8_t> RleEncodeLines(std::span<const uint8_t> raw, size_t line_bytes) {
  if (line_bytes == 0) return RleEncode(raw);
  std::vector<uint8_t> out;
  for (size_t at = 0; at < raw.size(); at += line_bytes) {
    // The last piece may be shorter than line_bytes.
    const auto line = RleEncode(raw.subspan(at, std::min(line_bytes, raw.size() - at)));
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

std::vector<uint8_t> MakePcx(const PcxFields& fields, std::span<const uint8_t> raw_lines,
                             std::span<const uint8_t> tail) {
  std::vector<uint8_t> file = PcxHeaderBytes(fields);
  const auto data = RleEncode(raw_lines);
  file.insert(file.end(), data.begin(), data.end());
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

}  // namespace picture
