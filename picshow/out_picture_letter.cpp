/*
 * Splits a mode's arguments into OUT, which is the value of the mode's option, and positional
 * words. There must be exactly two positional words: the picture and a one-character letter. "--"
 * makes every later word positional. A mode's flag callback claims its own flags, and when a mode
 * has a callback, every other long option is refused.
 */
#include "picshow/out_picture_letter.h"

#include "platform/command_line.h"

namespace picshow {

bool ParseOutPictureLetter(const std::vector<std::string>& args, const OutPictureLetterMode& mode,
                           OutPictureLetter* parsed, std::string* error) {
  std::vector<std::string> rest;
  bool options_end = false, missing = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_end) {
      rest.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (platform::command_line::TakeOptionValue(args, &i, mode.option, &parsed->out,
                                                       &missing)) {
      // A missing value stops the scan, and the checks below then report what is lacking.
      if (missing) break;
    } else if (mode.flag && mode.flag(arg)) {
      continue;
    } else if (mode.flag && platform::command_line::IsLongOption(arg)) {
      *error = "unknown option for " + std::string(mode.option) + ": " + arg;
      return false;
    } else {
      rest.push_back(arg);
    }
  }
  const std::string option(mode.option);
  if (parsed->out.empty()) {
    *error = option + " needs the name of the " + std::string(mode.out_kind) + " file to write";
    return false;
  }
  // A mode without a flag callback counts an unknown long option among these words.
  if (rest.size() != 2) {
    *error = option + " takes " + std::string(mode.takes);
    return false;
  }
  // The viewer's own two arguments look at the first character only, as
  // the catalogue program calls it; here a letter is one letter.
  if (rest[1].size() != 1) {
    *error = "the display letter is one letter, " + std::string(mode.letters) + ", not '" +
             rest[1] + "'";
    return false;
  }
  parsed->picture = rest[0];
  parsed->letter = rest[1];
  return true;
}

}  // namespace picshow
