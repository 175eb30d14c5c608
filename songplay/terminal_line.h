#pragma once
// One line of status on a terminal, redrawn in place at most ten times a
// second and cleared at the end, leaving nothing behind. Nothing at all when
// the stream is not a terminal.

#include <chrono>
#include <cstdio>
#include <string>

namespace songplay {

class TerminalLine {
 public:
  explicit TerminalLine(std::FILE* stream);
  ~TerminalLine();
  TerminalLine(const TerminalLine&) = delete;
  TerminalLine& operator=(const TerminalLine&) = delete;

  bool Active() const { return active_; }
  // True when a redraw is due (the first one always is).
  bool Due() const;
  // Draws the text in place of what the line showed.
  void Show(const std::string& text);
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* stream_;
  bool active_;
  bool shown_ = false;
  Clock::time_point last_{};
};

}  // namespace songplay
