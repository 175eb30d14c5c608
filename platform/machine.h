#pragma once
// The emulated PC that the programs talk to. A backend (the terminal, or the
// simulation in tests) installs its devices once at start-up; everything above
// the platform reaches them only through these accessors.

#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/session.h"
#include "platform/speaker.h"
#include "platform/video.h"

namespace platform {

struct Devices {
  MouseDriver* mouse = nullptr;
  Speaker* speaker = nullptr;
  Clock* clock = nullptr;
  Dos* dos = nullptr;
  Session* session = nullptr;
};

// Installs a backend's devices; the video buffer, console and keyboard buffer
// are reset to their power-on state.
void Install(const Devices& devices);

Video& video();
Console& console();
Keyboard& keyboard();
MouseDriver& mouse();
Speaker& speaker();
Clock& clock();
Dos& dos();
Session& session();

// The folder the running program was started from, ending in a slash; empty
// when its path names none.
std::string ProgramFolder();

// Ends the program through the installed session (the display is restored).
[[noreturn]] void ExitProgram(int code);

}  // namespace platform
