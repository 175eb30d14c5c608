#pragma once
// A whole PCX picture decoded from memory: the colour indices with the
// picture's colours, or RGB for a true-colour picture.

#include <cstdint>
#include <span>
#include <vector>

#include "picture/pcx/pcx_decoder.h"
#include "picture/pcx/pcx_header.h"

namespace picture {

struct DecodeLimits {
  uint64_t max_pixels = uint64_t{64} << 20;
};

struct DecodedPicture {
  PcxLayout layout;
  PictureColours colours;        // indexed pictures
  std::vector<uint8_t> indices;  // width x height, indexed pictures
  std::vector<uint8_t> rgb;      // width x height x 3, true colour
};

// The data region and colours of a file: where the run-length data ends and
// which colours an indexed picture uses.
struct PcxFileParts {
  PcxHeader header;
  PcxLayout layout;
  uint64_t data_end = 0;   // offset just past the picture data
  PictureColours colours;  // indexed pictures
};

// Checks the header of a whole file and finds its data region.
PcxError InspectPcx(std::span<const uint8_t> file, PcxFileParts& parts);

PcxError DecodePcx(std::span<const uint8_t> file, DecodedPicture& out, DecodeLimits limits = {});

}  // namespace picture
