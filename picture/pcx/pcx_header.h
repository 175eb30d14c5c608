#pragma once
// The 128-byte header of a PCX picture (the published format), checked
// before anything is allocated, and the picture's colours that the header or
// the end of the file carries.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "picture/colour.h"

namespace picture {

constexpr size_t kPcxHeaderBytes = 128;
// Marker byte and 256 RGB triples at the very end of a 256-colour picture.
constexpr size_t kPcxTailPaletteBytes = 769;
constexpr uint8_t kPcxTailPaletteMarker = 0x0C;

enum class PcxError {
  kOk,
  kNotPcx,       // no PCX header
  kUnsupported,  // a PCX variant no program of the time wrote
  kBadSize,      // sizes that contradict each other
  kTruncated,    // the picture data ends early
  kHeaderCut,    // the file ends inside its header
  kTooLarge,     // more pixels than the caller allows
  kReadFailed,   // the file could not be read
};

const char* PcxErrorText(PcxError error);

struct PcxHeader {
  uint8_t manufacturer = 0;
  uint8_t version = 0;
  uint8_t encoding = 0;
  uint8_t bits_per_pixel = 0;
  int16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  std::array<uint8_t, 48> palette{};
  uint8_t planes = 0;
  uint16_t bytes_per_line = 0;
  uint16_t palette_info = 0;
};

// What the header says about the pixels, once checked.
struct PcxLayout {
  int width = 0;
  int height = 0;
  int bits = 0;    // per pixel per plane
  int planes = 0;  // 1 to 4
  int bytes_per_line = 0;
  size_t line_bytes = 0;     // one decoded scan line, every plane
  int colours = 0;           // 2 to 256; 0 for true colour
  bool true_colour = false;  // 8 bits x 3 or 4 planes
  bool alpha = false;        // the fourth plane of a 32-bit picture
};

PcxHeader ReadPcxHeader(std::span<const uint8_t, kPcxHeaderBytes> bytes);

// What a file shorter than a header is: kHeaderCut when its first three bytes
// say PCX (the marker, a version and run-length encoding), else kNotPcx.
PcxError ShortFileError(std::span<const uint8_t> start);
PcxError CheckPcxHeader(const PcxHeader& header, PcxLayout& layout);

// The colours of an indexed picture.
struct PictureColours {
  int count = 0;  // entries in use: 2, 4, 8, 16 or 256
  std::array<platform::display::Rgb, 256> rgb{};
  // A 2-bit picture whose header holds the CGA's palette bytes rather than
  // RGB triples; rgb then holds what those settings show.
  bool from_cga_bytes = false;
  CgaSettings cga;
};

// The colours of a picture of up to 16 colours, from its header: version 3
// and an all-black header carry no palette and get the standard EGA colours
// (black and white for two colours).
PictureColours HeaderColours(const PcxHeader& header, const PcxLayout& layout);

// The colours of a 256-colour picture: the palette at the end of the file
// when there is one (tail points at its 769 bytes), else a grey ramp.
PictureColours TailColours(std::span<const uint8_t> tail);

// Whether the last 769 bytes of a file of this size hold the 256-colour palette.
inline bool HasTailPalette(const PcxLayout& layout, uint64_t file_size, uint8_t marker) {
  return !layout.true_colour && layout.colours == 256 &&
         file_size >= kPcxHeaderBytes + kPcxTailPaletteBytes && marker == kPcxTailPaletteMarker;
}

// The colours of an indexed picture, as every reader takes them: from the
// header for up to 16 colours; for 256 from the palette at the end of the file
// when there is one, else a grey ramp. `end` holds the file's last 769 bytes
// (may be empty when the file is shorter or has 256 colours no more); *tail
// tells whether they were the palette, which the picture data then stops
// before.
PictureColours IndexedColours(const PcxHeader& header, const PcxLayout& layout, uint64_t file_size,
                              std::span<const uint8_t> end, bool* tail);

}  // namespace picture
