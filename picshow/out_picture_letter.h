#pragma once
// The command line of the modes that write one file from a picture as one
// display type shows it: OPTION OUT PICTURE LETTER, in any order, with "--"
// ending the options. One reading, so that the modes answer alike.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace picshow {

struct OutPictureLetter {
  std::string out;
  std::string picture;
  std::string letter;
};

// What a mode calls itself in its messages, and the flags it has of its own.
struct OutPictureLetterMode {
  std::string_view option;    // the mode's option, which takes OUT
  std::string_view out_kind;  // the kind of file OUT is, as in "PNG"
  std::string_view takes;     // the two arguments, as the usage message names them
  std::string_view letters;   // the letters the mode takes, as in "A to W"
  // True when an argument before "--" is one of the mode's flags. A mode
  // with flags refuses every other long option; one without takes them as
  // arguments.
  std::function<bool(const std::string&)> flag;
};

// False with the usage message for anything the command line cannot mean.
bool ParseOutPictureLetter(const std::vector<std::string>& args, const OutPictureLetterMode& mode,
                           OutPictureLetter* parsed, std::string* error);

}  // namespace picshow
