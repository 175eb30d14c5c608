#pragma once
// A program told to end from outside while it waits for a key (a terminating
// signal, its terminal gone, the user leaving the too-small notice) may still
// keep what the user chose: its own shutdown runs where it waits, with the
// display already given back, before it ends as it was told to.

namespace platform {

// The program's shutdown for such an end: it draws nothing and asks nothing.
void SetOutsideEndShutdown(void (*shutdown)());
// Whether the program has one; async-signal-safe.
bool HasOutsideEndShutdown();
// Runs it, at most once.
void RunOutsideEndShutdown();

}  // namespace platform
