/*
 * Finds the EXIF orientation in a JPEG APP1 payload and turns a picture so that it shows as
 * intended. ExifOrientation checks the signature, reads the TIFF header's byte order and scans
 * only the first directory for the orientation tag. Any missing, malformed or out-of-range part
 * gives kOrientationAsStored. Oriented then copies the pixels through the chosen mapping.
 */
#include "picture/make/exif_orientation.h"

#include <cstring>

namespace picture {

using platform::display::Frame;

namespace {

constexpr uint8_t kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr size_t kEntryBytes = 12;

// The TIFF block after the signature, read in the byte order its header names.
class TiffBlock {
 public:
  explicit TiffBlock(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  // Written as a subtraction so that a huge offset from the file cannot overflow at + count.
  bool Readable(size_t at, size_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }
  uint16_t Word(size_t at) const {
    return big_ ? uint16_t(bytes_[at] << 8 | bytes_[at + 1])
                : uint16_t(bytes_[at + 1] << 8 | bytes_[at]);
  }
  uint32_t Long(size_t at) const {
    // A long is two words in the block's byte order, with the high word first in big-endian order.
    return big_ ? uint32_t(Word(at)) << 16 | Word(at + 2) : uint32_t(Word(at + 2)) << 16 | Word(at);
  }
  // False unless the block starts with a TIFF header: "II" or "MM", then 42.
  bool ReadHeader() {
    if (!Readable(0, 8)) return false;
    if (bytes_[0] == 'I' && bytes_[1] == 'I') {
      big_ = false;
    } else if (bytes_[0] == 'M' && bytes_[1] == 'M') {
      big_ = true;
    } else {
      return false;
    }
    return Word(2) == 42;
  }

 private:
  std::span<const uint8_t> bytes_;
  bool big_ = false;
};

}  // namespace

int ExifOrientation(std::span<const uint8_t> app1) {
  if (app1.size() < sizeof kExifSignature ||
      std::memcmp(app1.data(), kExifSignature, sizeof kExifSignature) != 0) {
    return kOrientationAsStored;
  }
  TiffBlock tiff(app1.subspan(sizeof kExifSignature));
  if (!tiff.ReadHeader()) return kOrientationAsStored;
  // The first directory describes the main picture: only it is read.
  const size_t directory = tiff.Long(4);
  if (!tiff.Readable(directory, 2)) return kOrientationAsStored;
  const size_t entries = tiff.Word(directory);
  for (size_t i = 0; i < entries; ++i) {
    const size_t at = directory + 2 + i * kEntryBytes;
    // A directory cut short by the end of the block ends the search.
    if (!tiff.Readable(at, kEntryBytes)) break;
    if (tiff.Word(at) != kOrientationTag) continue;
    // One SHORT, held in the first two bytes of the value field.
    if (tiff.Word(at + 2) != kShortType || tiff.Long(at + 4) != 1) break;
    const int value = tiff.Word(at + 8);
    return value >= 1 && value <= 8 ? value : kOrientationAsStored;
  }
  return kOrientationAsStored;
}

Frame Oriented(const Frame& stored, int orientation) {
  // Orientation 1, and any value outside 2 to 8, returns the stored picture unchanged.
  if (orientation < 2 || orientation > 8) return stored;
  const int w = stored.width, h = stored.height;
  Frame out;
  const bool sideways = OrientationTurnsSideways(orientation);
  // Orientations 5 to 8 swap width and height.
  out.width = sideways ? h : w;
  out.height = sideways ? w : h;
  out.rgb.resize(stored.rgb.size());
  uint8_t* dst = out.rgb.data();
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      // The stored pixel seen at (x, y).
      int sx = x, sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y;
          sy = x;
          break;
      }
      // Pixels are three bytes each, row by row, with a row of the stored picture w pixels long.
      std::memcpy(dst, stored.rgb.data() + (size_t(sy) * size_t(w) + size_t(sx)) * 3, 3);
      dst += 3;
    }
  }
  return out;
}

}  // namespace picture
