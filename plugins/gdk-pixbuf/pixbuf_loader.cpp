// A GdkPixbuf loader module for PCX pictures: GTK programs (image viewers,
// the file chooser's preview, thumbnailers) read them through it, in the
// colours the viewer shows with the display type it chooses, at the picture's
// own pixel size. The C entry points gdk-pixbuf looks up are the only symbols
// exported.
//
// It runs inside programs we do not own, on files from anywhere: every entry
// point answers a failure with a GError, never an exception or a message;
// the size is told from the header before anything is taken for the pixels;
// and what a picture may take is bounded, so that the largest one accepted
// stays well inside what a thumbnailer under a memory limit can afford.

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "picture/shown_picture.h"
#include "plugins/gdk-pixbuf/pixbuf_loader.h"

namespace {

// Sets the reason unless the caller wants none or one is already there (a
// second would be a warning in the host).
void SetError(GError** error, GdkPixbufError code, const std::string& reason) {
  if (error == nullptr || *error != nullptr) return;
  g_set_error(error, GDK_PIXBUF_ERROR, int(code), "PCX picture: %s", reason.c_str());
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

// One picture's load, whole or in pieces. The bytes are held until the end,
// as a 256-colour picture's palette comes last; the header is looked at as
// soon as it is there, so that a caller asking for the size alone stops the
// load before anything more is taken.
class PcxLoad {
 public:
  PcxLoad(GdkPixbufModuleSizeFunc size_func, GdkPixbufModulePreparedFunc prepared_func,
          GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data)
      : size_func_(size_func),
        prepared_func_(prepared_func),
        updated_func_(updated_func),
        user_data_(user_data) {}

  // Takes the next piece of the file; false with the reason once the file
  // cannot be a picture this loader takes. A failure stays.
  bool Add(const guchar* buf, size_t size, GError** error) {
    if (stage_ == Stage::kFailed) return Fail(error, failure_code_, failure_);
    if (stage_ == Stage::kSizeOnly || size == 0) return true;
    if (held_.size() + size > plugins::gdk_pixbuf::kLoaderMaxFileBytes) {
      return Fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                  "the file is larger than this loader takes (" +
                      std::to_string(plugins::gdk_pixbuf::kLoaderMaxFileBytes >> 20) + " MiB)");
    }
    if (held_.capacity() < held_.size() + size) {
      // Grown by half at a time, never beyond the limit: a copy in flight
      // never holds twice the file.
      const size_t grown = held_.capacity() + held_.capacity() / 2;
      held_.reserve(std::min(plugins::gdk_pixbuf::kLoaderMaxFileBytes,
                             std::max(held_.size() + size, std::max(grown, size_t{1} << 16))));
    }
    held_.insert(held_.end(), buf, buf + size);
    if (stage_ == Stage::kHeader && held_.size() >= picture::kPcxHeaderBytes) {
      return HeaderArrived(error);
    }
    return true;
  }

  // The picture from the bytes taken; the pixbuf (a new reference) when
  // it is wanted, nullptr with the reason when it cannot be made. A load
  // stopped for its size alone ends here, successfully, with no pixbuf.
  bool Finish(GError** error, GdkPixbuf** result) {
    if (stage_ == Stage::kFailed) return Fail(error, failure_code_, failure_);
    if (stage_ == Stage::kSizeOnly) return true;
    picture::MemoryPictureBytes bytes(held_);
    if (stage_ == Stage::kHeader) {
      // Shorter than a header: what the bytes are tells why.
      return Fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                  picture::LoadErrorText(picture::ReadPictureHeader(bytes, header_)));
    }
    picture::ChosenPicture chosen;
    if (const picture::LoadError e = picture::ReadForChosenType(
            bytes, header_, chosen, plugins::gdk_pixbuf::kLoaderMaxPixels);
        e != picture::LoadError::kOk) {
      return Fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, picture::LoadErrorText(e));
    }
    // The file is no longer needed once its pixels are read.
    std::vector<uint8_t>().swap(held_);
    const int width = chosen.picture.width, height = chosen.picture.height;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (pixbuf == nullptr) {
      return Fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory for the picture");
    }
    try {
      picture::DrawRgb(chosen, gdk_pixbuf_get_pixels(pixbuf),
                       size_t(gdk_pixbuf_get_rowstride(pixbuf)));
    } catch (...) {
      g_object_unref(pixbuf);
      throw;
    }
    if (prepared_func_) prepared_func_(pixbuf, nullptr, user_data_);
    if (updated_func_) updated_func_(pixbuf, 0, 0, width, height, user_data_);
    if (result != nullptr) {
      *result = pixbuf;
    } else {
      g_object_unref(pixbuf);
    }
    return true;
  }

 private:
  enum class Stage { kHeader, kData, kSizeOnly, kFailed };

  bool Fail(GError** error, GdkPixbufError code, const std::string& reason) {
    stage_ = Stage::kFailed;
    failure_code_ = code;
    failure_ = reason;
    std::vector<uint8_t>().swap(held_);
    SetError(error, code, reason);
    return false;
  }

  bool HeaderArrived(GError** error) {
    picture::MemoryPictureBytes bytes(held_);
    if (const picture::LoadError e = picture::ReadPictureHeader(bytes, header_);
        e != picture::LoadError::kOk) {
      return Fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, picture::LoadErrorText(e));
    }
    const picture::PcxLayout& layout = header_.layout;
    // The size is told once, before anything is taken for the pixels; a
    // caller that sets it to nothing wanted the size alone.
    int width = layout.width, height = layout.height;
    if (size_func_) size_func_(&width, &height, user_data_);
    if (width == 0 || height == 0) {
      stage_ = Stage::kSizeOnly;
      std::vector<uint8_t>().swap(held_);
      return true;
    }
    if (uint64_t(layout.width) * uint64_t(layout.height) > plugins::gdk_pixbuf::kLoaderMaxPixels) {
      return Fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                  "too large: " + std::to_string(layout.width) + " x " +
                      std::to_string(layout.height) + " pixels; this loader takes at most " +
                      std::to_string(plugins::gdk_pixbuf::kLoaderMaxPixels) + " (4096 x 4096)");
    }
    stage_ = Stage::kData;
    return true;
  }

  GdkPixbufModuleSizeFunc size_func_;
  GdkPixbufModulePreparedFunc prepared_func_;
  GdkPixbufModuleUpdatedFunc updated_func_;
  gpointer user_data_;
  Stage stage_ = Stage::kHeader;
  std::vector<uint8_t> held_;
  // Read once, as soon as its bytes are in; the pixels are read after it.
  picture::PictureHeader header_;
  GdkPixbufError failure_code_ = GDK_PIXBUF_ERROR_FAILED;
  std::string failure_;
};

