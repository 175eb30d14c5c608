#pragma once
// Taking over the listening socket that a service manager opened for us
// (LISTEN_PID / LISTEN_FDS, the first socket at descriptor 3), so that the
// first program to call the driver starts it.

#include <string>

#include "sounddrv/resident/server.h"

namespace sounddrv {

enum class Activation { kNone, kTaken, kError };

// kNone when no socket was handed to this process (the variables are absent
// or name another process); kTaken with `s` holding the socket; kError with a
// message when what was handed over is not one listening Unix stream socket.
// The variables are removed in every case, so that no child inherits them.
// `first_fd` is where the handed-over sockets start (3; tests choose another).
Activation TakeActivatedSocket(ListenSocket& s, std::string* error, int first_fd = 3);

}  // namespace sounddrv
