#pragma once
// The graphics screen in a desktop window: scaled to a 4:3 monitor's shape
// with sharp pixels, and the keys typed into it fed to the BIOS keyboard.

#include <memory>
#include <string>

#include "platform/display/graphics_output.h"
#include "platform/keyboard.h"

namespace platform::display {

// Whether the environment names a display server (DISPLAY or WAYLAND_DISPLAY).
bool DisplayServerNamed();
// Opens the desktop's video once a display server answers; nullptr when there
// is none.
std::unique_ptr<GraphicsOutput> MakeWindowOutput();
// The same for a program with no terminal, whose only screen the window is:
// it also shows the emulated text screen whenever that shows anything (a
// message after a failure), and stays a keyboard from the start, so that
// the program can wait for a key there.
std::unique_ptr<GraphicsOutput> MakeWindowScreen();

// Windows opened from now on name this picture file in their title, with
// the display type.
void NameWindowsAfter(const std::string& picture_path);

// The window's size for a type on a desktop of this size: the type's 4:3
// shape scaled by the largest whole factor that fits nine tenths of it.
struct WindowSize {
  int width, height;
};
WindowSize InitialWindowSize(int type_width, int type_height, int desktop_width,
                             int desktop_height);

// Where a 4:3 picture sits in a window of this size, centred.
struct Placement {
  int x, y, width, height;
};
Placement PlaceInWindow(int window_width, int window_height);

}  // namespace platform::display
