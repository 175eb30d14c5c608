#include "platform/headless/headless.h"

#include "platform/host/dos_posix.h"
#include "platform/host/stderr_session.h"
#include "platform/machine.h"

namespace platform::headless {

void InstallHeadlessBackend() {
  static PosixDos dos;
  static host::StderrSession session;
  Devices devices;
  devices.dos = &dos;
  devices.session = &session;
  Install(devices);
}

}  // namespace platform::headless
