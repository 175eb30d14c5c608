#pragma once
// A progress line on a terminal: song time done out of the song's length and
// how many times faster than real time it goes, redrawn in place at most ten
// times a second and cleared at the end. Nothing at all when the stream is
// not a terminal.

#include <chrono>
#include <cstdio>

namespace songplay {

class ProgressLine {
 public:
  // `total_seconds` 0: the length is not known, only the time done shows.
  ProgressLine(std::FILE* stream, double total_seconds);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Update(double done_seconds);
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* stream_;
  bool shown_ = false;
  bool active_;
  double total_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
};

}  // namespace songplay
