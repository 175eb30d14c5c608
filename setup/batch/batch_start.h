#pragma once
// The platform for setup's modes without a screen: the Linux file system as
// DOS and nothing else. No terminal is taken, no key is read, and the file
// layer runs with its dialogs off, so a failing file operation ends quietly
// in "abort" for the mode to report.

#include <string>

namespace config {

// Installs the platform and starts the file layer and the configuration
// state with the catalogue in folder (ending in a slash).
void StartBatchSetup(const std::string& folder);

}  // namespace config
