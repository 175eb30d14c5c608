/*
 * Installs a machine made of the POSIX DOS layer for files and a session whose present, child and
 * exit-report hooks do nothing; Exit ends the process with the given code.
 */
#include "picshow/headless.h"

#include <cstdlib>
#include <string_view>

#include "platform/dos_posix.h"
#include "platform/machine.h"
#include "platform/session.h"

namespace picshow {

namespace {

// Nothing is shown: the screen lives only in memory.
class NoDisplaySession final : public platform::Session {
 public:
  void Present() override {}
  void ReleaseForChild() override {}
  void ReclaimAfterChild() override {}
  void KeepScreenOnExit() override {}
  void ReportOnExit(std::string_view) override {}
  [[noreturn]] void Exit(int code) override { std::exit(code); }
};

}  // namespace

void InstallHeadlessMachine() {
  // These are static, so the objects whose pointers go to Install outlive this call.
  static platform::PosixDos dos;
  static NoDisplaySession session;
  platform::Devices devices;
  devices.dos = &dos;
  devices.session = &session;
  platform::Install(devices);
}

}  // namespace picshow
