/*
 * Parses the 128-byte PCX header and works out an indexed picture's colours. ReadPcxHeader takes
 * the fields from fixed offsets, reading words little-endian. CheckPcxHeader rejects unsupported
 * or contradictory headers and fills the PcxLayout that the colour functions then rely on, so it
 * must pass first. Colours come from CGA register bytes, the header's sixteen triples, standard
 * colours, the 256-colour palette at the end of the file, or a grey ramp.
 */
#include "picture/pcx/pcx_header.h"

#include <algorithm>

#include "platform/little_endian.h"

namespace picture {

using platform::display::CgaColours;
using platform::display::Rgb;

namespace {

uint16_t Word(std::span<const uint8_t, kPcxHeaderBytes> b, size_t at) {
  return platform::ReadLeU16(&b[at]);
}

bool SupportedDepth(int bits, int planes) {
  switch (bits) {
    case 1:
      // One bit per plane, so up to four planes give 2 to 16 colours.
      return planes >= 1 && planes <= 4;
    case 2:
    case 4:
      return planes == 1;
    case 8:
      // One plane is 256 indexed colours; three or four are true colour, the fourth being alpha.
      return planes == 1 || planes == 3 || planes == 4;
    default:
      return false;
  }
}

// The format's first writers stored a CGA picture's colours as two register
// settings, not as RGB triples: the background in the high nibble of the
// first byte and the colour-burst, palette and intensity bits at the top of
// the fourth.
// Nothing else of the first four triples is used then.
bool LooksLikeCgaBytes(const std::array<uint8_t, 48>& p) {
  // Any bit set outside the two register fields, anywhere in bytes 0 to 11, rules the CGA reading
  // out.
  if ((p[0] & 0x0F) != 0 || (p[3] & 0x1F) != 0) return false;
  if (p[1] != 0 || p[2] != 0) return false;
  return std::all_of(p.begin() + 4, p.begin() + 12, [](uint8_t v) { return v == 0; });
}

CgaSettings CgaFromBytes(const std::array<uint8_t, 48>& p) {
  CgaSettings s;
  // For example p[0] = 30h gives background 3.
  s.background = p[0] >> 4;
  const bool burst_off = (p[3] & 0x80) != 0;
  // Burst off (bit 7) wins over bit 6; p[3] = 60h gives palette 1 with intensity on.
  s.palette = burst_off ? 2 : ((p[3] & 0x40) ? 1 : 0);
  s.intensity = (p[3] & 0x20) != 0;
  return s;
}

}  // namespace

const char* PcxErrorText(PcxError error) {
  switch (error) {
    case PcxError::kOk:
      return "no error";
    case PcxError::kNotPcx:
      return "not a PCX picture";
    case PcxError::kUnsupported:
      return "unsupported PCX variant";
    case PcxError::kBadSize:
      return "damaged PCX header: inconsistent sizes";
    case PcxError::kTruncated:
      return "the picture data ends early";
    case PcxError::kHeaderCut:
      return "the file ends inside its header";
    case PcxError::kTooLarge:
      return "the picture is too large";
    case PcxError::kReadFailed:
      return "the picture file cannot be read";
  }
  // Reached only for a value outside the enum.
  return "unknown error";
}

PcxHeader ReadPcxHeader(std::span<const uint8_t, kPcxHeaderBytes> b) {
  PcxHeader h;
  h.manufacturer = b[0];
  h.version = b[1];
  h.encoding = b[2];
  h.bits_per_pixel = b[3];
  // The casts make a stored FFFFh read as -1.
  h.xmin = static_cast<int16_t>(Word(b, 4));
  h.ymin = static_cast<int16_t>(Word(b, 6));
  h.xmax = static_cast<int16_t>(Word(b, 8));
  h.ymax = static_cast<int16_t>(Word(b, 10));
  // Sixteen triples at bytes 16 to 63; byte 64 is skipped and planes follow at 65.
  std::copy_n(b.begin() + 16, 48, h.palette.begin());
  h.planes = b[65];
  h.bytes_per_line = Word(b, 66);
  h.palette_info = Word(b, 68);
  return h;
}

PcxError ShortFileError(std::span<const uint8_t> start) {
  // The same marker, version and encoding tests that CheckPcxHeader applies first.
  const bool pcx = start.size() >= 3 && start[0] == 10 && start[1] <= 5 && start[2] == 1;
  return pcx ? PcxError::kHeaderCut : PcxError::kNotPcx;
}

PcxError CheckPcxHeader(const PcxHeader& h, PcxLayout& layout) {
  // Reset first, so a rejected header leaves a default layout behind.
  layout = PcxLayout{};
  if (h.manufacturer != 10) return PcxError::kNotPcx;
  if (h.version > 5 || h.encoding != 1) return PcxError::kUnsupported;
  if (!SupportedDepth(h.bits_per_pixel, h.planes)) return PcxError::kUnsupported;
  // The window is inclusive; writers that place the picture at a negative
  // position store the corners as signed words.
  const int width = int{h.xmax} - int{h.xmin} + 1;
  const int height = int{h.ymax} - int{h.ymin} + 1;
  // An inclusive window of xmin 0 and xmax 639 gives width 640; xmax below xmin gives less than 1.
  if (width < 1 || height < 1) return PcxError::kBadSize;
  // Bytes one plane of a line needs: 639 pixels at 1 bit take (639 + 7) / 8 = 80.
  const int needed = (width * h.bits_per_pixel + 7) / 8;
  if (h.bytes_per_line < needed) return PcxError::kBadSize;

  layout.width = width;
  layout.height = height;
  layout.bits = h.bits_per_pixel;
  layout.planes = h.planes;
  layout.bytes_per_line = h.bytes_per_line;
  // For example 80 bytes per line and 4 planes decode to 320 bytes a line.
  layout.line_bytes = size_t{h.bytes_per_line} * h.planes;
  layout.true_colour = h.bits_per_pixel == 8 && h.planes >= 3;
  layout.alpha = layout.true_colour && h.planes == 4;
  // 1 bit x 4 planes gives 16, 2 x 1 gives 4, 8 x 1 gives 256.
  layout.colours = layout.true_colour ? 0 : 1 << (h.bits_per_pixel * h.planes);
  return PcxError::kOk;
}

PictureColours HeaderColours(const PcxHeader& h, const PcxLayout& layout) {
  PictureColours c;
  // The header holds at most sixteen triples.
  c.count = std::min(layout.colours, 16);
  const bool cga_picture = layout.bits == 2 && layout.planes == 1;
  if (cga_picture && (h.version == 3 || LooksLikeCgaBytes(h.palette))) {
    // Without palette information a CGA picture shows in the settings the
    // BIOS leaves after switching to 320 x 200 (default CgaSettings).
    c.from_cga_bytes = true;
    // Version 3 keeps the default settings; only other versions read them from the bytes.
    if (h.version != 3) c.cga = CgaFromBytes(h.palette);
    const auto four = CgaFourColours(c.cga);
    std::copy(four.begin(), four.end(), c.rgb.begin());
    return c;
  }
  // Only the triples in use are tested: 6 bytes for two colours, 48 for sixteen.
  const size_t used = size_t(c.count) * 3;
  const bool empty =
      std::all_of(h.palette.begin(), h.palette.begin() + used, [](uint8_t v) { return v == 0; });
  if (h.version == 3 || empty) {
    if (c.count == 2) {
      // Entry 0 keeps its initial value.
      c.rgb[1] = {255, 255, 255};
    } else {
      std::copy_n(CgaColours().begin(), c.count, c.rgb.begin());
    }
    return c;
  }
  for (int i = 0; i < c.count; ++i) {
    c.rgb[i] = {h.palette[i * 3], h.palette[i * 3 + 1], h.palette[i * 3 + 2]};
  }
  return c;
}

PictureColours TailColours(std::span<const uint8_t> tail) {
  PictureColours c;
  c.count = 256;
  // Triple i starts at byte 1 + 3i, after the marker.
  if (tail.size() == kPcxTailPaletteBytes && tail[0] == kPcxTailPaletteMarker) {
    for (size_t i = 0; i < 256; ++i) c.rgb[i] = {tail[1 + i * 3], tail[2 + i * 3], tail[3 + i * 3]};
  } else {
    // Index i shows as grey level i.
    for (int i = 0; i < 256; ++i) c.rgb[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  }
  return c;
}

PictureColours IndexedColours(const PcxHeader& header, const PcxLayout& layout, uint64_t file_size,
                              std::span<const uint8_t> end, bool* tail) {
  *tail = false;
  // Only 256-colour pictures look at the end of the file.
  if (layout.colours != 256) return HeaderColours(header, layout);
  // A missing end yields marker 0, which never matches, so no tail is found.
  const uint8_t marker = end.size() == kPcxTailPaletteBytes ? end[0] : 0;
  *tail = HasTailPalette(layout, file_size, marker);
  // The empty span makes TailColours fall back to the grey ramp.
  return TailColours(*tail ? end : std::span<const uint8_t>{});
}

}  // namespace picture
