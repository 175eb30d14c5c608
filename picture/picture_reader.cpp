/*
 * Turns decoder errors into LoadError and its user text, gives PictureBytes over memory, and loads
 * a picture from any PictureBytes: the header first, then the colours of an indexed picture, with
 * a 256-colour tail palette, then only the rows that fit the size asked for. The overloads taking
 * a PictureHeader let a caller read the header once and hand it on.
 */
#include "picture/picture_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace picture {

LoadError FromPcxError(PcxError e) {
  switch (e) {
    case PcxError::kOk:
      return LoadError::kOk;
    case PcxError::kNotPcx:
      return LoadError::kNotPcx;
    case PcxError::kUnsupported:
      return LoadError::kUnsupported;
    case PcxError::kReadFailed:
      return LoadError::kRead;
    case PcxError::kTruncated:
      return LoadError::kTruncated;
    case PcxError::kHeaderCut:
      return LoadError::kHeaderCut;
    // A size contradiction and a decoder's too-large report both become kDamaged.
    case PcxError::kBadSize:
    case PcxError::kTooLarge:
      return LoadError::kDamaged;
  }
  return LoadError::kDamaged;
}

const char* LoadErrorText(LoadError e) {
  switch (e) {
    case LoadError::kOk:
      return "no error";
    case LoadError::kNotFound:
      return "not found";
    case LoadError::kOpen:
      return "cannot be opened";
    case LoadError::kFolder:
      return "is a directory";
    case LoadError::kRead:
      return "cannot be read";
    case LoadError::kNotPcx:
      return "not a PCX file";
    case LoadError::kUnsupported:
      return "a PCX variant that no program of the time wrote";
    case LoadError::kDamaged:
      return "damaged: the sizes in its header contradict each other";
    case LoadError::kTruncated:
      return "damaged: the picture data ends early";
    case LoadError::kHeaderCut:
      return "cut short: the file ends inside its header";
    case LoadError::kTooLarge:
      return "too large: more than 64 million pixels";
  }
  // Reached only for a value outside the enumerators.
  return "damaged";
}

bool MemoryPictureBytes::ReadAt(uint64_t position, std::span<uint8_t> out) {
  // Position is checked first, so size - position cannot wrap; an empty read at the very end
  // succeeds, and memcpy is skipped for it.
  if (position > bytes_.size() || out.size() > bytes_.size() - position) return false;
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + position, out.size());
  return true;
}

std::unique_ptr<ChunkSource> MemoryPictureBytes::Range(uint64_t begin, uint64_t end) {
  // Clamped as for files, so the subspan always lies within the bytes.
  end = std::min<uint64_t>(end, bytes_.size());
  begin = std::min(begin, end);
  return std::make_unique<MemoryChunks>(bytes_.subspan(size_t(begin), size_t(end - begin)));
}

LoadError ReadPictureHeader(PictureBytes& bytes, PcxHeader& header, PcxLayout& layout) {
  std::array<uint8_t, kPcxHeaderBytes> raw{};
  // A file shorter than a header is read as far as it goes, and ShortFileError judges those bytes;
  // header and layout are left untouched.
  if (bytes.Size() < kPcxHeaderBytes) {
    const auto start = std::span(raw).first(size_t(bytes.Size()));
    if (!bytes.ReadAt(0, start)) return LoadError::kRead;
    return FromPcxError(ShortFileError(start));
  }
  if (!bytes.ReadAt(0, raw)) return LoadError::kRead;
  header = ReadPcxHeader(raw);
  return FromPcxError(CheckPcxHeader(header, layout));
}

LoadError ReadPictureHeader(PictureBytes& bytes, PictureHeader& out) {
  return ReadPictureHeader(bytes, out.header, out.layout);
}

LoadError LoadPicture(PictureBytes& bytes, std::span<uint8_t> work, int max_width, int max_height,
                      LoadedPicture& out) {
  out = LoadedPicture{};
  PictureHeader header;
  if (const LoadError e = ReadPictureHeader(bytes, header); e != LoadError::kOk) return e;
  return LoadPicture(bytes, header, work, max_width, max_height, out);
}

LoadError LoadPicture(PictureBytes& bytes, const PictureHeader& read, std::span<uint8_t> work,
                      int max_width, int max_height, LoadedPicture& out) {
  out = LoadedPicture{};
  const PcxHeader& header = read.header;
  const PcxLayout& layout = read.layout;
  const uint64_t size = bytes.Size();
  uint64_t data_end = size;
  if (!layout.true_colour) {
    // Only a 256-colour picture can end in a palette: only then is it read.
    std::array<uint8_t, kPcxTailPaletteBytes> own{};
    std::span<uint8_t> end;
    // The palette is read only for 256 colours and only when the file holds a header and a
    // palette; it goes into work when large enough, else into the local array.
    if (layout.colours == 256 && size >= kPcxHeaderBytes + kPcxTailPaletteBytes) {
      end = work.size() >= kPcxTailPaletteBytes ? work.first(kPcxTailPaletteBytes) : std::span(own);
      if (!bytes.ReadAt(size - kPcxTailPaletteBytes, end)) return LoadError::kRead;
    }
    bool tail = false;
    // IndexedColours decides whether the tail palette is used; if it is, the data ends before it,
    // so its bytes are never decoded as pixels.
    out.colours = IndexedColours(header, layout, size, end, &tail);
    if (tail) data_end = size - kPcxTailPaletteBytes;
  }

  out.layout = layout;
  // Negative limits count as 0: a width of 640 with max_width 320 gives 320, a width of 200 gives
  // 200.
  out.width = std::clamp(layout.width, 0, std::max(max_width, 0));
  out.height = std::clamp(layout.height, 0, std::max(max_height, 0));
  // A zero-sized part succeeds with layout and colours but no pixels.
  if (out.width == 0 || out.height == 0) return LoadError::kOk;
  // Checked before the resize, so data too short for the rows asked for fails without allocating.
  if (!DataCanHold(layout, data_end - kPcxHeaderBytes, uint64_t(out.height))) {
    return LoadError::kTruncated;
  }
  out.pixels.resize(size_t(out.width) * size_t(out.height) * DecodedPixelBytes(layout));

  const std::unique_ptr<ChunkSource> chunks = bytes.Range(kPcxHeaderBytes, data_end);
  // RangeFailed tells a failed read from data that ended early.
  if (!DecodeRows(layout, *chunks, out.width, out.height, out.pixels.data())) {
    return bytes.RangeFailed() ? LoadError::kRead : LoadError::kTruncated;
  }
  return LoadError::kOk;
}

}  // namespace picture
