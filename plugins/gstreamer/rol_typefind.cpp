// A song has no signature: it is known by the structure of its header and
// tracks, and ranked below every format that has one. Runs inside media
// players: nothing here lets an exception out.

#include "plugins/gstreamer/rol_typefind.h"

#include "song/song_sniff.h"

namespace plugins::gstreamer {
namespace {

void TypeFind(GstTypeFind* find, gpointer) {
  try {
    const guint64 length = gst_type_find_get_length(find);
    const song::Peek peek = [find](int64_t offset, size_t size) -> const uint8_t* {
      return gst_type_find_peek(find, offset, static_cast<guint>(size));
    };
    const song::SongLikeness likeness =
        song::SniffSong(peek, length == 0 ? -1 : static_cast<int64_t>(length));
    // Structure alone, never a signature: below every real one.
    if (likeness == song::SongLikeness::kWhole) {
      gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_POSSIBLE + 5, kRolMediaType);
    } else if (likeness == song::SongLikeness::kPartly) {
      gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_POSSIBLE - 10, kRolMediaType);
    }
  } catch (...) {
  }
}

}  // namespace

bool RegisterRolTypeFinder(GstPlugin* plugin) {
  GstCaps* caps = gst_caps_new_empty_simple(kRolMediaType);
  const gboolean found = gst_type_find_register(plugin, kRolMediaType, GST_RANK_MARGINAL, TypeFind,
                                                "rol", caps, nullptr, nullptr);
  gst_caps_unref(caps);
  return found;
}

}  // namespace plugins::gstreamer
