#pragma once
// Standard error pointed at /dev/null for a scope: audio libraries write their
// own diagnostics there while they look for a device (a screenful of lines on
// a machine without a sound card), which on a full-screen terminal would land
// in the middle of the screen, and before a program can say what went wrong.

namespace platform::host {

class QuietStandardError {
 public:
  explicit QuietStandardError(bool quiet = true);
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace platform::host
