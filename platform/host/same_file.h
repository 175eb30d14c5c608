#pragma once
// The check every mode makes before it writes an output: that the output is
// none of the files it reads, so that a slip on the command line cannot turn
// a song, a bank or a picture into what was made of it.

#include <initializer_list>
#include <string>

namespace platform::host {

// Empty when `output` is none of `inputs`; else one line naming both, for
// stderr. Give the names as typed: each input is taken as the programs open
// it, in whatever letter case it has in its folder, and both sides through
// their links; another name of the same file is the same file. A path that
// leads to nothing is no input.
std::string OutputOverInput(const std::string& output, std::initializer_list<std::string> inputs);

}  // namespace platform::host
