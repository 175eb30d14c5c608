#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>

#include "platform/path_names.h"

namespace platform {

namespace {

Video g_video;
Console g_console(g_video);
Keyboard g_keyboard;
Devices g_devices;

template <typename T>
T& Need(T* device, const char* name) {
  if (device == nullptr) {
    std::fprintf(stderr, "platform: no %s installed\n", name);
    std::abort();
  }
  return *device;
}

}  // namespace

void Install(const Devices& devices) {
  g_devices = devices;
  g_video = Video{};
  g_console.SetMode(kModeColourText);
  g_keyboard.Clear();
  g_keyboard.ClearSources();
}

Video& video() {
  return g_video;
}
Console& console() {
  return g_console;
}
Keyboard& keyboard() {
  return g_keyboard;
}
MouseDriver& mouse() {
  return Need(g_devices.mouse, "mouse driver");
}
Speaker& speaker() {
  return Need(g_devices.speaker, "speaker");
}
Clock& clock() {
  return Need(g_devices.clock, "clock");
}
Dos& dos() {
  return Need(g_devices.dos, "DOS layer");
}
Session& session() {
  return Need(g_devices.session, "session");
}

std::string ProgramFolder() {
  return FolderPrefix(dos().ProgramPath());
}

void ExitProgram(int code) {
  session().Exit(code);
  std::abort();  // a session that returns from Exit is broken
}

}  // namespace platform
