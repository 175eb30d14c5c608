#pragma once
// Files that live only while the program runs (setup's temporary index): they
// are removed however the program ends, a terminating signal included. The
// program removes them itself on its normal way out.

#include <string_view>

namespace platform {

// Registers a file; at most a handful, and a path too long to keep is ignored.
void RemoveAtAnyEnd(std::string_view path);
// The program has removed a registered file itself: it is no longer kept in mind.
void ForgetRunFile(std::string_view path);
// Removes every registered file; async-signal-safe.
void RemoveRunFiles();

}  // namespace platform
