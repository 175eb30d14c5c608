/*
 * Converts stored sRGB levels to linear light through a table built on first use, and finds the
 * nearest colour that a few screen colours can mix. The Mixtures constructor builds every face of
 * the mixtures of up to four colours (points, edges, triangles and the solid), each with the
 * inverse of its edges' Gram matrix. Nearest then projects a colour onto each face, keeps only
 * projections that fall inside it, and returns the closest. Build one Mixtures per palette and
 * call Nearest for each pixel.
 */
#include "picture/make/mixing.h"

#include <array>
#include <cmath>
#include <limits>

namespace picture {

using platform::display::Rgb;

namespace {

// The sRGB curve, computed once for all 256 levels. Level 10 gives v = 0.0392, which is at most
// 0.04045, so it maps to 0.00304; level 255 maps to 1.
const std::array<float, 256>& LinearTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (size_t i = 0; i < t.size(); ++i) {
      const double v = double(i) / 255;
      t[i] = float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table;
}

float Dot(Light a, Light b) {
  return a.r * b.r + a.g * b.g + a.b * b.b;
}

Light Minus(Light a, Light b) {
  return {a.r - b.r, a.g - b.g, a.b - b.b};
}

// The inverse of a symmetric matrix of size n (1 to 3); false when it is
// too near to singular, as the Gram matrix of edges that do not span a face.
bool Invert(const std::array<std::array<float, 3>, 3>& m, int n,
            std::array<std::array<float, 3>, 3>& out) {
  constexpr double kFlat = 1e-9;
  if (n == 1) {
    if (m[0][0] < kFlat) return false;
    out[0][0] = 1 / m[0][0];
    return true;
  }
  if (n == 2) {
    const double det = double(m[0][0]) * m[1][1] - double(m[0][1]) * m[1][0];
    if (std::abs(det) < kFlat) return false;
    out[0][0] = float(m[1][1] / det);
    out[1][1] = float(m[0][0] / det);
    out[0][1] = out[1][0] = float(-m[0][1] / det);
    return true;
  }
  // c00, c01 and c02 are the cofactors of the first row. The determinant expands along that row,
  // and the cofactors divided by it form the first column of the inverse.
  const double c00 = double(m[1][1]) * m[2][2] - double(m[1][2]) * m[2][1];
  const double c01 = double(m[1][2]) * m[2][0] - double(m[1][0]) * m[2][2];
  const double c02 = double(m[1][0]) * m[2][1] - double(m[1][1]) * m[2][0];
  const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  if (std::abs(det) < kFlat) return false;
  out[0][0] = float(c00 / det);
  out[0][1] = float((double(m[0][2]) * m[2][1] - double(m[0][1]) * m[2][2]) / det);
  out[0][2] = float((double(m[0][1]) * m[1][2] - double(m[0][2]) * m[1][1]) / det);
  out[1][0] = float(c01 / det);
  out[1][1] = float((double(m[0][0]) * m[2][2] - double(m[0][2]) * m[2][0]) / det);
  out[1][2] = float((double(m[0][2]) * m[1][0] - double(m[0][0]) * m[1][2]) / det);
  out[2][0] = float(c02 / det);
  out[2][1] = float((double(m[0][1]) * m[2][0] - double(m[0][0]) * m[2][1]) / det);
  out[2][2] = float((double(m[0][0]) * m[1][1] - double(m[0][1]) * m[1][0]) / det);
  return true;
}

}  // namespace

float LinearLevel(uint8_t level) {
  return LinearTable()[level];
}

Light LinearLight(Rgb c) {
  const auto& t = LinearTable();
  return {t[c.r], t[c.g], t[c.b]};
}

Mixtures::Mixtures(std::span<const Rgb> colours) {
  // Only the first four colours count, giving 2^n − 1 non-empty subsets. Four colours give 15
  // faces: 4 points, 6 edges, 4 triangles and 1 solid.
  const size_t n = std::min<size_t>(colours.size(), 4);
  for (unsigned subset = 1; subset < (1u << n); ++subset) {
    Face face;
    bool first = true;
    for (size_t i = 0; i < n; ++i) {
      if ((subset >> i & 1) == 0) continue;
      const Light c = LinearLight(colours[i]);
      // The subset's lowest-indexed colour is the origin and the others become edges from it, so k
      // colours give k − 1 edges (at most 3).
      if (first) {
        face.origin = c;
        first = false;
      } else {
        face.edge[size_t(face.edges++)] = Minus(c, face.origin);
      }
    }
    std::array<std::array<float, 3>, 3> gram{};
    for (int i = 0; i < face.edges; ++i)
      for (int j = 0; j < face.edges; ++j)
        gram[size_t(i)][size_t(j)] = Dot(face.edge[size_t(i)], face.edge[size_t(j)]);
    // A single colour is always kept. A face whose edges do not span it, such as three colours on
    // one line, is dropped; its mixtures are still reached through its smaller faces.
    if (face.edges == 0 || Invert(gram, face.edges, face.inverse)) faces_.push_back(face);
  }
}

Light Mixtures::Nearest(Light c) const {
  // Points a little outside a face by rounding still count as on it.
  constexpr float kSlack = -1e-5f;
  // With no colours, faces_ is empty and c comes back unchanged. Otherwise each point face is
  // always accepted, so best is replaced.
  Light best = c;
  float best_distance = std::numeric_limits<float>::max();
  for (const Face& face : faces_) {
    const Light d = Minus(c, face.origin);
    std::array<float, 3> along{}, share{};
    // Multiplied by the inverse Gram matrix, these dot products give the edges' shares of the
    // projection of c onto the face's span.
    for (int i = 0; i < face.edges; ++i) along[size_t(i)] = Dot(face.edge[size_t(i)], d);
    float rest = 1;
    bool within = true;
    for (int i = 0; i < face.edges; ++i) {
      float s = 0;
      for (int j = 0; j < face.edges; ++j)
        s += face.inverse[size_t(i)][size_t(j)] * along[size_t(j)];
      share[size_t(i)] = s;
      // What is left over is the origin's weight.
      rest -= s;
      within = within && s >= kSlack;
    }
    // A negative weight puts the projection outside the face; the nearer point then lies on a
    // smaller face, which is tried in its own turn.
    if (!within || rest < kSlack) continue;
    Light p = face.origin;
    for (int i = 0; i < face.edges; ++i) {
      p.r += share[size_t(i)] * face.edge[size_t(i)].r;
      p.g += share[size_t(i)] * face.edge[size_t(i)].g;
      p.b += share[size_t(i)] * face.edge[size_t(i)].b;
    }
    const float distance = DistanceSquared(p, c);
    if (distance < best_distance) {
      best_distance = distance;
      best = p;
    }
  }
  return best;
}

}  // namespace picture
