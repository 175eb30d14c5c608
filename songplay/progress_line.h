#pragma once
// A progress line on a terminal: song time done out of the song's length and
// how many times faster than real time it goes, redrawn in place and cleared
// at the end. Nothing at all when the stream is not a terminal.

#include <chrono>
#include <cstdio>

#include "songplay/terminal_line.h"

namespace songplay {

class ProgressLine {
 public:
  // `total_seconds` 0: the length is not known, only the time done shows.
  ProgressLine(std::FILE* stream, double total_seconds);

  void Update(double done_seconds);
  void Clear() { line_.Clear(); }

 private:
  using Clock = std::chrono::steady_clock;
  TerminalLine line_;
  double total_;
  Clock::time_point start_ = Clock::now();
};

}  // namespace songplay
