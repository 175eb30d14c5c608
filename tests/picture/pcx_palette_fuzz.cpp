// Fuzz target for reading a PCX picture's colours (the header's palette or CGA
// bytes, the 256-colour palette at the end of the file), without decoding the
// pixels or reducing colours, so that it runs many times faster than the
// pcx_colours target and reaches deep into the palette cases.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "picture/pcx/pcx_header.h"

namespace {

using namespace platform::picture;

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

  PictureColours colours;
  if (layout.colours == 256) {
    const uint8_t marker = size >= kPcxTailPaletteBytes ? data[size - kPcxTailPaletteBytes] : 0;
    const bool tail = HasTailPalette(layout, size, marker);
    colours = TailColours(tail ? file.last(kPcxTailPaletteBytes) : std::span<const uint8_t>{});
  } else {
    colours = HeaderColours(header, layout);
  }
  if (!ValidCount(colours.count) || colours.count < layout.colours) std::abort();
  if (colours.from_cga_bytes) {
    const auto four = CgaFourColours(colours.cga);
    if (colours.count != 4 || !std::equal(four.begin(), four.end(), colours.rgb.begin())) {
      std::abort();
    }
  }
  return 0;
}
