#pragma once
// Watching the user's terminal for a key press while a song is fed. The key
// that stops the feeding is taken, so it never reaches the shell afterwards.
//
// While watching, a terminal is in a mode that reports single keys without
// echo; it is restored when the watch ends, and also when the program is
// stopped or ended by a signal. Input that is not a terminal (a pipe, a file,
// one at its end) never counts as a key.

namespace songplay {

// Starts watching `fd`. A terminal of which the program is not in the
// foreground is left alone and gives no keys.
void BeginKeyCheck(int fd);

// True when a key was pressed; the key (all bytes of it) is read and dropped.
// Rests up to `wait_ms` while none is, so a caller polling a busy driver does
// not spin.
bool KeyWaiting(int wait_ms);

// Restores the terminal and the signal handlers as they were.
void EndKeyCheck();

}  // namespace songplay
