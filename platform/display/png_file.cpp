#include "platform/display/png_file.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dynload/libpng.h"
#include "platform/host/replace_file.h"

namespace platform::display {

namespace {

// Encodes rows into an open file; false on any libpng error. Nothing here
// owns a resource, so libpng's long jump out of it leaks nothing.
bool Encode(std::FILE* f, const Frame& frame, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, f);
  // Captures are written on every change of the screen: speed over size.
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const Frame& frame, std::string* why) {
  std::string ignored;
  std::string& reason = why != nullptr ? *why : ignored;
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgb.size() != size_t(frame.width) * size_t(frame.height) * 3) {
    reason = "the screen has no pixels";
    return false;
  }
  // Asked first, so that no file is begun when the library is missing.
  if (!dynload::PngAvailable()) {
    reason = dynload::PngProblem();
    return false;
  }
  std::vector<png_bytep> rows(size_t(frame.height));
  for (size_t y = 0; y < rows.size(); ++y) {
    rows[y] = const_cast<png_bytep>(frame.rgb.data() + y * size_t(frame.width) * 3);
  }
  // Written beside the target and renamed, so a reader never sees half a file.
  host::ReplacementFile out;
  if (!out.Begin(path, ".part", &reason)) return false;
  std::FILE* f = out.Stream();
  if (f == nullptr) {
    reason = "cannot write " + out.TemporaryPath() + ": " + std::strerror(errno);
    return false;
  }
  if (!Encode(f, frame, rows.data())) {
    reason = "the PNG library could not encode it";
    return false;
  }
  return out.Commit(&reason);
}

bool ReadPng(const std::string& path, Frame& frame) {
  if (!dynload::PngAvailable()) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  frame.width = int(image.width);
  frame.height = int(image.height);
  frame.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, frame.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  if (!ok) frame = Frame{};
  return ok;
}

}  // namespace platform::display
