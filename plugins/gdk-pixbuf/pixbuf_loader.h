#pragma once
// What the GdkPixbuf loader module takes: a picture of at most this many
// pixels (4096 x 4096), in a file no larger than the largest such picture
// can be (a true-colour one whose every byte is a run of its own: two bytes
// a byte, three a pixel), with room for the header, the palette and padded
// rows. The largest picture taken peaks well under 256 MiB in the host
// (bench/picture/loader_peak.sh).

#include <cstddef>
#include <cstdint>

namespace plugins::gdk_pixbuf {

constexpr uint64_t kLoaderMaxPixels = uint64_t{1} << 24;
constexpr size_t kLoaderMaxFileBytes = size_t{2 * 3 * kLoaderMaxPixels} + (size_t{1} << 20);

}  // namespace plugins::gdk_pixbuf
