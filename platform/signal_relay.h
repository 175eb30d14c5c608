#pragma once
// Signals that end the program while it holds something of the user's (a
// terminal's modes): a handler of ours puts that right first, then hands the
// signal to the action it had before, so that the program still ends as it
// would have without us, and a sanitizer's handler still writes its report.

#include <span>

namespace platform {

// From now on each of these signals first runs put_right (which must be
// async-signal-safe), once, and then goes to the action it had when this was
// called. A signal ignored then stays ignored.
void RelaySignals(std::span<const int> signals, void (*put_right)(int sig));
// Gives each of these signals the action it had before RelaySignals again.
void StopRelaying(std::span<const int> signals);

}  // namespace platform
