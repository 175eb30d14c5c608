#pragma once
// Whether a driver process runs behind a socket, asked without connecting: a
// socket unit of the service manager listens at the same place before any
// driver runs, and a connection would start one.

#include <string>

namespace sounddrv {

// Takes the lock beside the socket at socket_path for as long as the process
// (or its background copy) lives; -1 when it cannot be taken, which costs
// only --stop's answer.
int HoldRunningLock(const std::string& socket_path);

// Whether a driver holds the lock beside the socket at socket_path; true too
// when the lock file is there but cannot be read.
bool DriverRunsAt(const std::string& socket_path);

}  // namespace sounddrv
