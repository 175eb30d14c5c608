#pragma once
// The command line of sounddrv.

#include <string>
#include <vector>

namespace sounddrv {

struct Options {
  bool help = false;
  bool stop = false;
  bool foreground = false;
  bool verbose = false;  // lets the audio library's own messages through
  std::string wav;       // offline when set
  std::string log;
  int rate = 0;            // 0: 44100 for a file, the device's own near 48000 live
  int exit_when_idle = 0;  // seconds; 0: stays
};

// Fills options from the arguments (without the program name); false with a
// message for anything it does not understand.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error);

// The help, its usage lines naming the program as it was started.
std::string HelpText(const std::string& name);

}  // namespace sounddrv
