#pragma once
// The picture viewer: shows one PCX picture on the display type that a letter
// names (or that suits the picture), waits for a key and returns to text.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/counted_string.h"

namespace picshow {

struct PicshowState {
  uint16_t SavedMode = 0;
  platform::CountedString<5> ModeArgument;
  int16_t DisplayNumber = -1;  // -1: the kit chooses from the picture
  std::string PicturePath;     // whole: no Linux path is cut to a DOS length
  bool Shown = false;          // the picture reached the screen
};

extern PicshowState picshowState;

// What a wrong number of arguments prints.
inline constexpr const char* kUsageLine = "Enter MOVIE to begin Flickbinder";

// Where the reason for a picture that cannot be shown goes, besides the
// message on the text screen.
struct ReasonGoes {
  bool on_screen = false;  // the line after the message (a window has no error stream)
  bool after_end = false;  // one line on standard error once the screen is given back
};

// The program from its start-up to its end, with the arguments after the
// program's name; returns the exit code.
int RunPicshow(const std::vector<std::string>& args, ReasonGoes reason = {});

// Why the last ShowPicture of this picture and letter failed, in one line for
// the user: "PICTURE: not found", "the letter 'x' names no display type", ...
std::string WhyNotShown(const std::string& picture, const std::string& letter);

// The display type number a mode argument's first character names: A is -1
// (the kit chooses), B to W are 0 to 21, anything else is out of range.
int16_t DisplayNumberOf(const std::string& modeArgument);

// Picks the display type and has the kit draw the picture; true when shown.
bool ShowPicture(const std::string& path, int16_t displayNumber);

// Back to the mode picshow started in, light grey on black, cleared.
void RestoreTextScreen();

}  // namespace picshow
