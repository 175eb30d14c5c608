#pragma once
// SDL2, loaded on first use. The programs call SDL's functions as declared in
// <SDL.h>; this module defines them to open the library when first called.

namespace platform::dynload {

// Whether the SDL2 library can be loaded (it is, then).
bool Sdl2Available();
// "LIBRARY lacks FUNCTION", once, when an installed SDL is too old to use.
const char* Sdl2LackingNotice();

}  // namespace platform::dynload
