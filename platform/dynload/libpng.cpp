// The PNG library's functions as the picture kit uses them, each passed on to
// the library once it is loaded. The kit asks PngAvailable before it calls
// any of them.

#include "platform/dynload/libpng.h"

#include <png.h>

#include "platform/dynload/loaded_library.h"

namespace platform::dynload {

namespace {

// Built at compile time through the constexpr constructor (constinit), so it already exists when
// the LibraryFunction objects that FB_FORWARD defines below link themselves into its list during
// static initialization; dlopen looks the library up by this run-time name.
constinit LoadedLibrary libpng("libpng16.so.16");

}  // namespace

// The first call opens the library and resolves every function forwarded below; the outcome is
// remembered, so later calls only read it and never try dlopen again.
bool PngAvailable() {
  return libpng.Available();
}

// Asking opens the library if nothing has tried yet. The text is dlerror's message, the soname
// alone when dlerror gives none, or libpng16.so.16 lacks NAME for the first registered function
// not found; it is held in the static library object, not built per call.
const char* PngProblem() {
  return libpng.Problem();
}

}  // namespace platform::dynload

using platform::dynload::libpng;

// Writing.
FB_FORWARD(libpng, png_structp, png_create_write_struct,
           (png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn,
            png_error_ptr warn_fn),
           (user_png_ver, error_ptr, error_fn, warn_fn))
FB_FORWARD(libpng, png_infop, png_create_info_struct, (png_const_structrp png_ptr), (png_ptr))
// What png_jmpbuf calls.
FB_FORWARD(libpng, jmp_buf*, png_set_longjmp_fn,
           (png_structrp png_ptr, png_longjmp_ptr longjmp_fn, size_t jmp_buf_size),
           (png_ptr, longjmp_fn, jmp_buf_size))
FB_FORWARD(libpng, void, png_destroy_write_struct,
           (png_structpp png_ptr_ptr, png_infopp info_ptr_ptr), (png_ptr_ptr, info_ptr_ptr))
FB_FORWARD(libpng, void, png_init_io, (png_structrp png_ptr, png_FILE_p fp), (png_ptr, fp))
FB_FORWARD(libpng, void, png_set_compression_level, (png_structrp png_ptr, int level),
           (png_ptr, level))
FB_FORWARD(libpng, void, png_set_IHDR,
           (png_const_structrp png_ptr, png_inforp info_ptr, png_uint_32 width, png_uint_32 height,
            int bit_depth, int color_type, int interlace_method, int compression_method,
            int filter_method),
           (png_ptr, info_ptr, width, height, bit_depth, color_type, interlace_method,
            compression_method, filter_method))
FB_FORWARD(libpng, void, png_write_info, (png_structrp png_ptr, png_const_inforp info_ptr),
           (png_ptr, info_ptr))
FB_FORWARD(libpng, void, png_write_image, (png_structrp png_ptr, png_bytepp image),
           (png_ptr, image))
FB_FORWARD(libpng, void, png_write_end, (png_structrp png_ptr, png_inforp info_ptr),
           (png_ptr, info_ptr))
// Reading.
FB_FORWARD(libpng, int, png_image_begin_read_from_file, (png_imagep image, const char* file_name),
           (image, file_name))
FB_FORWARD(libpng, int, png_image_begin_read_from_memory,
           (png_imagep image, png_const_voidp memory, size_t size), (image, memory, size))
FB_FORWARD(libpng, int, png_image_finish_read,
           (png_imagep image, png_const_colorp background, void* buffer, png_int_32 row_stride,
            void* colormap),
           (image, background, buffer, row_stride, colormap))
FB_FORWARD(libpng, void, png_image_free, (png_imagep image), (image))
