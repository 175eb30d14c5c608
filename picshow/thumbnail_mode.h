#pragma once
// picshow --thumbnail SIZE PICTURE OUT.png: the picture as the viewer shows
// it on the display type it chooses, in the shape a PC monitor gave it, as a
// PNG whose larger side is SIZE. Made for file managers' thumbnailers: no
// terminal, window, configuration or catalogue folder, and no file but
// OUT.png written.

#include <cstdio>
#include <string>
#include <vector>

namespace picshow {

// True when the arguments ask for --thumbnail (then RunThumbnailMode takes them).
bool WantsThumbnail(const std::vector<std::string>& args);

// Returns the exit status: 0 written, 1 the picture or the file failed (one
// line on err, no file), 2 a usage error. Runs on the headless backend the
// program installed.
int RunThumbnailMode(const std::vector<std::string>& args, const std::string& name, std::FILE* err);

}  // namespace picshow
