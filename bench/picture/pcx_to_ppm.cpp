// pcx_to_ppm FILE: decodes a PCX picture with the kit's decoder and writes it
// as a PPM on standard output, as pcxtoppm does; for timing the two side by
// side, process start included.

#include <cstdio>
#include <vector>

#include "picture/pcx/pcx_image.h"

int main(int argc, char** argv) {
  using namespace picture;
  using platform::display::Rgb;
  if (argc != 2) {
    std::fprintf(stderr, "usage: pcx_to_ppm FILE\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<uint8_t> file;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
    file.insert(file.end(), chunk, chunk + n);
  }
  std::fclose(in);
  DecodedPicture p;
  if (const PcxError e = DecodePcx(file, p); e != PcxError::kOk) {
    std::fprintf(stderr, "pcx_to_ppm: %s: %s\n", argv[1], PcxErrorText(e));
    return 1;
  }
  const size_t pixels = size_t(p.layout.width) * size_t(p.layout.height);
  std::vector<uint8_t> rgb = std::move(p.rgb);
  if (!p.layout.true_colour) {
    rgb.resize(pixels * 3);
    uint8_t* out = rgb.data();
    for (const uint8_t index : p.indices) {
      const Rgb c = p.colours.rgb[index];
      *out++ = c.r;
      *out++ = c.g;
      *out++ = c.b;
    }
  }
  std::printf("P6\n%d %d\n255\n", p.layout.width, p.layout.height);
  std::fwrite(rgb.data(), 1, rgb.size(), stdout);
  return 0;
}
