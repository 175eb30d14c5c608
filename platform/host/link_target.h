#pragma once
// The place a path leads to once the links of its name are followed: the
// file that is read or written through it, named so that its folder is the
// one a rename must happen in.

#include <string>

namespace platform::host {

// `path` with the links of its last name followed (as many hops as the system
// follows) and its folder resolved to a real one. The file need not exist: a
// dangling link gives the missing place it names. Empty when a folder on the
// way does not exist or the links loop; *err (when given) then holds the
// errno value that says why.
std::string LinkTarget(const std::string& path, int* err = nullptr);

}  // namespace platform::host
