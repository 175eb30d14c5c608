#pragma once
// The PNG library, loaded on first use. Its functions are called as declared
// in <png.h>; this module defines them to open the library when first called.
// Only the screen capture and picshow --png write PNGs, and only picshow
// --make-pcx reads photographs, so a program that shows a picture never
// loads it (nor the compression library behind it).

namespace platform::dynload {

// Whether the library can be loaded (it is, then).
bool PngAvailable();
// Why it cannot be loaded, naming it, for a message; empty when it can.
const char* PngProblem();

}  // namespace platform::dynload
