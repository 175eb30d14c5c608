#pragma once
// picshow --png OUT.png PICTURE LETTER: the emulated screen of the display
// type, written as a PNG file without showing anything, waiting for a key or
// needing a terminal. A picture the viewer cannot show is one line on the
// error stream with its reason.

#include <cstdio>
#include <string>
#include <vector>

namespace picshow {

// True when the arguments ask for --png (then RunPngMode takes them).
bool WantsPng(const std::vector<std::string>& args);

// Returns the exit status: 0 written, 1 the picture or the file failed, 2 a
// usage error. Messages begin with the program's `name`. Runs on the
// headless backend the program installed: the screen lives only in memory
// until the PNG is written.
int RunPngMode(const std::vector<std::string>& args, const std::string& name, std::FILE* err);

}  // namespace picshow
