#pragma once
// The real PC for the programs: the user's terminal as screen, keyboard and
// mouse, the audio device as speaker, the system clock and the Linux file
// system as DOS.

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

}  // namespace platform::terminal
