#pragma once
// The start of setup's modes without a screen, on the headless backend the
// program installed: the file layer runs with its dialogs off, so a failing
// file operation ends quietly in an abort for the mode to report.

#include <string>

namespace setup::batch {

// Starts the file layer and the configuration state with the catalogue in
// folder (ending in a slash).
void StartBatchSetup(const std::string& folder);

}  // namespace setup::batch
