#pragma once
// Names found as DOS finds them: letter case aside. Every program opens the
// files it reads this way, so a file copied from a DOS disk in capitals is
// found by its name in any case. Nothing here throws or prints: the
// GStreamer element looks for its bank this way too (running out of memory
// finds nothing).

#include <string>
#include <vector>

namespace platform::host {

// The paths of the entries in `pattern`'s folder whose names match its last
// part (a plain name or a wildcard), letter case ignored, in sorted order so
// that the choice is the same every time. Each is the folder as `pattern`
// gives it followed by the name.
std::vector<std::string> PathsMatching(const std::string& pattern);

// The path that names an existing file: path itself, or a name in the same
// folder that differs only in letter case. Empty when there is neither.
std::string ResolveCase(const std::string& path);

}  // namespace platform::host
