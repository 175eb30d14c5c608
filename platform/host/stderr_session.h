#pragma once
// A session with no display: nothing to show, hand over or give back, and
// what the program has to say on its way out goes straight to standard error.

#include <string_view>

#include "platform/session.h"

namespace platform::host {

class StderrSession final : public Session {
 public:
  void Present() override {}
  void ReleaseForChild() override {}
  void ReclaimAfterChild() override {}
  void KeepScreenOnExit() override {}
  // The line as it is, ended by a newline.
  void ReportOnExit(std::string_view line) override;
  [[noreturn]] void Exit(int code) override;
};

}  // namespace platform::host
