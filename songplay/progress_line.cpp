/*
 * Builds a line on each due update: a 30-cell bar with the time done out of the total when the
 * length is known, and the speed against wall time since construction, then hands it to
 * TerminalLine to draw.
 */
#include "songplay/progress_line.h"

#include <algorithm>
#include <string>

namespace songplay {

namespace {

constexpr int kBarWidth = 30;

}  // namespace

ProgressLine::ProgressLine(std::FILE* stream, double total_seconds)
    : line_(stream), total_(total_seconds) {}

void ProgressLine::Update(double done_seconds) {
  if (!line_.Due()) return;
  const double wall = std::chrono::duration<double>(Clock::now() - start_).count();
  std::string line;
  char text[96];
  if (total_ > 0) {
    // Rounds to the nearest cell: 12 s of 40 s gives 0.3*30+0.5 = 9.5, so 9 '#' and 21 '-'; the
    // clamp holds an overrun at 30 cells.
    const int filled =
        static_cast<int>(std::clamp(done_seconds / total_, 0.0, 1.0) * kBarWidth + 0.5);
    line += "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] ";
    std::snprintf(text, sizeof text, "%.1f s of %.1f s", done_seconds, total_);
  } else {
    std::snprintf(text, sizeof text, "%.1f s", done_seconds);
  }
  line += text;
  // Skips the speed in the first 50 ms, while the wall time is tiny.
  if (wall > 0.05) {
    std::snprintf(text, sizeof text, ", %.0fx", done_seconds / wall);
    line += text;
  }
  line_.Show(line);
}

}  // namespace songplay
