#pragma once
// The real PC for the programs: the user's terminal as screen, keyboard and
// mouse, the audio device as speaker, the system clock and the Linux file
// system as DOS.

#include <string_view>

namespace platform::terminal {

// Installs the terminal backend (platform::Install) and takes the terminal.
// Returns false, with a message on stderr, when the program has no terminal.
// The terminal is given back on every way out: Session::Exit, a normal exit,
// and the signals that end or stop the program.
bool InstallTerminalBackend();

// The same where the program can do without a terminal (a picture in a
// window): with none, the backend is installed all the same, silently, with
// no keyboard source; TerminalActive() then says false.
void InstallTerminalBackendIfAny();

// A line for standard error, after the program's name: at once, or while the
// terminal is taken (where it would land in the full screen and be drawn
// over) once the terminal is given back when the program ends.
void ReportLine(std::string_view line);

}  // namespace platform::terminal
