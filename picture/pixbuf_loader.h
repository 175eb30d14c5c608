#pragma once
// What the GdkPixbuf loader module takes: a picture of at most this many
// pixels (4096 x 4096) in a file of at most this many bytes. With the file
// held while its pixels are read, then the pixels and the pixbuf, the largest
// picture taken peaks well under 256 MiB in the host.

#include <cstddef>
#include <cstdint>

namespace picture {

constexpr uint64_t kLoaderMaxPixels = uint64_t{1} << 24;
constexpr size_t kLoaderMaxFileBytes = size_t{96} << 20;

}  // namespace picture
