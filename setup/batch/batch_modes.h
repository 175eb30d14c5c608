#pragma once
// setup's modes for scripts: list, select, export and check, run without a
// terminal. Each reports a problem as one line on standard error and returns
// the exit status: 0 done, 1 a problem with the catalogue.

#include <string>

#include "setup/command_line.h"

namespace setup::batch {

// Runs the mode the command line names, on the catalogue in folder (ending in
// a slash) and the installed (headless) backend; name is the program's as it
// was started.
int RunBatchMode(const SetupCommandLine& commandLine, const std::string& folder,
                 const std::string& name);

}  // namespace setup::batch
