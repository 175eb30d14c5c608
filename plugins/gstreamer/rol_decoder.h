#pragma once
// The ROL song decoder element, fbroldec: the whole song, pushed from
// upstream, out as raw audio from a task of its own, seekable anywhere.

#include <gst/gst.h>

namespace plugins::gstreamer {

bool RegisterRolDecoder(GstPlugin* plugin);

}  // namespace plugins::gstreamer
