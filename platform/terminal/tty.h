#pragma once
// The program's hold on its terminal: raw mode, the alternate screen, mouse
// reports, and the signals that must give the terminal back (or take it again).
// One terminal per process.

#include <string>
#include <string_view>

#include "platform/terminal/terminal_graphics.h"

namespace platform::terminal::tty {

// Opens the controlling terminal: stdin and stdout when they are it, else
// /dev/tty. Installs the signal handlers, also for the faults and abort(),
// which give the terminal back before the program dies of them. False, with the reason, when the
// program has no terminal. linux_console: its own cursor-shape reset.
bool Open(std::string* error, bool linux_console);
bool IsOpen();
// Raw mode, alternate screen, mouse reports on, autowrap off.
void Take();
// Back to the modes and the screen the terminal had when opened; does nothing
// when not taken. Safe in a signal handler.
void Release();
bool Taken();

void Write(std::string_view bytes);
int InputFd();
// Readable when a signal (resize, continue) wants the program's attention.
int WakeFd();
void DrainWake();
TerminalGeometry Size();
// Each true once after the event: a size change; the terminal taken again
// after the program was stopped and continued.
bool ConsumeResized();
bool ConsumeRetaken();
// A terminating signal (SIGTERM, SIGHUP) that came while the program has an
// outside-end shutdown, once; 0 when none came.
int ConsumeEndSignal();

}  // namespace platform::terminal::tty
