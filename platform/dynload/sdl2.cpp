// SDL's functions as the programs use them, each passed on to the library
// once it is loaded. Before that, the calls that start SDL answer as SDL does
// when it cannot start, so callers need no second path.

#include "platform/dynload/sdl2.h"

#include <SDL.h>

#include "platform/dynload/loaded_library.h"

namespace platform::dynload {

namespace {

// Built at compile time (constinit), so it exists before the LibraryFunction objects registered
// below link themselves into it during static initialization; dlopen looks SDL up by this run-time
// name.
constinit LoadedLibrary sdl2("libSDL2-2.0.so.0");

}  // namespace

// The first call opens SDL and resolves every function registered in this file, the four guarded
// ones included; the outcome is remembered, so a missing SDL is tried only once.
bool Sdl2Available() {
  return sdl2.Available();
}

// Gives the message at most once, and only when SDL is installed but lacks a registered function;
// a missing SDL gives nullptr, so the caller can stay silent then.
const char* Sdl2LackingNotice() {
  return sdl2.TakeLackingNotice();
}

}  // namespace platform::dynload

using platform::dynload::sdl2;

// What may be called before SDL is known to be there.
FB_REGISTER(sdl2, SDL_SetHint)
extern "C" SDL_bool SDL_SetHint(const char* name, const char* value) {
  // Without a usable SDL the hint is reported as not applied rather than reaching Address, which
  // would end the program.
  if (!sdl2.Available()) return SDL_FALSE;
  // The resolved address is cast to the type of SDL_SetHint as declared in SDL.h, so a parameter
  // list that drifts from the header fails to compile.
  return FB_CALL_REGISTERED(SDL_SetHint)(name, value);
}

// These four are registered and written by hand instead of with FB_FORWARD, because each must
// check Available first; they are the calls made before anything knows whether SDL is there.
FB_REGISTER(sdl2, SDL_InitSubSystem)
extern "C" int SDL_InitSubSystem(Uint32 flags) {
  // -1 is SDL's failure value for starting a subsystem, so the caller's usual failure path runs
  // and then asks SDL_GetError why.
  if (!sdl2.Available()) return -1;
  return FB_CALL_REGISTERED(SDL_InitSubSystem)(flags);
}

FB_REGISTER(sdl2, SDL_GetError)
extern "C" const char* SDL_GetError(void) {
  // Before SDL loads, the error text is the loader's problem, either dlerror's message or which
  // function the library lacks, so the caller's ordinary error report says why SDL could not
  // start.
  if (!sdl2.Available()) return sdl2.Problem();
  return FB_CALL_REGISTERED(SDL_GetError)();
}

FB_REGISTER(sdl2, SDL_QuitSubSystem)
extern "C" void SDL_QuitSubSystem(Uint32 flags) {
  // A subsystem that could never have started has nothing to stop, so this does nothing.
  if (!sdl2.Available()) return;
  FB_CALL_REGISTERED(SDL_QuitSubSystem)(flags);
}

// What is called only once SDL has started.
FB_FORWARD(sdl2, void, SDL_Delay, (Uint32 ms), (ms))
// Audio.
FB_FORWARD(sdl2, SDL_AudioDeviceID, SDL_OpenAudioDevice,
           (const char* device, int iscapture, const SDL_AudioSpec* desired,
            SDL_AudioSpec* obtained, int allowed_changes),
           (device, iscapture, desired, obtained, allowed_changes))
FB_FORWARD(sdl2, void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on))
FB_FORWARD(sdl2, void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev))
// Video and events.
FB_FORWARD(sdl2, const char*, SDL_GetCurrentVideoDriver, (void), ())
FB_FORWARD(sdl2, int, SDL_GetDesktopDisplayMode, (int index, SDL_DisplayMode* mode), (index, mode))
FB_FORWARD(sdl2, SDL_Window*, SDL_CreateWindow,
           (const char* title, int x, int y, int w, int h, Uint32 flags),
           (title, x, y, w, h, flags))
FB_FORWARD(sdl2, void, SDL_DestroyWindow, (SDL_Window * window), (window))
FB_FORWARD(sdl2, void, SDL_SetWindowTitle, (SDL_Window * window, const char* title),
           (window, title))
FB_FORWARD(sdl2, SDL_Renderer*, SDL_CreateRenderer, (SDL_Window * window, int index, Uint32 flags),
           (window, index, flags))
FB_FORWARD(sdl2, void, SDL_DestroyRenderer, (SDL_Renderer * renderer), (renderer))
FB_FORWARD(sdl2, SDL_Texture*, SDL_CreateTexture,
           (SDL_Renderer * renderer, Uint32 format, int access, int w, int h),
           (renderer, format, access, w, h))
FB_FORWARD(sdl2, void, SDL_DestroyTexture, (SDL_Texture * texture), (texture))
FB_FORWARD(sdl2, int, SDL_UpdateTexture,
           (SDL_Texture * texture, const SDL_Rect* rect, const void* pixels, int pitch),
           (texture, rect, pixels, pitch))
FB_FORWARD(sdl2, int, SDL_GetRendererOutputSize, (SDL_Renderer * renderer, int* w, int* h),
           (renderer, w, h))
FB_FORWARD(sdl2, int, SDL_SetRenderDrawColor,
           (SDL_Renderer * renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a), (renderer, r, g, b, a))
FB_FORWARD(sdl2, int, SDL_RenderClear, (SDL_Renderer * renderer), (renderer))
FB_FORWARD(sdl2, int, SDL_RenderCopy,
           (SDL_Renderer * renderer, SDL_Texture* texture, const SDL_Rect* src,
            const SDL_Rect* dst),
           (renderer, texture, src, dst))
FB_FORWARD(sdl2, void, SDL_RenderPresent, (SDL_Renderer * renderer), (renderer))
FB_FORWARD(sdl2, void, SDL_StartTextInput, (void), ())
FB_FORWARD(sdl2, void, SDL_StopTextInput, (void), ())
FB_FORWARD(sdl2, void, SDL_PumpEvents, (void), ())
FB_FORWARD(sdl2, int, SDL_PollEvent, (SDL_Event * event), (event))
FB_FORWARD(sdl2, int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout))
FB_FORWARD(sdl2, int, SDL_PushEvent, (SDL_Event * event), (event))
FB_FORWARD(sdl2, const char*, SDL_GetScancodeName, (SDL_Scancode scancode), (scancode))
