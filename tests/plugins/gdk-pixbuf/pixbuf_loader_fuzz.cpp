// Fuzz target for the GdkPixbuf loader module's own entry points, as the
// host calls them: a whole file at once, or pieces of any size in an
// incremental load, whose caller may want the size alone. The first byte
// chooses the way and seeds the piece sizes; the rest is the file. Every
// call must answer with a pixbuf or a reason, never both, never neither;
// run with an allocation limit (-malloc_limit_mb) to see that the loader's
// own limits come first.

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "plugins/gdk-pixbuf/pixbuf_loader.h"

extern "C" void fill_vtable(GdkPixbufModule* module);

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Seen {
  bool size_only = false;
  int sized = 0, prepared = 0, updated = 0;
  int width = 0, height = 0;
};

void Size(gint* width, gint* height, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  ++seen->sized;
  Check(*width >= 1 && *height >= 1);
  seen->width = *width;
  seen->height = *height;
  if (seen->size_only) *width = *height = 0;
}

void Prepared(GdkPixbuf* pixbuf, GdkPixbufAnimation*, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  ++seen->prepared;
  Check(gdk_pixbuf_get_width(pixbuf) == seen->width);
  Check(gdk_pixbuf_get_height(pixbuf) == seen->height);
}

void Updated(GdkPixbuf*, int x, int y, int width, int height, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  ++seen->updated;
  Check(x == 0 && y == 0 && width == seen->width && height == seen->height);
}

void CheckPixbuf(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  Check(width >= 1 && height >= 1);
  Check(uint64_t(width) * uint64_t(height) <= plugins::gdk_pixbuf::kLoaderMaxPixels);
  Check(gdk_pixbuf_get_n_channels(pixbuf) == 3 && !gdk_pixbuf_get_has_alpha(pixbuf));
}

void WholeFile(const GdkPixbufModule& module, const uint8_t* data, size_t size) {
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (file == nullptr) return;  // an empty file: fmemopen wants at least a byte
  GError* error = nullptr;
  GdkPixbuf* pixbuf = module.load(file, &error);
  std::fclose(file);
  Check((pixbuf == nullptr) != (error == nullptr));
  if (pixbuf != nullptr) {
    CheckPixbuf(pixbuf);
    g_object_unref(pixbuf);
  } else {
    Check(error->domain == GDK_PIXBUF_ERROR);
    g_error_free(error);
  }
}

void InPieces(const GdkPixbufModule& module, uint8_t way, const uint8_t* data, size_t size) {
  Seen seen;
  seen.size_only = (way & 2) != 0;
  GError* error = nullptr;
  gpointer context = module.begin_load(Size, Prepared, Updated, &seen, &error);
  Check(context != nullptr && error == nullptr);
  // Piece sizes from a small generator seeded by the first byte: ones,
  // odd sizes across the header's end, and large pieces.
  uint32_t state = way | 1u;
  bool ok = true;
  for (size_t at = 0; at < size && ok;) {
    state = state * 1103515245u + 12345u;
    const size_t limit = (way & 4) ? 1 : (way & 8) ? 4096 : 300;
    const size_t piece = std::min<size_t>(size - at, 1 + (state >> 16) % limit);
    ok = module.load_increment(context, data + at, guint(piece), &error);
    Check(ok == (error == nullptr));
    at += piece;
  }
  // As the host does: after a failed piece the load is stopped without
  // asking why again.
  GError* stopped = nullptr;
  const gboolean finished = module.stop_load(context, ok ? &stopped : nullptr);
  if (ok) Check(finished == (stopped == nullptr));
  Check(seen.sized <= 1);
  if (ok && finished) {
    // Done: the size was told, and the picture given unless only the size
    // was wanted.
    Check(seen.sized == 1);
    Check(seen.size_only ? seen.prepared == 0 : seen.prepared == 1 && seen.updated == 1);
  } else {
    Check(seen.prepared == 0);
  }
  if (error != nullptr) g_error_free(error);
  if (stopped != nullptr) g_error_free(stopped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static GdkPixbufModule module = [] {
    GdkPixbufModule m{};
    fill_vtable(&m);
    return m;
  }();
  const uint8_t way = data[0];
  if (way & 1) {
    WholeFile(module, data + 1, size - 1);
  } else {
    InPieces(module, way, data + 1, size - 1);
  }
  return 0;
}
