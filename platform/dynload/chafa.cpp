// The terminal graphics library's functions as the picture kit uses them,
// each passed on to the library once it is loaded. The kit asks
// ChafaAvailable before it calls any of them.

#include "platform/dynload/chafa.h"

#include <chafa.h>

#include "platform/dynload/loaded_library.h"

namespace platform::dynload {

namespace {

constinit LoadedLibrary chafa("libchafa.so.0");

}  // namespace

bool ChafaAvailable() {
  return chafa.Available();
}

const char* ChafaLackingNotice() {
  return chafa.TakeLackingNotice();
}

}  // namespace platform::dynload

using platform::dynload::chafa;

FB_FORWARD(chafa, ChafaCanvasConfig*, chafa_canvas_config_new, (void), ())
FB_FORWARD(chafa, void, chafa_canvas_config_unref, (ChafaCanvasConfig * config), (config))
FB_FORWARD(chafa, void, chafa_canvas_config_set_geometry,
           (ChafaCanvasConfig * config, gint width, gint height), (config, width, height))
FB_FORWARD(chafa, void, chafa_canvas_config_set_cell_geometry,
           (ChafaCanvasConfig * config, gint width, gint height), (config, width, height))
FB_FORWARD(chafa, void, chafa_canvas_config_set_pixel_mode,
           (ChafaCanvasConfig * config, ChafaPixelMode mode), (config, mode))
FB_FORWARD(chafa, void, chafa_canvas_config_set_canvas_mode,
           (ChafaCanvasConfig * config, ChafaCanvasMode mode), (config, mode))
FB_FORWARD(chafa, ChafaCanvas*, chafa_canvas_new, (const ChafaCanvasConfig* config), (config))
FB_FORWARD(chafa, void, chafa_canvas_unref, (ChafaCanvas * canvas), (canvas))
FB_FORWARD(chafa, void, chafa_canvas_draw_all_pixels,
           (ChafaCanvas * canvas, ChafaPixelType src_pixel_type, const guint8* src_pixels,
            gint src_width, gint src_height, gint src_rowstride),
           (canvas, src_pixel_type, src_pixels, src_width, src_height, src_rowstride))
FB_FORWARD(chafa, GString*, chafa_canvas_print, (ChafaCanvas * canvas, ChafaTermInfo* term_info),
           (canvas, term_info))
FB_FORWARD(chafa, ChafaTermDb*, chafa_term_db_get_default, (void), ())
FB_FORWARD(chafa, ChafaTermInfo*, chafa_term_db_detect, (ChafaTermDb * term_db, gchar** envp),
           (term_db, envp))
FB_FORWARD(chafa, ChafaTermInfo*, chafa_term_db_get_fallback_info, (ChafaTermDb * term_db),
           (term_db))
FB_FORWARD(chafa, void, chafa_term_info_supplement,
           (ChafaTermInfo * term_info, ChafaTermInfo* source), (term_info, source))
FB_FORWARD(chafa, void, chafa_term_info_unref, (ChafaTermInfo * term_info), (term_info))
FB_FORWARD(chafa, gboolean, chafa_term_info_have_seq,
           (const ChafaTermInfo* term_info, ChafaTermSeq seq), (term_info, seq))
// The string the library prints into belongs to its own dependency (glib),
// which it brings along.
FB_FORWARD(chafa, gchar*, g_string_free, (GString * string, gboolean free_segment),
           (string, free_segment))
