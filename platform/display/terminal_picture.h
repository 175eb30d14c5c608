#pragma once
// The graphics screen drawn in the terminal with chafa: as a sixel or kitty
// image where the terminal shows them, else as coloured character cells.
// Without chafa the picture is drawn in half-block cells of our own (two
// pixels a cell), or as sixels where those were asked for by name.

#include <memory>
#include <string>

#include "platform/display/graphics_output.h"
#include "platform/terminal/terminal_replies.h"

namespace platform::display {

enum class TerminalPictureMode { kDetect, kSixels, kKitty, kSymbols, kHalfBlocks };

// nullptr when the program has no terminal to draw on.
std::unique_ptr<GraphicsOutput> MakeTerminalOutput(TerminalPictureMode mode);

// What a terminal that answered the queries shows best; kitty images only
// with chafa, which draws them.
TerminalPictureMode PictureModeFromAnswer(const terminal::TerminalAbilities& abilities,
                                          bool have_chafa);

// What the terminal described by these environment strings shows best, for a
// terminal that does not answer.
TerminalPictureMode DetectTerminalPictureMode(char** environment);

// The bytes that draw a frame on a terminal of cols x rows cells of
// cell_width x cell_height pixels, from its top-left corner, in 4:3 shape.
std::string RenderFrameForTerminal(const struct Frame& frame, TerminalPictureMode mode, int cols,
                                   int rows, int cell_width, int cell_height, bool truecolour);

}  // namespace platform::display
