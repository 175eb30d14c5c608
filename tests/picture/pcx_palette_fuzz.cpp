// Fuzz target for reading a PCX picture's colours (the header's palette or CGA
// bytes, the 256-colour palette at the end of the file) through the choice
// every reader makes of where they come from, without decoding the pixels or
// reducing colours, so that it runs many times faster than the pcx_colours
// target and reaches deep into the palette cases.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "picture/pcx/pcx_header.h"

namespace {

using namespace picture;

bool ValidCount(int count) {
  return count == 2 || count == 4 || count == 8 || count == 16 || count == 256;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kPcxHeaderBytes) return 0;
  const std::span<const uint8_t> file(data, size);
  const PcxHeader header = ReadPcxHeader(file.first<kPcxHeaderBytes>());
  PcxLayout layout;
  if (CheckPcxHeader(header, layout) != PcxError::kOk || layout.true_colour) return 0;

  // The last bytes as the in-memory reader hands them over.
  const auto end =
      size >= kPcxTailPaletteBytes ? file.last(kPcxTailPaletteBytes) : std::span<const uint8_t>{};
  bool tail = false;
  const PictureColours colours = IndexedColours(header, layout, size, end, &tail);
  if (!ValidCount(colours.count) || colours.count < layout.colours) std::abort();
  // A palette is taken only from a 256-colour file long enough to hold the
  // header and the palette, whose marker byte is in place.
  if (tail && (layout.colours != 256 || size < kPcxHeaderBytes + kPcxTailPaletteBytes ||
               end[0] != kPcxTailPaletteMarker)) {
    std::abort();
  }
  if (colours.from_cga_bytes) {
    const auto four = CgaFourColours(colours.cga);
    if (colours.count != 4 || !std::equal(four.begin(), four.end(), colours.rgb.begin())) {
      std::abort();
    }
  }
  return 0;
}
