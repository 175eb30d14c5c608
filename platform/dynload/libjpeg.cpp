// The JPEG library's decompression functions as the picture kit uses them,
// each passed on to the library once it is loaded. The kit asks
// JpegAvailable before it calls any of them.

#include "platform/dynload/libjpeg.h"

#include <cstddef>
#include <cstdio>

// The library's header needs size_t and FILE declared before it.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "platform/dynload/loaded_library.h"

namespace platform::dynload {

namespace {

constinit LoadedLibrary libjpeg("libjpeg.so.62");

}  // namespace

bool JpegAvailable() {
  return libjpeg.Available();
}

const char* JpegProblem() {
  return libjpeg.Problem();
}

}  // namespace platform::dynload

using platform::dynload::libjpeg;

FB_FORWARD(libjpeg, struct jpeg_error_mgr*, jpeg_std_error, (struct jpeg_error_mgr * err), (err))
FB_FORWARD(libjpeg, void, jpeg_CreateDecompress,
           (j_decompress_ptr cinfo, int version, size_t structsize), (cinfo, version, structsize))
FB_FORWARD(libjpeg, void, jpeg_destroy_decompress, (j_decompress_ptr cinfo), (cinfo))
FB_FORWARD(libjpeg, void, jpeg_mem_src,
           (j_decompress_ptr cinfo, const unsigned char* inbuffer, unsigned long insize),
           (cinfo, inbuffer, insize))
FB_FORWARD(libjpeg, void, jpeg_save_markers,
           (j_decompress_ptr cinfo, int marker_code, unsigned int length_limit),
           (cinfo, marker_code, length_limit))
FB_FORWARD(libjpeg, int, jpeg_read_header, (j_decompress_ptr cinfo, boolean require_image),
           (cinfo, require_image))
FB_FORWARD(libjpeg, boolean, jpeg_start_decompress, (j_decompress_ptr cinfo), (cinfo))
FB_FORWARD(libjpeg, JDIMENSION, jpeg_read_scanlines,
           (j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines),
           (cinfo, scanlines, max_lines))
FB_FORWARD(libjpeg, boolean, jpeg_finish_decompress, (j_decompress_ptr cinfo), (cinfo))
