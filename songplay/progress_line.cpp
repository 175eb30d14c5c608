#include "songplay/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace songplay {

namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

ProgressLine::ProgressLine(std::FILE* stream, double total_seconds)
    : stream_(stream), active_(isatty(fileno(stream)) != 0), total_(total_seconds) {}

ProgressLine::~ProgressLine() {
  Clear();
}

void ProgressLine::Update(double done_seconds) {
  if (!active_) return;
  const Clock::time_point now = Clock::now();
  if (shown_ && now - last_ < kRedrawEvery) return;
  last_ = now;
  const double wall = std::chrono::duration<double>(now - start_).count();
  std::string line = "\r";
  char text[96];
  if (total_ > 0) {
    const int filled =
        static_cast<int>(std::clamp(done_seconds / total_, 0.0, 1.0) * kBarWidth + 0.5);
    line += "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] ";
    std::snprintf(text, sizeof text, "%.1f s of %.1f s", done_seconds, total_);
  } else {
    std::snprintf(text, sizeof text, "%.1f s", done_seconds);
  }
  line += text;
  if (wall > 0.05) {
    std::snprintf(text, sizeof text, ", %.0fx", done_seconds / wall);
    line += text;
  }
  line += "\x1b[K";
  std::fputs(line.c_str(), stream_);
  std::fflush(stream_);
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  std::fputs("\r\x1b[K", stream_);
  std::fflush(stream_);
  shown_ = false;
}

}  // namespace songplay
