#include "picture/make/photo_reader.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

// The library's header needs size_t and FILE declared before it, and its
// message codes its own declarations.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "picture/make/exif_orientation.h"
#include "picture/picture_reader.h"
#include "picture/shown_picture.h"
#include "platform/dynload/libjpeg.h"
#include "platform/dynload/libpng.h"

namespace picture {

using platform::display::Frame;
using platform::display::Rgb;

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

const char* kTooLarge = "too large: more than 64 million pixels";

bool TooLarge(uint64_t width, uint64_t height) {
  return width * height > kMaxWholePixels;
}

// ---- JPEG

constexpr long kMostJpegMemory = long{1} << 30;

const char* kCutShort = "the photograph is cut short: its JPEG data ends before the picture does";

// The library's error manager with what leaving a failed decoding needs,
// and the damage it read past.
struct JpegErrors {
  jpeg_error_mgr manager;  // first: the library hands back its address
  std::jmp_buf leave;
  char message[JMSG_LENGTH_MAX];
  // The data ended before the picture did: the library fills the rest with
  // grey and carries on, but the photograph is not all there.
  bool cut_short = false;
  int warnings = 0;
  char first_warning[JMSG_LENGTH_MAX];
};

void LeaveOnError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->leave, 1);
}

// Warnings (damage the library reads past) are kept for one line of our
// own instead of landing on standard error; trace messages are dropped.
void NoteWarning(j_common_ptr info, int level) {
  if (level >= 0) return;
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (info->err->msg_code == JWRN_JPEG_EOF) errors->cut_short = true;
  if (errors->warnings++ == 0) (*info->err->format_message)(info, errors->first_warning);
}

// The segment that marks CMYK stored inverted: APP14 naming the format's
// first maker, written here as its byte values.
bool MarksInvertedCmyk(const jpeg_saved_marker_ptr m) {
  static constexpr uint8_t kMaker[5] = {0x41, 0x64, 0x6F, 0x62, 0x65};
  return m->marker == JPEG_APP0 + 14 && m->data_length >= sizeof kMaker &&
         std::memcmp(m->data, kMaker, sizeof kMaker) == 0;
}

// One decoding; every member outlives a jump out of the library.
struct JpegDecoding {
  std::span<const uint8_t> bytes;
  const DisplayType* type = nullptr;
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  std::vector<uint8_t> row;
  int orientation = kOrientationAsStored;
  bool inverted = false;
  std::string refusal;  // a reason found without the library's error

  // Between jpeg_create_decompress and jpeg_destroy_decompress.
  void Run(Photo& out);
};

// Reads the header, picks the scale and decodes; the library leaves by a jump
// on any error.
void JpegDecoding::Run(Photo& out) {
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&info, JPEG_APP0 + 14, 64);
  jpeg_read_header(&info, TRUE);
  for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && orientation == kOrientationAsStored) {
      orientation = ExifOrientation({m->data, m->data_length});
    }
    inverted = inverted || MarksInvertedCmyk(m);
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;

  // The size on the screen comes from the whole photograph; the decoder's
  // own scaling (averages of its 8 x 8 blocks) then does as much of the
  // shrinking as leaves that size covered.
  const bool sideways = OrientationTurnsSideways(orientation);
  const int seen_w = int(sideways ? info.image_height : info.image_width);
  const int seen_h = int(sideways ? info.image_width : info.image_height);
  out.fitted = FittedSize(seen_w, seen_h, out.shape, *type);
  const uint64_t need_w = uint64_t(sideways ? out.fitted.height : out.fitted.width);
  const uint64_t need_h = uint64_t(sideways ? out.fitted.width : out.fitted.height);
  info.scale_denom = 8;
  info.scale_num = 8;
  for (const unsigned num : {1u, 2u, 4u}) {
    if ((uint64_t{info.image_width} * num + 7) / 8 >= need_w &&
        (uint64_t{info.image_height} * num + 7) / 8 >= need_h) {
      info.scale_num = num;
      break;
    }
  }
  // A progressive file is held whole, as coefficients, before any line
  // comes out: its full size counts. Other files stream a band at a time.
  if (TooLarge((uint64_t{info.image_width} * info.scale_num + 7) / 8,
               (uint64_t{info.image_height} * info.scale_num + 7) / 8) ||
      (info.progressive_mode && TooLarge(info.image_width, info.image_height))) {
    refusal = kTooLarge;
    return;
  }
  jpeg_start_decompress(&info);
  Frame& frame = out.frame;
  frame.width = int(info.output_width);
  frame.height = int(info.output_height);
  frame.rgb.assign(size_t(frame.width) * size_t(frame.height) * 3, 0);
  row.resize(size_t(frame.width) * size_t(info.output_components));
  while (info.output_scanline < info.output_height) {
    uint8_t* line = frame.rgb.data() + size_t(info.output_scanline) * size_t(frame.width) * 3;
    JSAMPROW into = cmyk ? row.data() : line;
    if (jpeg_read_scanlines(&info, &into, 1) != 1) break;
    if (!cmyk) continue;
    // Without a colour profile: each ink takes its share of the light that
    // the black leaves.
    for (int x = 0; x < frame.width; ++x) {
      const uint8_t* p = row.data() + size_t(x) * 4;
      const int k = inverted ? p[3] : 255 - p[3];
      for (int c = 0; c < 3; ++c) {
        const int light = inverted ? p[c] : 255 - p[c];
        line[size_t(x) * 3 + size_t(c)] = uint8_t((light * k + 127) / 255);
      }
    }
  }
  jpeg_finish_decompress(&info);
}

