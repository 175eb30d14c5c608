// make_demo_pictures FOLDER: draws the demo pictures into FOLDER as PCX files:
//   film.pcx    640 x 200, two colours: a strip of film with four frames
//   card.pcx    640 x 350, 16 colours in four planes: a test card
//   sunset.pcx  320 x 200, 256 colours: a sunset over mountains and a lake
// Each is drawn for its display's pixel shape, so circles come out round on
// a 4:3 screen.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "demo/output_file.h"
#include "picture/pcx_writer.h"
#include "platform/display/rgbi_colours.h"

namespace {

using picture::PcxFields;
using picture::PcxHeaderBytes;
using picture::RleEncode;

using platform::display::Rgb;

// An indexed picture; aspect is a pixel's width over its height on a 4:3 screen.
struct Canvas {
  int width, height;
  double aspect;
  std::vector<uint8_t> pixels;
  Canvas(int w, int h) : width(w), height(h), aspect(4.0 / 3.0 * h / w), pixels(w * h, 0) {}
  void Set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[y * width + x] = c;
  }
  void Rect(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) Set(x, y, c);
    }
  }
  // Distance from (cx, cy) measured in rows, so the shape is round on screen.
  double Distance(int x, int y, double cx, double cy) const {
    return std::hypot((x - cx) * aspect, y - cy);
  }
  void Disc(double cx, double cy, double r, uint8_t c) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (Distance(x, y, cx, cy) <= r) Set(x, y, c);
      }
    }
  }
  void Ring(double cx, double cy, double r, double thickness, uint8_t c) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (std::abs(Distance(x, y, cx, cy) - r) <= thickness / 2) Set(x, y, c);
      }
    }
  }
};

