/*
 * Helpers for the picture tests: per-test scratch folders, shell commands with quoted paths,
 * binary PPM (P6) and raw byte files, drawn test images, and netpbm round trips. NetpbmPcx writes
 * the image with WritePpm and runs ppmtopcx through Run and Quote. NetpbmDecode runs pcxtoppm
 * through the same pair and reads the result back with ReadPpm, so a test's reference pixels are
 * whatever netpbm decodes. Psnr and IndexedToRgb compare or expand pictures and touch no files.
 */
#include "tests/picture/fixtures.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

namespace picture_test {

namespace fs = std::filesystem;

// The name is the tag plus the current suite and test name, with every character other than a
// letter, digit or '-' turned into '_'. The pid and the call counter keep two calls with the same
// tag from sharing a folder.
fs::path MakeTempDir(const std::string& tag) {
  static int counter = 0;
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = tag;
  // Outside a running test the info is null, and only the tag is used.
  if (info) name += std::string("-") + info->test_suite_name() + "-" + info->name();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
  const fs::path dir = fs::path(testing::TempDir()) / ("fbpic-" + std::to_string(getpid()) + "-" +
                                                       std::to_string(counter++) + "-" + name);
  // Removing before creating means the folder always starts empty, even if an earlier run left one
  // at the same path.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  // std::system gives -1 when no shell could start, and a command ended by a signal has not exited
  // normally; both cases come back as -1.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string Quote(const fs::path& p) {
  std::string out = "'";
  // Each embedded quote becomes '\'' (close, escaped quote, reopen), so a'b becomes 'a'\''b'.
  for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool WritePpm(const fs::path& path, const Frame& image) {
  std::ofstream out(path, std::ios::binary);
  // The header is "P6", width, height and a maxval of 255, followed by the rgb bytes as they
  // stand.
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
  return bool(out);
}

namespace {

// The next number of a PPM header, skipping blanks and comments.
bool NextNumber(std::istream& in, int& value) {
  // Skips whitespace and whole '#' lines. At end of file peek gives EOF, which matches neither, so
  // the loop stops and the number read below fails.
  for (;;) {
    const int c = in.peek();
    if (c == '#') {
      std::string skip;
      std::getline(in, skip);
    } else if (std::isspace(c)) {
      in.get();
    } else {
      break;
    }
  }
  return bool(in >> value);
}

}  // namespace

bool ReadPpm(const fs::path& path, Frame& image) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic) || magic != "P6") return false;
  if (!NextNumber(in, image.width) || !NextNumber(in, image.height) || !NextNumber(in, maxval)) {
    return false;
  }
  if (maxval != 255 || image.width <= 0 || image.height <= 0) return false;
  // One whitespace byte separates maxval from the pixel data; consuming it makes the read start at
  // the first pixel byte.
  in.get();
  image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
  // Returns false when the file holds fewer than width * height * 3 pixel bytes.
  return bool(in);
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Frame PatternImage(int width, int height, std::span<const Rgb> colours, uint32_t seed) {
  Frame f{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
  std::mt19937 rng(seed);
  // The generator is seeded, so the same seed and colours always give the same image, as long as
  // the calls to rng() stay in this order.
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
    // Every colour appears once in order, then runs of random length, so the
    // files hold both long runs and literals.
    const Rgb c = i < colours.size() ? colours[i] : colours[(rng() >> 3) % colours.size()];
    f.rgb[3 * i] = c.r;
    f.rgb[3 * i + 1] = c.g;
    f.rgb[3 * i + 2] = c.b;
    if (i >= colours.size() && rng() % 3 == 0) {
      // A run is clipped so it ends at the last pixel. For example, with 10 pixels, i = 8 and
      // rng() % 90 = 50, the run is min(50, 1) = 1: pixel 9 is filled, and i becomes 9, then 10.
      const size_t run = std::min<size_t>(rng() % 90, size_t(width) * size_t(height) - i - 1);
      for (size_t k = 1; k <= run; ++k) {
        f.rgb[3 * (i + k)] = c.r;
        f.rgb[3 * (i + k) + 1] = c.g;
        f.rgb[3 * (i + k) + 2] = c.b;
      }
      i += run;
    }
  }
  return f;
}

Frame GradientImage(int width, int height) {
  Frame f{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
      // u and v run from 0 to 1. The max(1, ...) keeps a width or height of 1 from dividing by
      // zero. With width 150, x = 149 gives u = 1 and red 255.
      const double u = double(x) / std::max(1, width - 1), v = double(y) / std::max(1, height - 1);
      f.rgb[i] = uint8_t(255 * u);
      f.rgb[i + 1] = uint8_t(255 * v);
      // The sine term keeps blue within 0 to 255.
      f.rgb[i + 2] = uint8_t(127.5 + 127.5 * std::sin(6.0 * u + 4.0 * v));
    }
  }
  return f;
}

std::vector<Rgb> DistinctColours(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::set<uint32_t> seen;
  std::vector<Rgb> out;
  while (int(out.size()) < n) {
    const Rgb c{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    // Colours are compared in packed form, and a repeated draw is dropped, so the loop runs until
    // n distinct colours are found.
    if (seen.insert(picture::PackRgb(c)).second) out.push_back(c);
  }
  return out;
}

fs::path NetpbmPcx(const fs::path& dir, const std::string& name, const Frame& image,
                   const std::string& options) {
  const fs::path ppm = dir / (name + ".ppm");
  const fs::path pcx = dir / (name + ".pcx");
  if (!WritePpm(ppm, image)) return {};
  const std::string cmd =
      "ppmtopcx -quiet " + options + " " + Quote(ppm) + " > " + Quote(pcx) + " 2>/dev/null";
  return Run(cmd) == 0 ? pcx : fs::path{};
}

bool NetpbmDecode(const fs::path& pcx, Frame& image) {
  // "x.pcx" becomes "x.netpbm.ppm", so the decoded file does not overwrite the "x.ppm" that
  // NetpbmPcx wrote.
  const fs::path ppm = fs::path(pcx).replace_extension(".netpbm.ppm");
  if (Run("pcxtoppm -quiet " + Quote(pcx) + " > " + Quote(ppm) + " 2>/dev/null") != 0) {
    return false;
  }
  return ReadPpm(ppm, image);
}

Frame IndexedToRgb(int width, int height, std::span<const uint8_t> indices,
                   std::span<const Rgb> colours) {
  // The buffer size comes from the count of indices, not from width * height, and each index must
  // name an entry of colours.
  Frame f{width, height, std::vector<uint8_t>(indices.size() * 3)};
  for (size_t i = 0; i < indices.size(); ++i) {
    const Rgb c = colours[indices[i]];
    f.rgb[3 * i] = c.r;
    f.rgb[3 * i + 1] = c.g;
    f.rgb[3 * i + 2] = c.b;
  }
  return f;
}

double Psnr(const Frame& a, const Frame& b) {
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) {
    const double d = double(a.rgb[i]) - double(b.rgb[i]);
    sum += d * d;
  }
  // The error is summed over the shorter buffer but divided by a's size. Equal pictures give 99
  // dB. If every byte differs by 1, mse is 1 and the result is 10 * log10(65025) ≈ 48.1 dB.
  const double mse = sum / double(std::max<size_t>(a.rgb.size(), 1));
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace picture_test
