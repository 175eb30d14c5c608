#pragma once
// The terminal description in the terminfo database (through the system's
// terminfo library, loaded on first use).

namespace platform::dynload {

// Whether the description of $TERM has the boolean capability `name`; false
// when it has not, when there is no description, or no library.
bool TerminfoFlag(const char* name);

}  // namespace platform::dynload