// Kept apart so that nothing in it lives in registers across the jump.
bool DecodeJpeg(JpegDecoding& d, Photo& out) {
  d.info.err = jpeg_std_error(&d.errors.manager);
  d.errors.manager.error_exit = LeaveOnError;
  d.errors.manager.emit_message = NoteWarning;
  if (setjmp(d.errors.leave) != 0) {
    jpeg_destroy_decompress(&d.info);
    return false;
  }
  jpeg_create_decompress(&d.info);
  // A backstop for anything the size checks let through.
  d.info.mem->max_memory_to_use = kMostJpegMemory;
  d.Run(out);
  jpeg_destroy_decompress(&d.info);
  return d.refusal.empty();
}

bool ReadJpeg(std::span<const uint8_t> bytes, const DisplayType& type, Photo& out,
              std::string* error) {
  if (!platform::dynload::JpegAvailable()) {
    *error = std::string("cannot read JPEG: ") + platform::dynload::JpegProblem();
    return false;
  }
  JpegDecoding d;
  d.bytes = bytes;
  d.type = &type;
  const bool decoded = DecodeJpeg(d, out);
  if (!decoded || d.errors.cut_short) {
    *error = d.errors.cut_short  ? std::string(kCutShort)
             : d.refusal.empty() ? std::string("damaged JPEG: ") + d.errors.message
                                 : d.refusal;
    out.frame = Frame{};
    return false;
  }
  if (d.errors.warnings > 0) {
    out.warning = std::string("read past damaged JPEG data: ") + d.errors.first_warning;
    if (d.errors.warnings > 1) {
      out.warning += " (and " + std::to_string(d.errors.warnings - 1) + " more)";
    }
  }
  out.frame = Oriented(out.frame, d.orientation);
  return true;
}

// ---- PNG

bool ReadPngPhoto(std::span<const uint8_t> bytes, const DisplayType& type, Photo& out,
                  std::string* error) {
  if (!platform::dynload::PngAvailable()) {
    *error = std::string("cannot read PNG: ") + platform::dynload::PngProblem();
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    *error = std::string("damaged PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  if (TooLarge(image.width, image.height)) {
    png_image_free(&image);
    *error = kTooLarge;
    return false;
  }
  // 16-bit levels are taken as the same curve as 8-bit ones (a file without
  // gamma information means sRGB), reduced to 8 bits.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    *error = std::string("damaged PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  png_image_free(&image);
  Frame& frame = out.frame;
  frame.width = int(image.width);
  frame.height = int(image.height);
  frame.rgb.resize(size_t(frame.width) * size_t(frame.height) * 3);
  // Laid over black, as the screen's background is.
  for (size_t i = 0, j = 0; i < rgba.size(); i += 4, j += 3) {
    const unsigned alpha = rgba[i + 3];
    for (size_t c = 0; c < 3; ++c) frame.rgb[j + c] = uint8_t((rgba[i + c] * alpha + 127) / 255);
  }
  out.fitted = FittedSize(frame.width, frame.height, out.shape, type);
  return true;
}

// ---- PCX

bool ReadPcxPhoto(std::span<const uint8_t> bytes, const DisplayType& type, Photo& out,
                  std::string* error) {
  MemoryPictureBytes source(bytes);
  PcxHeader header;
  PcxLayout layout;
  LoadError e = ReadPictureHeader(source, header, layout);
  const DisplayType* shown_on = nullptr;
  if (e == LoadError::kOk && layout.true_colour) {
    // Every colour it has, not the 256 a screen would show of them.
    if (TooLarge(uint64_t(layout.width), uint64_t(layout.height))) {
      e = LoadError::kTooLarge;
    } else {
      std::array<uint8_t, kPcxTailPaletteBytes> work{};
      LoadedPicture picture;
      e = LoadPicture(source, work, layout.width, layout.height, picture);
      if (e == LoadError::kOk) {
        out.frame.width = picture.width;
        out.frame.height = picture.height;
        out.frame.rgb.assign(picture.pixels.begin(), picture.pixels.end());
        const int number = DisplayTypeFor(layout);
        shown_on = FindDisplayType(number >= 0 ? number : LargestDisplayType());
      }
    }
  } else if (e == LoadError::kOk) {
    // As the viewer shows it when it chooses the type: in that screen's colours.
    PictureAsShown shown;
    e = ShowOnChosenType(source, shown);
    out.frame = std::move(shown.frame);
    shown_on = shown.type;
  }
  if (e != LoadError::kOk) {
    *error = LoadErrorText(e);
    out.frame = Frame{};
    return false;
  }
  out.shape = ShapeOnScreen(*shown_on);
  out.fitted = FittedSize(out.frame.width, out.frame.height, out.shape, type);
  return true;
}

}  // namespace

PhotoFormat SniffPhoto(std::span<const uint8_t> head) {
  if (head.size() >= sizeof kPngSignature &&
      std::memcmp(head.data(), kPngSignature, sizeof kPngSignature) == 0) {
    return PhotoFormat::kPng;
  }
  if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
    return PhotoFormat::kJpeg;
  }
  if (!head.empty() && head[0] == 10) return PhotoFormat::kPcx;
  return PhotoFormat::kUnknown;
}

bool ReadPhoto(std::span<const uint8_t> bytes, const DisplayType& type, Photo& out,
               std::string* error) {
  out = Photo{};
  switch (SniffPhoto(bytes)) {
    case PhotoFormat::kPng:
      return ReadPngPhoto(bytes, type, out, error);
    case PhotoFormat::kJpeg:
      return ReadJpeg(bytes, type, out, error);
    case PhotoFormat::kPcx:
      return ReadPcxPhoto(bytes, type, out, error);
    case PhotoFormat::kUnknown:
      break;
  }
  *error = "not a PNG, JPEG or PCX picture";
  return false;
}

}  // namespace picture
