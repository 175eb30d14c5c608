#include "setup/batch_platform.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/dos_posix.h"
#include "platform/machine.h"
#include "setup/config_state.h"
#include "storage/fileaccess.h"

namespace config {

namespace {

// No display to hand over or give back.
class BatchSession : public platform::Session {
 public:
  void Present() override {}
  void ReleaseForChild() override {}
  void ReclaimAfterChild() override {}
  void KeepScreenOnExit() override {}
  void ReportOnExit(std::string_view line) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
  [[noreturn]] void Exit(int code) override { std::exit(code); }
};

}  // namespace

void StartBatchSetup(const std::string& folder) {
  static platform::PosixDos dos;
  static BatchSession session;
  // No mouse, speaker or clock: a mode that reached for one would be a fault,
  // and the platform stops at once rather than touch a terminal.
  platform::Install({nullptr, nullptr, nullptr, &dos, &session});
  storage::InitFileAccess();
  storage::io.DialogsEnabled = false;
  InitConfigState();
  configState.CatalogueFolder = folder;
}

}  // namespace config
