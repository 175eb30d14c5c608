#pragma once
// setup's command line: --dir DIR beside the DOS switches /COLOR and /BW, the
// modes for scripts (--list, --select, --delete, --export, --check), and the
// text of --help.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace config {

// What setup is asked to do: the full-screen run, or one mode without a screen.
enum class SetupMode { kInteractive, kList, kSelect, kDelete, kExport, kCheck };

struct SetupCommandLine {
  std::optional<std::string> dir;        // --dir DIR
  std::vector<std::string> displayArgs;  // the rest, in order: /COLOR, /BW, ...
  SetupMode mode = SetupMode::kInteractive;
  bool json = false;                    // --list --json
  std::string printer;                  // --select or --delete NAME|RECORD
  std::optional<std::string> exportTo;  // --export FILE ("-": standard output)
};

// False with a message for an option it does not know, one without its value,
// two modes at once, or a mode given what it does not take.
bool ParseSetupCommandLine(const std::vector<std::string>& args, SetupCommandLine* out,
                           std::string* error);

std::string SetupHelpText(const std::string& name);

}  // namespace config
