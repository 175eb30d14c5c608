#pragma once
// picshow --make-pcx OUT.pcx INPUT LETTER: a PNG, JPEG or PCX picture made
// into a PCX file that the display type LETTER shows as intended. Needs no
// terminal and shows nothing.

#include <cstdio>
#include <string>
#include <vector>

namespace picshow {

// True when the arguments ask for --make-pcx (then RunMakePcxMode takes them).
bool WantsMakePcx(const std::vector<std::string>& args);

// Returns the exit status: 0 written, 1 the input or the file failed, 2 a
// usage error. Messages begin with the program's `name`; an error is one line
// and leaves no file behind.
int RunMakePcxMode(const std::vector<std::string>& args, const std::string& name, std::FILE* err);

}  // namespace picshow
