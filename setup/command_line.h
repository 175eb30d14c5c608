#pragma once
// setup's command line: --dir DIR beside the DOS switches /COLOR and /BW, and
// the text of --help.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace config {

struct SetupCommandLine {
  std::optional<std::string> dir;        // --dir DIR
  std::vector<std::string> displayArgs;  // the rest, in order: /COLOR, /BW, ...
};

// False with a message for an option it does not know or one without its value.
bool ParseSetupCommandLine(const std::vector<std::string>& args, SetupCommandLine* out,
                           std::string* error);

std::string SetupHelpText(std::string_view name);

}  // namespace config
