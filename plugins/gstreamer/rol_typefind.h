#pragma once
// The type finder that knows a ROL song by its structure, and the media
// type it names a song by, which the decoder takes.

#include <gst/gst.h>

namespace plugins::gstreamer {

constexpr char kRolMediaType[] = "audio/x-rol";

bool RegisterRolTypeFinder(GstPlugin* plugin);

}  // namespace plugins::gstreamer
