#pragma once
// setup's command line: --dir DIR beside the DOS switches /COLOR and /BW, the
// modes for scripts (--list, --select, --delete, --export, --check, --add,
// --edit, --import), and the text of --help.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/printer_fields.h"

namespace setup {

// What setup is asked to do: the full-screen run, or one mode without a screen.
enum class SetupMode {
  kInteractive,
  kList,
  kSelect,
  kDelete,
  kExport,
  kCheck,
  kAdd,
  kEdit,
  kImport
};

// The fields --add and --edit set (--name, --lines, --port, --code), as the
// user wrote them; checked by the mode.
using PrinterOptions = catalogue::PrinterWords;

struct SetupCommandLine {
  std::optional<std::string> dir;        // --dir DIR
  std::vector<std::string> displayArgs;  // the rest, in order: /COLOR, /BW, ...
  SetupMode mode = SetupMode::kInteractive;
  bool json = false;                    // --list --json
  std::string printer;                  // --select, --delete or --edit NAME|RECORD; --add NAME
  std::optional<std::string> exportTo;  // --export FILE ("-": standard output)
  PrinterOptions fields;                // --add, --edit
  std::string importFrom;               // --import FILE ("-": standard input)
  bool replace = false;                 // --import --replace
};

// False with a message for an option it does not know, one without its value,
// two modes at once, or a mode given what it does not take.
bool ParseSetupCommandLine(const std::vector<std::string>& args, SetupCommandLine* out,
                           std::string* error);

std::string SetupHelpText(const std::string& name);

}  // namespace setup