GdkPixbuf* ReadWhole(FILE* file, GError** error) {
  PcxLoad load(nullptr, nullptr, nullptr, nullptr);
  std::vector<guchar> piece(size_t{64} << 10);
  size_t got = 0;
  while ((got = std::fread(piece.data(), 1, piece.size(), file)) > 0) {
    if (!load.Add(piece.data(), got, error)) return nullptr;
  }
  if (std::ferror(file)) {
    SetError(error, GDK_PIXBUF_ERROR_FAILED, "the file cannot be read");
    return nullptr;
  }
  GdkPixbuf* pixbuf = nullptr;
  load.Finish(error, &pixbuf);
  return pixbuf;
}

GdkPixbuf* LoadWhole(FILE* file, GError** error) {
  return Guarded<GdkPixbuf*>(error, nullptr, [&] { return ReadWhole(file, error); });
}

gpointer BeginLoad(GdkPixbufModuleSizeFunc size_func, GdkPixbufModulePreparedFunc prepared_func,
                   GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data, GError** error) {
  return Guarded<gpointer>(error, nullptr, [&] {
    return new PcxLoad(size_func, prepared_func, updated_func, user_data);
  });
}

gboolean LoadIncrement(gpointer context, const guchar* buf, guint size, GError** error) {
  return Guarded<gboolean>(error, FALSE, [&] {
    return gboolean(static_cast<PcxLoad*>(context)->Add(buf, size, error));
  });
}

gboolean StopLoad(gpointer context, GError** error) {
  const std::unique_ptr<PcxLoad> load(static_cast<PcxLoad*>(context));
  return Guarded<gboolean>(error, FALSE, [&] { return gboolean(load->Finish(error, nullptr)); });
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
const char* kMimeTypes[] = {FB_PCX_MIME_TYPE, "image/x-pcx", nullptr};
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
  // Everything a load needs lives in its own PcxLoad: loads may run in
  // several threads at once, as thumbnailers' thread pools run them.
  info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
  info->license = const_cast<gchar*>("MIT");
}

}  // extern "C"
