#pragma once
// The configuration program from the start-up of its modules to its end, on
// whatever backend is installed.

#include <string>
#include <vector>

namespace setup::screens {

// The exit code when another setup is at work on the same catalogue.
constexpr int kExitCatalogueInUse = 1;

// Starts the modules, runs the configuration with its files in catalogueFolder
// (ending in a slash; empty: beside the program) and returns the exit code.
int RunSetupProgram(const std::vector<std::string>& args, const std::string& catalogueFolder = {});

}  // namespace setup::screens
