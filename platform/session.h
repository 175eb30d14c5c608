#pragma once
// The program's hold on its display: handing it to a child program and back,
// and ending the program with the display put back as it was found.

#include <string_view>

namespace platform {

class Session {
 public:
  virtual ~Session() = default;
  // Makes the latest text screen visible.
  virtual void Present() = 0;
  // Around a child program: the display goes back to its normal state and the
  // child owns it; Reclaim takes it again and redraws.
  virtual void ReleaseForChild() = 0;
  virtual void ReclaimAfterChild() = 0;
  // Ask that what the screen shows when the program ends stays readable after it
  // (the halt notice, a usage line).
  virtual void KeepScreenOnExit() = 0;
  // A line for standard error, written after the display has been given back
  // when the program ends, after the program's name.
  virtual void ReportOnExit(std::string_view line) = 0;
  // Ends the program: the display is restored, then the process exits.
  [[noreturn]] virtual void Exit(int code) = 0;
};

}  // namespace platform
