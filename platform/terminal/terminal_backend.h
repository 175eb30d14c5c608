#pragma once
// The user's terminal as the emulated PC's screen, keyboard and mouse, over
// the host's files, clock and speaker.

#include <string>
#include <string_view>

#include "platform/host/host.h"

namespace platform::terminal {

// Opens the controlling terminal; false, with the reason in *why, when the
// program has none.
bool OpenTerminal(std::string* why);

// Installs the backend (platform::Install) on the host's devices and, when
// OpenTerminal succeeded, takes the terminal as screen and keyboard; without
// one nothing is drawn and no key is read (a picture in a window brings its
// own). The terminal is given back on every way out: Session::Exit, a normal
// exit, and the signals that end or stop the program.
void InstallTerminalBackend(host::HostDevices& host);

// A line for standard error, after the program's name: at once, or while the
// terminal is taken (where it would land in the full screen and be drawn
// over) once the terminal is given back when the program ends.
void ReportLine(std::string_view line);

}  // namespace platform::terminal