// Scan lines of 1-bit planes: bit p of each pixel's colour goes to plane p;
// each line (all planes) is encoded on its own, as the format's first writers did.
std::vector<uint8_t> PlanarPcx(const Canvas& canvas, int planes, std::span<const Rgb> colours) {
  PcxFields fields;
  fields.bits = 1;
  fields.planes = static_cast<uint8_t>(planes);
  fields.width = canvas.width;
  fields.height = canvas.height;
  const int bytes_per_line = ((canvas.width + 7) / 8 + 1) & ~1;
  for (const Rgb& c : colours) fields.palette.insert(fields.palette.end(), {c.r, c.g, c.b});
  std::vector<uint8_t> file = PcxHeaderBytes(fields);
  for (int y = 0; y < canvas.height; ++y) {
    std::vector<uint8_t> line(static_cast<size_t>(bytes_per_line * planes), 0);
    for (int p = 0; p < planes; ++p) {
      for (int x = 0; x < canvas.width; ++x) {
        if (canvas.pixels[y * canvas.width + x] >> p & 1) {
          line[p * bytes_per_line + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
      }
    }
    const std::vector<uint8_t> encoded = RleEncode(line);
    file.insert(file.end(), encoded.begin(), encoded.end());
  }
  return file;
}

std::vector<uint8_t> ByteIndexedPcx(const Canvas& canvas, std::span<const Rgb> colours) {
  PcxFields fields;
  fields.width = canvas.width;
  fields.height = canvas.height;
  std::vector<uint8_t> file = PcxHeaderBytes(fields);
  const size_t bytes_per_line = static_cast<size_t>((canvas.width + 1) & ~1);
  for (int y = 0; y < canvas.height; ++y) {
    std::vector<uint8_t> line(bytes_per_line, 0);
    std::copy_n(canvas.pixels.begin() + y * canvas.width, canvas.width, line.begin());
    const std::vector<uint8_t> encoded = RleEncode(line);
    file.insert(file.end(), encoded.begin(), encoded.end());
  }
  file.push_back(0x0C);  // the 256-colour palette follows
  for (size_t i = 0; i < 256; ++i) {
    const Rgb c = i < colours.size() ? colours[i] : Rgb{0, 0, 0};
    file.insert(file.end(), {c.r, c.g, c.b});
  }
  return file;
}

// Film: a white strip with sprocket holes, four frames of a bouncing ball.
Canvas Film() {
  Canvas c(640, 200);
  const int top = 40, bottom = 160;
  c.Rect(0, top, 640, bottom, 1);
  for (int x = 6; x < 640; x += 24) {
    c.Rect(x, top + 6, x + 12, top + 16, 0);
    c.Rect(x, bottom - 16, x + 12, bottom - 6, 0);
  }
  const int frame_top = top + 24, frame_bottom = bottom - 24;
  for (int f = 0; f < 4; ++f) {
    const int x0 = 16 + f * 156, x1 = x0 + 140;
    c.Rect(x0, frame_top, x1, frame_bottom, 0);
    // Ground, and a ball that falls, lands squashed and leaps again.
    c.Rect(x0, frame_bottom - 10, x1, frame_bottom - 8, 1);
    static constexpr std::array<double, 4> kHeight = {0.15, 0.55, 0.98, 0.5};
    const double r = 12;
    const double cy = frame_top + r + 2 + kHeight[f] * (frame_bottom - 10 - frame_top - 2 * r - 4);
    c.Disc(x0 + 30 + f * 26, cy, r, 1);
    for (int s = 0; s < 3; ++s) c.Set(x0 + 116 + s * 6, frame_top + 8, 1);  // stars
  }
  // Titles: lines of "text" above and below the strip.
  for (int x = 40; x < 600; x += 9) {
    c.Rect(x, 16, x + 6, 24, 1);
    if (x % 5 != 0) c.Rect(x, 176, x + 6, 184, 1);
  }
  return c;
}

// A test card: grey field with a white grid, a circle, colour bars, a
// black-to-white step wedge and fine lines for sharpness.
Canvas Card() {
  Canvas c(640, 350);
  c.Rect(0, 0, 640, 350, 8);
  for (int x = 0; x < 640; x += 40) c.Rect(x, 0, x + 2, 350, 15);
  for (int y = 15; y < 350; y += 40) c.Rect(0, y, 640, y + 2, 15);
  c.Disc(320, 175, 150, 0);
  c.Ring(320, 175, 150, 4, 15);
  // Colour bars across the circle's middle.
  static constexpr std::array<uint8_t, 8> kBars = {15, 14, 11, 10, 13, 12, 9, 0};
  for (int i = 0; i < 8; ++i) {
    for (int y = 105; y < 175; ++y) {
      for (int x = 160 + i * 40; x < 200 + i * 40; ++x) {
        if (c.Distance(x, y, 320, 175) < 146) c.Set(x, y, kBars[i]);
      }
    }
  }
  // The dark colours, then a grey step wedge.
  for (int i = 0; i < 8; ++i) {
    for (int y = 175; y < 215; ++y) {
      for (int x = 160 + i * 40; x < 200 + i * 40; ++x) {
        if (c.Distance(x, y, 320, 175) < 146) c.Set(x, y, static_cast<uint8_t>(i));
      }
    }
  }
  static constexpr std::array<uint8_t, 4> kGreys = {0, 8, 7, 15};
  for (int y = 215; y < 250; ++y) {
    for (int x = 160; x < 480; ++x) {
      if (c.Distance(x, y, 320, 175) < 146) c.Set(x, y, kGreys[(x - 160) / 80]);
    }
  }
  // Vertical lines one, two and three pixels apart.
  for (int y = 70; y < 100; ++y) {
    for (int x = 230; x < 410; ++x) {
      const int gap = 1 + (x - 230) / 60;
      if (c.Distance(x, y, 320, 175) < 146 && (x / gap) % 2 == 0) c.Set(x, y, 15);
    }
  }
  c.Rect(318, 250, 322, 290, 14);  // a centre mark below the wedge
  c.Rect(290, 268, 350, 272, 14);
  return c;
}

Rgb Mix(Rgb a, Rgb b, double t) {
  auto mix = [t](uint8_t x, uint8_t y) {
    return static_cast<uint8_t>(std::lround(x + (y - x) * t));
  };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// Colours of the sunset: 0-127 the sky from high to the horizon, 128-159 the
// sun's glow, 160-223 three mountain ranges, 224-255 dark water.
std::vector<Rgb> SunsetColours() {
  std::vector<Rgb> colours(256);
  const Rgb night{20, 24, 80}, violet{120, 50, 120}, orange{250, 120, 40}, gold{255, 210, 100};
  for (int i = 0; i < 128; ++i) {
    const double t = i / 127.0;
    colours[i] = t < 0.5    ? Mix(night, violet, t * 2)
                 : t < 0.85 ? Mix(violet, orange, (t - 0.5) / 0.35)
                            : Mix(orange, gold, (t - 0.85) / 0.15);
  }
  for (int i = 0; i < 32; ++i) colours[128 + i] = Mix(gold, Rgb{255, 250, 220}, i / 31.0);
  const std::array<Rgb, 3> far_to_near = {{{110, 60, 110}, {70, 35, 80}, {30, 15, 40}}};
  for (int range = 0; range < 3; ++range) {
    for (int i = 0; i < 21; ++i) {
      colours[160 + range * 21 + i] = Mix(far_to_near[range], Rgb{10, 5, 20}, i / 40.0);
    }
  }
  for (int i = 0; i < 32; ++i) colours[224 + i] = Mix(Rgb{15, 20, 60}, Rgb{5, 5, 25}, i / 31.0);
  return colours;
}

Canvas Sunset() {
  Canvas c(320, 200);
  const int horizon = 130;
  const double sun_x = 200, sun_y = 100, sun_r = 22;
  for (int y = 0; y < horizon; ++y) {
    for (int x = 0; x < 320; ++x) {
      // A little ordered dither smooths the steps of the sky's gradient.
      const double dither = ((x + y) % 2) * 0.5;
      uint8_t sky = static_cast<uint8_t>(std::min(127.0, y * 127.0 / horizon + dither));
      const double d = c.Distance(x, y, sun_x, sun_y);
      if (d < sun_r) {
        sky = static_cast<uint8_t>(159 - std::min(31.0, d / sun_r * 12));
      } else if (d < sun_r * 2.2) {
        sky = static_cast<uint8_t>(
            std::max<double>(sky, 128 + (1 - (d - sun_r) / (sun_r * 1.2)) * 16));
      }
      c.Set(x, y, sky);
    }
  }
  // Three ridges, each nearer one lower and darker.
  for (int range = 0; range < 3; ++range) {
    for (int x = 0; x < 320; ++x) {
      const double ridge = horizon - 28 + range * 12 -
                           14 * std::sin(x * (0.021 + range * 0.011) + range * 2.1) -
                           6 * std::sin(x * (0.067 + range * 0.02) + range);
      for (int y = static_cast<int>(ridge); y < horizon; ++y) {
        const int shade = std::clamp((y - static_cast<int>(ridge)) / 2, 0, 20);
        c.Set(x, y, static_cast<uint8_t>(160 + range * 21 + shade));
      }
    }
  }
  // The lake mirrors the picture above, broken into ripples.
  for (int y = horizon; y < 200; ++y) {
    const int depth = y - horizon;
    for (int x = 0; x < 320; ++x) {
      const int ripple = static_cast<int>(3 * std::sin(y * 0.9 + x * 0.05));
      const int mirrored = std::clamp(horizon - 1 - depth, 0, horizon - 1);
      uint8_t colour = c.pixels[mirrored * 320 + std::clamp(x + ripple, 0, 319)];
      if ((y + x / 7) % 5 == 0 || colour >= 160) {
        colour = static_cast<uint8_t>(224 + std::min(31, depth / 2));
      }
      c.Set(x, y, colour);
    }
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_pictures FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::array<Rgb, 2> mono = {{{0, 0, 0}, {255, 255, 255}}};
  const std::vector<Rgb> sunset_colours = SunsetColours();
  struct Picture {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Picture pictures[] = {
      {"film.pcx", PlanarPcx(Film(), 1, mono)},
      {"card.pcx", PlanarPcx(Card(), 4, platform::display::CgaColours())},
      {"sunset.pcx", ByteIndexedPcx(Sunset(), sunset_colours)},
  };
  for (const Picture& p : pictures) {
    std::string error;
    if (!demo::WriteOutputFile(folder + "/" + p.name, p.bytes, &error)) {
      std::fprintf(stderr, "make_demo_pictures: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
