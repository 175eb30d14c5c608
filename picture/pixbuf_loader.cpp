// A GdkPixbuf loader module for PCX pictures: GTK programs (image viewers,
// the file chooser's preview) read them through it, in the colours the
// viewer shows with the display type it chooses, at the picture's own pixel
// size. The C entry points gdk-pixbuf looks up are the only symbols exported.

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "picture/shown_picture.h"

namespace {

namespace kit = picture;

// Larger files are refused before they are held: a picture of the most
// pixels taken whole, at 4 bytes a pixel, is well below it.
constexpr size_t kMaxFileBytes = size_t{512} << 20;

void SetError(GError** error, GdkPixbufError code, const char* reason) {
  g_set_error(error, GDK_PIXBUF_ERROR, int(code), "PCX picture: %s", reason);
}

// Runs an entry point's work so that no C++ exception returns into the host's
// C frames: running out of memory, or anything else, becomes its GError.
template <typename Result, typename Work>
Result Guarded(GError** error, Result failed, Work work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory for the picture");
  } catch (...) {
    SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the picture cannot be read");
  }
  return failed;
}

// The picture in `bytes` as a new pixbuf; nullptr with the reason in error.
GdkPixbuf* Decode(const std::vector<uint8_t>& bytes, GError** error) {
  kit::MemoryPictureBytes source(bytes);
  kit::PictureAsShown shown;
  if (const kit::LoadError e = kit::ShowOnChosenType(source, shown); e != kit::LoadError::kOk) {
    SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, kit::LoadErrorText(e));
    return nullptr;
  }
  const platform::display::Frame& frame = shown.frame;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, frame.width, frame.height);
  if (pixbuf == nullptr) {
    SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory for the picture");
    return nullptr;
  }
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const size_t stride = size_t(gdk_pixbuf_get_rowstride(pixbuf));
  const size_t row_bytes = size_t(frame.width) * 3;
  for (int y = 0; y < frame.height; ++y) {
    std::memcpy(pixels + size_t(y) * stride, frame.rgb.data() + size_t(y) * row_bytes, row_bytes);
  }
  return pixbuf;
}

GdkPixbuf* ReadAndDecode(FILE* file, GError** error) {
  std::vector<uint8_t> bytes;
  uint8_t piece[64 << 10];
  size_t got = 0;
  while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) {
    if (bytes.size() + got > kMaxFileBytes) {
      SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the file is too large for a PCX picture");
      return nullptr;
    }
    bytes.insert(bytes.end(), piece, piece + got);
  }
  if (std::ferror(file)) {
    SetError(error, GDK_PIXBUF_ERROR_FAILED, "the file cannot be read");
    return nullptr;
  }
  return Decode(bytes, error);
}

GdkPixbuf* LoadWhole(FILE* file, GError** error) {
  return Guarded<GdkPixbuf*>(error, nullptr, [&] { return ReadAndDecode(file, error); });
}

// An incremental load: the bytes are gathered until the end, as a 256-colour
// picture's palette comes last.
struct Progress {
  GdkPixbufModuleSizeFunc size_func;
  GdkPixbufModulePreparedFunc prepared_func;
  GdkPixbufModuleUpdatedFunc updated_func;
  gpointer user_data;
  std::vector<uint8_t> bytes;
  bool too_large = false;
};

gpointer BeginLoad(GdkPixbufModuleSizeFunc size_func, GdkPixbufModulePreparedFunc prepared_func,
                   GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data, GError** error) {
  auto* progress =
      new (std::nothrow) Progress{size_func, prepared_func, updated_func, user_data, {}, false};
  if (progress == nullptr) {
    SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory");
  }
  return progress;
}

gboolean LoadIncrement(gpointer context, const guchar* buf, guint size, GError** error) {
  auto* progress = static_cast<Progress*>(context);
  if (progress->bytes.size() + size > kMaxFileBytes) {
    progress->too_large = true;
    SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the file is too large for a PCX picture");
    return FALSE;
  }
  return Guarded<gboolean>(error, FALSE, [&] {
    progress->bytes.insert(progress->bytes.end(), buf, buf + size);
    return TRUE;
  });
}

gboolean FinishLoad(Progress* progress, GError** error) {
  gboolean ok = FALSE;
  if (progress->too_large) {
    SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the file is too large for a PCX picture");
  } else if (GdkPixbuf* pixbuf = Decode(progress->bytes, error)) {
    int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    // A caller that sets a size of 0 wanted the size alone.
    if (progress->size_func) progress->size_func(&width, &height, progress->user_data);
    if (width != 0 && height != 0) {
      if (progress->prepared_func) progress->prepared_func(pixbuf, nullptr, progress->user_data);
      if (progress->updated_func) {
        progress->updated_func(pixbuf, 0, 0, gdk_pixbuf_get_width(pixbuf),
                               gdk_pixbuf_get_height(pixbuf), progress->user_data);
      }
    }
    g_object_unref(pixbuf);
    ok = TRUE;
  }
  return ok;
}

gboolean StopLoad(gpointer context, GError** error) {
  std::unique_ptr<Progress> progress(static_cast<Progress*>(context));
  return Guarded<gboolean>(error, FALSE, [&] { return FinishLoad(progress.get(), error); });
}

// The format's first three bytes: the PCX marker 0x0A, a version (0 to 5) and run-length
// encoding 1. A zero byte is matched by the mask's 'z'.
GdkPixbufModulePattern kSignature[] = {
    {const_cast<char*>("\x0a\x05\x01"), const_cast<char*>("   "), 80},
    {const_cast<char*>("\x0a\x03\x01"), const_cast<char*>("   "), 80},
    {const_cast<char*>("\x0a\x02\x01"), const_cast<char*>("   "), 80},
    {const_cast<char*>("\x0a\x04\x01"), const_cast<char*>("   "), 80},
    {const_cast<char*>("\x0a\x01\x01"), const_cast<char*>("   "), 80},
    {const_cast<char*>("\x0a"
                       "0\x01"),
     const_cast<char*>(" z "), 80},
    {nullptr, nullptr, 0},
};
const char* kMimeTypes[] = {"image/vnd.zbrush.pcx", "image/x-pcx", nullptr};
const char* kExtensions[] = {"pcx", nullptr};

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
  module->load = LoadWhole;
  module->begin_load = BeginLoad;
  module->stop_load = StopLoad;
  module->load_increment = LoadIncrement;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
  info->name = const_cast<gchar*>("pcx");
  info->signature = kSignature;
  info->description = const_cast<gchar*>("PCX picture");
  info->mime_types = const_cast<gchar**>(kMimeTypes);
  info->extensions = const_cast<gchar**>(kExtensions);
  info->flags = 0;
  info->license = const_cast<gchar*>("MIT");
}

}  // extern "C"
