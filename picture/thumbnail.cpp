#include "picture/thumbnail.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace picture {

using platform::display::Frame;

namespace {

// How one side's new pixels are made from the old: each new pixel takes
// `count` old ones from `first`, with weights that add up to `total`.
struct Axis {
  struct Span {
    int first = 0;
    int count = 0;
    size_t weights = 0;  // where its weights begin
  };
  std::vector<Span> spans;
  std::vector<uint32_t> weights;
  uint64_t total = 1;
};

Axis MakeAxis(int from, int to, Growth growth) {
  Axis axis;
  axis.spans.resize(size_t(to));
  const int64_t in = from, out = to;
  if (out >= in && growth == Growth::kLinear) {
    // New pixel i's centre lies at ((2i + 1) in - out) / 2 out old pixels
    // from the first old centre; counted in 1 / 2 out of an old pixel, the
    // two old pixels around it share 2 out by nearness.
    axis.total = uint64_t(2 * out);
    for (int64_t i = 0; i < out; ++i) {
      const int64_t at = std::max<int64_t>(0, (2 * i + 1) * in - out);
      const int64_t left = std::min(at / (2 * out), in - 1), part = at - left * 2 * out;
      if (left == in - 1 || part == 0) {
        axis.spans[size_t(i)] = {int(left), 1, axis.weights.size()};
        axis.weights.push_back(uint32_t(2 * out));
      } else {
        axis.spans[size_t(i)] = {int(left), 2, axis.weights.size()};
        axis.weights.push_back(uint32_t(2 * out - part));
        axis.weights.push_back(uint32_t(part));
      }
    }
    return axis;
  }
  if (out >= in) {
    // Growing (or the same): the old pixel under the new one's centre.
    for (int64_t i = 0; i < out; ++i) {
      axis.spans[size_t(i)] = {int((2 * i + 1) * in / (2 * out)), 1, axis.weights.size()};
      axis.weights.push_back(1);
    }
    return axis;
  }
  // Shrinking: new pixel i covers [i * in, (i + 1) * in) and old pixel j
  // covers [j * out, (j + 1) * out), both measured in 1 / (in * out) of the
  // side; each old pixel weighs by the length they share.
  axis.total = uint64_t(in);
  for (int64_t i = 0; i < out; ++i) {
    const int64_t begin = i * in, end = (i + 1) * in;
    const int64_t first = begin / out, last = (end - 1) / out;
    axis.spans[size_t(i)] = {int(first), int(last - first + 1), axis.weights.size()};
    for (int64_t j = first; j <= last; ++j) {
      const int64_t shared = std::min(end, (j + 1) * out) - std::max(begin, j * out);
      axis.weights.push_back(uint32_t(shared));
    }
  }
  return axis;
}

// One old row at the new width, as weighted sums (up to 255 x the axis total).
void ScaleRow(const uint8_t* row, const Axis& axis, uint32_t* out) {
  for (const Axis::Span& span : axis.spans) {
    uint32_t r = 0, g = 0, b = 0;
    const uint8_t* p = row + size_t(span.first) * 3;
    const uint32_t* w = axis.weights.data() + span.weights;
    for (int k = 0; k < span.count; ++k, p += 3) {
      r += p[0] * w[k];
      g += p[1] * w[k];
      b += p[2] * w[k];
    }
    *out++ = r;
    *out++ = g;
    *out++ = b;
  }
}

}  // namespace

PixelSize ThumbnailSize(int width, int height, const DisplayType& type, int side) {
  if (width <= 0 || height <= 0 || side <= 0) return {};
  // On the monitor a pixel is 4 / type.width wide and 3 / type.height high:
  // in units of 1 / (type.width x type.height) the picture is
  // width x 4 x type.height wide and height x 3 x type.width high.
  const int64_t shown_w = int64_t(width) * 4 * type.height;
  const int64_t shown_h = int64_t(height) * 3 * type.width;
  const auto other = [side](int64_t small, int64_t large) {
    return int(std::max<int64_t>(1, (int64_t(side) * small * 2 + large) / (large * 2)));
  };
  if (shown_w >= shown_h) return {side, other(shown_h, shown_w)};
  return {other(shown_w, shown_h), side};
}

Frame ScaleFrame(const Frame& frame, int width, int height, Growth growth) {
  Frame scaled;
  if (width <= 0 || height <= 0 || frame.width <= 0 || frame.height <= 0 ||
      frame.rgb.size() != size_t(frame.width) * size_t(frame.height) * 3) {
    return scaled;
  }
  const Axis across = MakeAxis(frame.width, width, growth);
  const Axis down = MakeAxis(frame.height, height, growth);
  const uint64_t total = across.total * down.total;
  scaled.width = width;
  scaled.height = height;
  scaled.rgb.resize(size_t(width) * size_t(height) * 3);

  const size_t row_values = size_t(width) * 3;
  std::vector<uint32_t> row(row_values);
  std::vector<uint64_t> sums(row_values);
  int row_of = -1;  // the old row that `row` holds scaled
  uint8_t* out = scaled.rgb.data();
  for (const Axis::Span& span : down.spans) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int k = 0; k < span.count; ++k) {
      const int y = span.first + k;
      if (y != row_of) {
        ScaleRow(frame.rgb.data() + size_t(y) * size_t(frame.width) * 3, across, row.data());
        row_of = y;
      }
      const uint64_t w = down.weights[span.weights + size_t(k)];
      for (size_t i = 0; i < row_values; ++i) sums[i] += row[i] * w;
    }
    for (size_t i = 0; i < row_values; ++i) *out++ = uint8_t((sums[i] + total / 2) / total);
  }
  return scaled;
}

}  // namespace picture
