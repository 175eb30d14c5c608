/*
 * Builds the command-line machine from the host's DOS files and one standard-error session, then
 * installs it.
 */
#include "platform/headless/headless.h"

#include "platform/host/stderr_session.h"
#include "platform/machine.h"

namespace platform::headless {

void InstallHeadlessBackend(host::HostDevices& host) {
  static host::StderrSession session;
  Devices devices;
  devices.dos = &host.dos;
  devices.session = &session;
  Install(devices);
}

}  // namespace platform::headless
