#pragma once
// For drawing graphics in the terminal (sixel, kitty or character cells) while
// the program is in a graphics video mode. The text renderer draws nothing
// then, and repaints the whole text screen once a text mode is back.

#include <string_view>

#include "platform/terminal/terminal_replies.h"

namespace platform::terminal {

struct TerminalGeometry {
  int cols = 0, rows = 0;
  int width_px = 0, height_px = 0;  // 0 when the terminal does not tell
};

// Whether the terminal backend holds a terminal that can be drawn on.
bool TerminalActive();
TerminalGeometry TerminalSize();
// Bytes straight to the terminal, nothing added or changed.
void WriteToTerminal(std::string_view bytes);
// Asks the terminal what it can show, waiting at most wait_ms for its answer;
// nothing answered when it says nothing in time. Keys typed meanwhile are
// kept as keys, and answers that come late are still taken out of what the
// terminal sends.
TerminalAbilities AskTerminalAbilities(int wait_ms);

}  // namespace platform::terminal
