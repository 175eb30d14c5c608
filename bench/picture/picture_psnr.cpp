// picture_psnr [--dac] ORIGINAL.ppm SHOWN.ppm: the peak signal-to-noise ratio
// in dB of SHOWN against ORIGINAL where both have pixels (the picture at the
// top left of a screen that is larger, or cut to one that is smaller). With --dac each level of
// SHOWN is first put through a 6-bit DAC, as a VGA would show that palette.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Ppm {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

// A binary PPM of 8-bit levels; comments allowed between the header's fields.
bool ReadPpm(const char* path, Ppm& out) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  size_t at = 0;
  auto field = [&]() -> long {
    while (at < bytes.size()) {
      if (bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
        ++at;
      } else {
        break;
      }
    }
    long v = 0;
    bool any = false;
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
      v = v * 10 + (bytes[at++] - '0');
      any = true;
      if (v > 1 << 20) return -1;
    }
    return any ? v : -1;
  };
  if (bytes.compare(0, 2, "P6") != 0) return false;
  at = 2;
  const long w = field(), h = field(), max = field();
  if (w <= 0 || h <= 0 || max != 255) return false;
  ++at;  // the one blank after the maximum
  const size_t size = size_t(w) * size_t(h) * 3;
  if (bytes.size() < at + size) return false;
  out.width = int(w);
  out.height = int(h);
  out.rgb.assign(bytes.begin() + long(at), bytes.begin() + long(at + size));
  return true;
}

unsigned ThroughDac(unsigned v) {
  const unsigned level = v >> 2;
  return (level << 2) | (level >> 4);
}

}  // namespace

int main(int argc, char** argv) {
  const bool dac = argc > 1 && std::strcmp(argv[1], "--dac") == 0;
  if (argc != 3 + (dac ? 1 : 0)) {
    std::fprintf(stderr, "usage: picture_psnr [--dac] ORIGINAL.ppm SHOWN.ppm\n");
    return 2;
  }
  Ppm original, shown;
  const char* original_path = argv[dac ? 2 : 1];
  const char* shown_path = argv[dac ? 3 : 2];
  if (!ReadPpm(original_path, original) || !ReadPpm(shown_path, shown)) {
    std::fprintf(stderr, "picture_psnr: cannot read %s or %s as a binary PPM\n", original_path,
                 shown_path);
    return 1;
  }
  // A picture larger than the screen is shown cut to it.
  const int width = std::min(original.width, shown.width);
  const int height = std::min(original.height, shown.height);
  double sum = 0;
  for (int y = 0; y < height; ++y) {
    const unsigned char* a = original.rgb.data() + size_t(y) * size_t(original.width) * 3;
    const unsigned char* b = shown.rgb.data() + size_t(y) * size_t(shown.width) * 3;
    for (int x = 0; x < width * 3; ++x) {
      const double d = double(a[x]) - double(dac ? ThroughDac(b[x]) : b[x]);
      sum += d * d;
    }
  }
  const double mse = sum / (double(width) * height * 3);
  if (mse == 0) {
    std::printf("inf\n");
  } else {
    std::printf("%.3f\n", 10 * std::log10(255.0 * 255.0 / mse));
  }
  return 0;
}
