#pragma once
// The check every program makes before it writes an output: that the output
// is none of the files it reads, so that a slip on the command line cannot
// turn a song, a bank or a picture into what was made of it.

#include <initializer_list>
#include <string>

namespace platform {

// Empty when `output` is none of `inputs` (same device and inode, links followed; a
// path that does not exist is no input); else one line naming both, for stderr.
std::string OutputOverInput(const std::string& output, std::initializer_list<std::string> inputs);

}  // namespace platform
