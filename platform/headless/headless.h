#pragma once
// The machine of every command-line mode: the host's files as DOS and a
// session that reports on standard error. No terminal is taken, no key is
// read and nothing is shown; a mode that reached for the mouse, the speaker
// or the clock would be a fault, and the platform stops at once rather than
// touch a terminal.

#include "platform/host/host.h"

namespace platform::headless {

// Installs it (platform::Install) on the host's files.
void InstallHeadlessBackend(host::HostDevices& host);

}  // namespace platform::headless
