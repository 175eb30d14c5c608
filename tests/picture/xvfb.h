#pragma once
// A private X server (Xvfb) for the tests that open windows, and what they
// need from it: a screenshot and keys typed into a window.

#include <sys/types.h>

#include <string>

#include "platform/display/graphics_output.h"

namespace picture_test {

class Xvfb {
 public:
  // Starts Xvfb on a free display with a 1024 x 768 screen.
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  static bool Installed();
  bool Running() const { return pid_ > 0 && !display_.empty(); }
  // ":N"
  const std::string& Display() const { return display_; }

  // The whole screen as RGB (ImageMagick's import); false on failure.
  bool Screenshot(platform::display::Frame& frame) const;
  // Whether a top-level window is mapped on the screen.
  bool WindowShown() const;
  // The top-level window's title; empty when there is none.
  std::string WindowTitle() const;
  // Sends a key press and release (an X keysym) to the top-level window.
  bool TypeIntoWindow(unsigned long keysym) const;
  // Asks the top-level window to close, as a window manager's close button does.
  bool CloseWindow() const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace picture_test
