#pragma once
// The end of a run on movie.cfg: the default printer read back, its codes
// derived, the header written, the file closed and fbprint.cfg exported.

#include <string>

namespace catalogue {

// False when the export could not be written, with the reason in
// `export_error`. After an earlier failure nothing is written back, and the
// close raises no dialog of its own.
bool ShutdownWriteBack(std::string* export_error = nullptr);

// When the user declined to create movie.cfg, the export already in the
// folder is left as it is (most likely setup was started in the wrong
// folder, and an export of nothing would destroy it): the line that says so,
// else empty. Without one, the run's export is written as always.
std::string ExportKeptAfterDecline();

}  // namespace catalogue
