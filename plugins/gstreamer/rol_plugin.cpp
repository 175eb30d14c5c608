// The GStreamer plugin for ROL songs: it only registers its two features,
// the type finder and the decoder. Its description is the one symbol the
// plugin exports.

#include <gst/gst.h>

#include "plugins/gstreamer/rol_decoder.h"
#include "plugins/gstreamer/rol_typefind.h"

#ifndef PACKAGE
#define PACKAGE "flickbinder"
#endif
#ifndef FB_VERSION
#define FB_VERSION "0"
#endif

namespace {

gboolean PluginInit(GstPlugin* plugin) {
  return plugins::gstreamer::RegisterRolTypeFinder(plugin) &&
         plugins::gstreamer::RegisterRolDecoder(plugin);
}

}  // namespace

extern "C" {
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, flickbinder,
                  "ROL songs: a type finder and a decoder", PluginInit, FB_VERSION, "MIT/X11",
                  "flickbinder", "file:///usr/share/doc/flickbinder/")
}
