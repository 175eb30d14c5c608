// Scaling for thumbnails: by the area each old pixel shares with a new one
// where a side shrinks, the nearest old pixel where it grows.
#include "picture/thumbnail.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using picture::ScaleFrame;
using platform::display::Frame;

// A grey frame from one level a pixel.
Frame Grey(int width, int height, const std::vector<uint8_t>& levels) {
  Frame f{width, height, {}};
  for (const uint8_t level : levels) f.rgb.insert(f.rgb.end(), {level, level, level});
  return f;
}

std::vector<uint8_t> Levels(const Frame& f) {
  std::vector<uint8_t> levels;
  for (size_t i = 0; i < f.rgb.size(); i += 3) levels.push_back(f.rgb[i]);
  return levels;
}

TEST(ScaleFrame, AveragesByAreaAndRepeatsWhenGrowing) {
  struct Case {
    const char* what;
    Frame in;
    int width, height;
    std::vector<uint8_t> want;
  };
  const Case cases[] = {
      {"same size", Grey(3, 1, {1, 2, 3}), 3, 1, {1, 2, 3}},
      // New pixel 0 is old 0 and a half of old 1: (0 x 2 + 90) / 3.
      {"three to two", Grey(3, 1, {0, 90, 180}), 2, 1, {30, 150}},
      {"two by two to one", Grey(2, 2, {0, 255, 255, 0}), 1, 1, {128}},
      {"grown", Grey(2, 1, {10, 20}), 5, 1, {10, 10, 20, 20, 20}},
      // Across it shrinks (averaged), down it grows (repeated).
      {"both ways", Grey(2, 1, {0, 100}), 1, 3, {50, 50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Frame out = ScaleFrame(c.in, c.width, c.height);
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.height, c.height);
    EXPECT_EQ(Levels(out), c.want);
  }
}

TEST(ScaleFrame, NothingForNoPixels) {
  EXPECT_TRUE(ScaleFrame(Grey(2, 1, {1, 2}), 0, 4).rgb.empty());
  EXPECT_TRUE(ScaleFrame(Frame{2, 2, {}}, 4, 4).rgb.empty());
}

}  // namespace
