#pragma once
// The JPEG library, loaded on first use. Its functions are called as declared
// in <jpeglib.h>; this module defines them to open the library when first
// called. Only picshow --make-pcx reads JPEG photographs, so every other run
// never loads it.

namespace platform::dynload {

// Whether the library can be loaded (it is, then).
bool JpegAvailable();
// Why it cannot be loaded, naming it, for a message; empty when it can.
const char* JpegProblem();

}  // namespace platform::dynload
