/*
 * Checks a PCX file held in memory and decodes it whole. InspectPcx reads and checks the header,
 * takes the indexed colours and finds where the run-length data ends. DecodePcx then rejects
 * pictures over the pixel limit or too big for their data before allocating, and decodes every row
 * into indices or RGB.
 */
#include "picture/pcx/pcx_image.h"

namespace picture {

PcxError InspectPcx(std::span<const uint8_t> file, PcxFileParts& parts) {
  if (file.size() < kPcxHeaderBytes) return ShortFileError(file);
  parts.header = ReadPcxHeader(file.first<kPcxHeaderBytes>());
  if (const PcxError e = CheckPcxHeader(parts.header, parts.layout); e != PcxError::kOk) return e;
  parts.data_end = file.size();
  if (!parts.layout.true_colour) {
    const auto end = file.size() >= kPcxTailPaletteBytes ? file.last(kPcxTailPaletteBytes)
                                                         : std::span<const uint8_t>{};
    bool tail = false;
    parts.colours = IndexedColours(parts.header, parts.layout, file.size(), end, &tail);
    // The tail palette sits after the picture data, so the data stops before it.
    if (tail) parts.data_end -= kPcxTailPaletteBytes;
  }
  return PcxError::kOk;
}

PcxError DecodePcx(std::span<const uint8_t> file, DecodedPicture& out, DecodeLimits limits) {
  out = DecodedPicture{};
  PcxFileParts parts;
  if (const PcxError e = InspectPcx(file, parts); e != PcxError::kOk) return e;
  const PcxLayout& layout = parts.layout;
  const uint64_t pixels = uint64_t(layout.width) * uint64_t(layout.height);
  if (pixels > limits.max_pixels) return PcxError::kTooLarge;
  const auto data = file.subspan(kPcxHeaderBytes, parts.data_end - kPcxHeaderBytes);
  // Even at 63 bytes for every two, this data could not fill the rows; nothing is allocated.
  if (!DataCanHold(layout, data.size(), uint64_t(layout.height))) return PcxError::kTruncated;

  out.layout = layout;
  if (!layout.true_colour) out.colours = parts.colours;
  auto& pixels_out = layout.true_colour ? out.rgb : out.indices;
  pixels_out.resize(size_t(pixels) * DecodedPixelBytes(layout));
  MemoryChunks chunks(data);
  if (!DecodeRows(layout, chunks, layout.width, layout.height, pixels_out.data())) {
    // A failed decode leaves no partial picture behind.
    out = DecodedPicture{};
    return PcxError::kTruncated;
  }
  return PcxError::kOk;
}

}  // namespace picture
