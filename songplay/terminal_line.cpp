#include "songplay/terminal_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace songplay {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

TerminalLine::TerminalLine(std::FILE* stream)
    : stream_(stream), active_(isatty(fileno(stream)) != 0) {}

TerminalLine::~TerminalLine() {
  Clear();
}

bool TerminalLine::Due() const {
  return active_ && (!shown_ || Clock::now() - last_ >= kRedrawEvery);
}

void TerminalLine::Show(const std::string& text) {
  if (!active_) return;
  last_ = Clock::now();
  // A line that wrapped could not be taken back: it stays within the width.
  winsize size{};
  std::string shown = text;
  if (ioctl(fileno(stream_), TIOCGWINSZ, &size) == 0 && size.ws_col > 1 &&
      shown.size() >= size.ws_col) {
    shown.resize(size.ws_col - 1);
  }
  // Back to the line's start, the text, and the rest of the old text erased.
  const std::string line = "\r" + shown + "\x1b[K";
  std::fputs(line.c_str(), stream_);
  std::fflush(stream_);
  shown_ = true;
}

void TerminalLine::Clear() {
  if (!shown_) return;
  std::fputs("\r\x1b[K", stream_);
  std::fflush(stream_);
  shown_ = false;
}

}  // namespace songplay
